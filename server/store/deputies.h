#pragma once
// The deputies and their cards: the open list of active deputies (the
// statement of `tDeputate`), the grid the settings tab shows, the pool of
// temporary cards, the entrance list changed by hand, and every change of a
// record with its replication message and pushes.
//
// Window actions run on the main thread (the window asks its questions before
// calling in); GetFIO and SearchCard may be called from any thread and see
// either the old or the new list, never a half-filled one.
#include "server/store/message_out.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace rudivi::server {

class TDatabase;
class TServerLog;
class MeetingModel;

// A record of vote.deputate as the list and the card form see it.
struct TDeputyRecord {
    int64_t deputateId = 0;
    int32_t card = 0;
    std::optional<int32_t> privateCard; // the own card while a temporary one is held
    QString surname, name, secName;
    bool active = true;
    QString information;
    QByteArray photo;                  // empty when NULL
    std::optional<QByteArray> bigphoto;
    int32_t convocation = 0;
    QString fio; // surname, a blank, two initials with points

    QString FullName() const; // surname, first name and patronymic, single blanks
};

// The fields of the deputy card form.
struct TDeputyForm {
    int32_t card = 0;
    QString surname, name, secName;
    bool active = true;
    QString information;
    QByteArray photo;    // the picture's bytes as loaded
    QByteArray bigphoto; // empty when none
    int32_t convocation = 0;
};

// One row of the deputy grid.
struct TGridRow {
    QString cardText; // nine digits
    QString fullName;
    QString fio;
    bool red = false; // a temporary card is held
};

class TDeputies {
public:
    using TStatus = std::function<void(const QString&)>; // the status bar's fifth panel

    TDeputies(TDatabase& db, TServerLog& log, TMessageOut& out, MeetingModel& meeting);

    // Start-up: the temporary-card pool ("select * from files.tmpcards order by card").
    void LoadTmpCards();
    // Start-up: the cards accepted in secret votes into the meeting state
    // ("select * from files.blankcards order by card").
    void LoadBlankCards();
    // Reopens the deputy list and refills the grid, the search lists and the
    // temporary-card list. `startup`: the count of cards given out counts from now.
    void Reopen(bool startup = false);

    // What the window shows.
    std::vector<TGridRow> Grid() const;
    QStringList TmpCards() const;
    int GivenOut() const;
    int Elected() const; // the grid's row count
    QStringList SearchNames() const;
    QStringList SearchCards() const;

    // The short name of the active deputy with the card, or "Нет в базе".
    QString GetFIO(int32_t card) const;
    // The grid row whose card text is the card's nine-digit text, or -1.
    int SearchCard(int32_t card) const;
    // The record of the active deputy with the card in the open list.
    std::optional<TDeputyRecord> FindByCard(int32_t card) const;

    // "Добавить депутата": inserts from the form; "INSERTDEP" to the clone.
    void NewDeputate(const TDeputyForm& form);
    // "Изменить": the record as the form is filled ("select * ... where card=:card").
    std::optional<TDeputyRecord> ReadForEdit(int32_t card);
    // "Готово" of the edit: updates the kept id; "UPDATEDEP" to the clone.
    void UpdateDeputate(int64_t deputateId, const TDeputyForm& form);
    // "Сделать неактивным" and "Удалить" (after the window's question).
    void Deactivate(int32_t card);
    void Delete(int32_t card);

    // Entrance registration by hand; true when the list changed.
    bool RegisterAtEntrance(int32_t card);
    bool CancelEntrance(int32_t card);
    // "Убрать "На входе зарегистрировалось"".
    void ClearChairEntrance();

    // A temporary card from the pool to the deputy with card `deputyCard`.
    // False (nothing changed) when the deputy is not found, already holds a
    // temporary card, or the card is not free.
    bool GiveTmpCard(int32_t deputyCard, int32_t tmpCard);
    // The temporary card the deputy holds back to the pool; false when the
    // deputy holds none.
    bool ReturnTmpCard(int32_t heldCard);

    void SetStatus(TStatus status) { FStatus = std::move(status); }
    // Called after each change of the entrance list (in the changing thread,
    // without the meeting lock): the list is kept with the meeting settings.
    void SetOnEntrance(std::function<void()> changed) { FOnEntrance = std::move(changed); }
    // The window refills its grid through this (called in the changing thread).
    void SetOnRefill(std::function<void()> refill) { FOnRefill = std::move(refill); }

    // The statements the replication messages carry.
    static QString InsertStatement();
    static QString UpdateStatement();

private:
    struct TList {
        std::vector<TDeputyRecord> records; // in the list's order
        std::vector<TGridRow> grid;         // sorted by full name
        std::vector<int32_t> gridCards;
        QStringList tmpCards;
        QStringList searchNames, searchCards;
        int givenOut = 0;
    };

    std::shared_ptr<const TList> Current() const;
    std::vector<TDeputyRecord> ReadList();
    void Publish(std::vector<TDeputyRecord> records, bool startup);
    void ChangeEntrance(const std::function<bool(QByteArray&)>& change);
    void ChangeByCard(const QString& verb, const QString& statement);

    TDatabase& FDb;
    TServerLog& FLog;
    TMessageOut& FOut;
    MeetingModel& FMeeting;
    TStatus FStatus;
    std::function<void()> FOnRefill;
    std::function<void()> FOnEntrance;

    std::vector<int32_t> FPool; // files.tmpcards, in order
    int FStartupFree = 0;
    mutable std::mutex FSwap; // held only to copy or swap the list pointer
    std::shared_ptr<const TList> FList;
};

} // namespace rudivi::server
