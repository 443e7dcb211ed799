#pragma once
// Member's local database: Data/member.db beside the program (SQLite through
// Qt Sql, on the main thread) with the deputies (`deputate`), the tablets
// (`tablet`) and the staging copy of the Server's list (`tmpdeputate`).
// Registration is kept as the texts 'True' and 'False'. Every value is bound
// as a parameter; each change that takes several statements is one
// transaction, rolled back as a whole when a statement or an input line fails.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace rudivi::member {

inline constexpr char kCannotOpenText[] = "Невозможно открыть базу данных";

struct TDeputy {
    int card = 0;
    QString name;
    bool registered = false;
    std::optional<int> tablet;
    std::optional<int> tcard;
    std::optional<QString> reason; // nothing: NULL
};

struct TTablet {
    int card = 0;
    int number = 0;
};

// The columns of the deputies' data set, in the table's order.
inline const QStringList kDeputyColumns = {"card", "deputate", "registered", "tablet", "tcard", "reason"};

class TMemberDb {
public:
    TMemberDb();
    ~TMemberDb();
    TMemberDb(const TMemberDb&) = delete;
    TMemberDb& operator=(const TMemberDb&) = delete;

    // Opens the file. A file without any of the three tables (SQLite makes an
    // empty file on open) gets them; tables that lack a column are refused.
    // False with the reason in `error`.
    bool Open(const QString& fileName, QString& error);
    void Close();
    bool IsOpen() const;

    // Every deputy in name order (then card).
    std::vector<TDeputy> Deputies();
    std::optional<TDeputy> Deputy(int card);
    std::vector<TTablet> Tablets();
    std::optional<TTablet> TabletByCard(int card);
    std::optional<TTablet> TabletByNumber(int number);

    // Nobody registered, nobody holds a tablet; reasons stay.
    bool NewDay();
    // The cards of the registered deputies, in the database's order.
    QList<std::int32_t> RegisteredCards();
    int CountRegistered();
    int CountDeputies();
    int CountTablets();

    // Registers the deputy: without a tablet (which also frees the one the
    // deputy had), or with the tablet, which is first freed from any other
    // deputy.
    bool Register(int card, const std::optional<TTablet>& tablet);
    // registered := false; the tablet columns stay.
    bool Withdraw(int card);
    bool SetReason(int card, const QString& reason);
    bool ClearReasons();

    // The Server's list (cards and names, one per line, in the same order)
    // merged in: rows whose pair of card and name is gone are deleted, every
    // pair not yet present is inserted, not registered. Unchanged pairs keep
    // their registration, tablet and reason.
    bool MergeDeputies(const QString& cards, const QString& names);
    // The tablets replaced by the Server's list (numbers and cards), with the
    // row 0 / 0 in front.
    bool ReplaceTablets(const QString& numbers, const QString& cards);

    QString LastError() const { return FLastError; }

private:
    bool Exec(const QString& statement, const QVariantList& values = {});
    std::optional<int> Scalar(const QString& statement);
    bool CheckTables(QString& error);
    bool InTransaction(const std::function<bool()>& work);
    QSqlDatabase Db() const;

    QString FConnection;
    QString FLastError;
};

// The lines of a list text from the Server (CR LF or LF ends a line; the
// last line may lack one).
QStringList ListLines(const QString& text);
// A whole line read as an integer (blanks around allowed); nothing otherwise.
std::optional<int> LineToInt(const QString& line);

} // namespace rudivi::member
