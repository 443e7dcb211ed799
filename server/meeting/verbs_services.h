// What the workstation verbs reach outside the meeting state: the meeting
// settings, the file store and the deputies' photos, the hall plan, the link
// and the tick's timer. The Server program gives the real ones.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>

namespace rudivi::server {

// The meeting settings of the Server's window as the verbs read them.
class VerbSettings {
public:
    virtual ~VerbSettings() = default;
    virtual std::int32_t Session() const = 0;
    virtual bool Extraordinary() const = 0;
    virtual bool Continuation() const = 0;
    virtual bool Test() const = 0;
    virtual std::int32_t Protocol() const = 0;
    virtual std::int32_t Garnitura() const = 0;  // the agenda font size
    virtual std::int32_t VoteTime() const = 0;   // 0: the Operator's time
    virtual bool Reread() const = 0;             // reread the cards before a vote
    virtual bool PrintRequest() const = 0;       // requests go to Call as well
    // The test flag with its menu tick and the status bar.
    virtual void SetTest(bool test) = 0;
};

// The file store, the deputies' photos, the tablets and the hall plan.
// Database errors raise (TDbError); the verb is then refused and logged.
class VerbStores {
public:
    virtual ~VerbStores() = default;
    // The stored bytes, empty when the name is not stored.
    virtual QByteArray LoadFile(const QString& name) = 0;
    virtual void SaveFile(const QString& name, const QByteArray& content) = 0;
    virtual void DeleteFile(const QString& name) = 0;
    // The stored names matching the mask, in the store's form and order.
    virtual QString FileList(const QString& mask, const QString& order) = 0;
    // The photo (or the big photo) of the active deputy with the card;
    // nullopt when no active deputy has it (or the big photo is NULL).
    virtual std::optional<QByteArray> Photo(std::int32_t card, bool big) = 0;
    // The tablets' numbers and cards as two line lists; nullopt when none.
    virtual std::optional<std::pair<QString, QString>> Tablets() = 0;
    virtual QByteArray PlanPicture() = 0;
    virtual QString PlanText() = 0;
    // The plan text replaced and written to the database.
    virtual void SavePlan(const QString& text) = 0;
    // Keys "M-", "A-" and "R-" + seat of section "Места" set in the plan
    // text, and the plan written to the database.
    virtual void SavePlace(int seat, int mic, const QString& address, const QString& name) = 0;
    // The entrance list as the meeting state holds it now kept with the
    // meeting settings (called without the meeting lock); a failure is logged.
    virtual void KeepEntrance() {}
};

// The link and the timer as the verbs need them.
class VerbLink {
public:
    virtual ~VerbLink() = default;
    // True when the sender is the first connection of its login.
    virtual bool IsFirst(const QString& login, const QString& ip) = 0;
    // Stops and starts the tick's timer, so that the first countdown step
    // comes one full interval later. Called without the meeting lock.
    virtual void RestartTick() = 0;
    // The pause between a card reread and the vote mode.
    virtual void Pause(int ms) = 0;
};

} // namespace rudivi::server
