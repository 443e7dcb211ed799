/*
 * Keeps the desk's deputies and tablets in an SQLite file through Qt Sql, on a connection of its
 * own. Open makes the folder and connects, then CheckTables either creates all three tables or
 * requires every expected column. Exec, Scalar and InTransaction are the primitives under every
 * read and write, and each failure leaves its text in FLastError for LastError. MergeDeputies and
 * ReplaceTablets split the Server's list texts with ListLines and LineToInt and write them inside
 * one transaction.
 */
#include "registration/member/member_db.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

namespace rudivi::member {

namespace {

struct TTableDef {
    const char* name;
    QStringList columns;
    const char* create;
};

// This is a function-local static, built once on first use; CheckTables walks it in this order
// both to create the tables and to check their columns.
const std::vector<TTableDef>& Tables()
{
    static const std::vector<TTableDef> tables = {
        {"deputate", kDeputyColumns,
         "create table deputate (card integer, deputate text, registered text default 'False', "
         "tablet integer, tcard integer, reason text)"},
        {"tablet", {"card", "number"}, "create table tablet (card integer, number integer)"},
        {"tmpdeputate", {"card", "deputate"}, "create table tmpdeputate (card integer, deputate text)"},
    };
    return tables;
}

const QString kSelectDeputies = QStringLiteral(
    "select card, deputate, registered, tablet, tcard, reason from deputate");
const QString kNameOrder = QStringLiteral(" order by deputate, card");

// SQL NULL becomes nothing, so a NULL tablet stays distinct from tablet 0.
std::optional<int> OptionalInt(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

// The column indices follow the select list in kSelectDeputies. Registered is true only for the
// exact text 'True', so any other text, NULL included, reads as not registered.
TDeputy ReadDeputy(const QSqlQuery& q)
{
    TDeputy d;
    d.card = q.value(0).toInt();
    d.name = q.value(1).toString();
    d.registered = q.value(2).toString() == QLatin1String("True");
    d.tablet = OptionalInt(q.value(3));
    d.tcard = OptionalInt(q.value(4));
    if (!q.value(5).isNull())
        d.reason = q.value(5).toString();
    return d;
}

} // namespace

// Example: "12\r\n34\r\n" gives "12" and "34". An empty text gives an empty list, because its
// single empty piece is dropped. "12\n\n" keeps one empty line, which LineToInt then refuses.
QStringList ListLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Example: " 42 " gives 42, while "" or "4x" give nothing.
std::optional<int> LineToInt(const QString& line)
{
    bool ok = false;
    const int value = line.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A fresh UUID in the connection name keeps each instance on its own Qt connection, so closing or
// removing one never touches another.
TMemberDb::TMemberDb() : FConnection(QStringLiteral("member-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

TMemberDb::~TMemberDb()
{
    // The connection is closed before its name is removed from Qt's registry.
    Close();
    QSqlDatabase::removeDatabase(FConnection);
}

QSqlDatabase TMemberDb::Db() const
{
    // Passing false means fetching the handle never opens it.
    return QSqlDatabase::database(FConnection, false);
}

bool TMemberDb::Open(const QString& fileName, QString& error)
{
    Close();
    // SQLite does not create missing folders, so the folder of the file is made first.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // A reopen reuses the connection that an earlier Open registered.
    QSqlDatabase db = QSqlDatabase::contains(FConnection) ? Db() : QSqlDatabase::addDatabase("QSQLITE", FConnection);
    db.setDatabaseName(fileName);
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    // On a refused schema the file is closed again, so IsOpen reports false.
    if (!CheckTables(error)) {
        db.close();
        return false;
    }
    return true;
}

bool TMemberDb::CheckTables(QString& error)
{
    const QStringList present = Db().tables();
    // none stays true only if not one of the three tables exists, and then all are created.
    // Otherwise every table must have every listed column. Example: a file with deputate and
    // tablet but no tmpdeputate gives an empty record for tmpdeputate and is refused on its first
    // column, card.
    bool none = true;
    for (const TTableDef& t : Tables())
        none = none && !present.contains(QString::fromLatin1(t.name), Qt::CaseInsensitive);
    if (none) {
        for (const TTableDef& t : Tables())
            if (!Exec(QString::fromLatin1(t.create))) {
                error = FLastError;
                return false;
            }
        return true;
    }
    for (const TTableDef& t : Tables()) {
        const QSqlRecord record = Db().record(QString::fromLatin1(t.name));
        for (const QString& column : t.columns)
            if (record.indexOf(column) < 0) {
                error = QStringLiteral("В таблице %1 нет столбца %2").arg(QString::fromLatin1(t.name), column);
                return false;
            }
    }
    return true;
}

void TMemberDb::Close()
{
    if (QSqlDatabase::contains(FConnection))
        Db().close();
}

bool TMemberDb::IsOpen() const
{
    return QSqlDatabase::contains(FConnection) && Db().isOpen();
}

bool TMemberDb::Exec(const QString& statement, const QVariantList& values)
{
    QSqlQuery q(Db());
    if (!q.prepare(statement)) {
        FLastError = q.lastError().text();
        return false;
    }
    // Values bind by position to the ? marks, in the order given.
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values[i]);
    if (!q.exec()) {
        FLastError = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<int> TMemberDb::Scalar(const QString& statement)
{
    QSqlQuery q(Db());
    // Returns nothing both for a failed query and for one that yields no row; the counts below
    // turn that into 0.
    if (!q.exec(statement) || !q.next()) {
        FLastError = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toInt();
}

bool TMemberDb::InTransaction(const std::function<bool()>& work)
{
    QSqlDatabase db = Db();
    if (!db.transaction()) {
        FLastError = db.lastError().text();
        return false;
    }
    // The message that work set is what the caller reads after the rollback.
    if (!work()) {
        const QString reason = FLastError;
        db.rollback();
        FLastError = reason;
        return false;
    }
    // A failed commit is rolled back so that no transaction stays open.
    if (!db.commit()) {
        FLastError = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

std::vector<TDeputy> TMemberDb::Deputies()
{
    std::vector<TDeputy> rows;
    QSqlQuery q(Db());
    // On failure the list comes back empty, with the reason in FLastError.
    if (!q.exec(kSelectDeputies + kNameOrder)) {
        FLastError = q.lastError().text();
        return rows;
    }
    while (q.next())
        rows.push_back(ReadDeputy(q));
    return rows;
}

std::optional<TDeputy> TMemberDb::Deputy(int card)
{
    QSqlQuery q(Db());
    // The card filter goes before the order clause; if several rows share a card, the first by
    // name is returned.
    q.prepare(kSelectDeputies + QStringLiteral(" where card = ?") + kNameOrder);
    q.bindValue(0, card);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return ReadDeputy(q);
}

std::vector<TTablet> TMemberDb::Tablets()
{
    std::vector<TTablet> rows;
    QSqlQuery q(Db());
    // Ordering by rowid returns the rows as ReplaceTablets inserted them, with row 0 / 0 first.
    if (!q.exec(QStringLiteral("select card, number from tablet order by rowid")))
        FLastError = q.lastError().text();
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt()});
    return rows;
}

// Each call scans a fresh read of the whole table, and the first match wins.
std::optional<TTablet> TMemberDb::TabletByCard(int card)
{
    for (const TTablet& t : Tablets())
        if (t.card == card)
            return t;
    return std::nullopt;
}

std::optional<TTablet> TMemberDb::TabletByNumber(int number)
{
    for (const TTablet& t : Tablets())
        if (t.number == number)
            return t;
    return std::nullopt;
}

// Only the registration and tablet columns are reset; reason is left as it is.
bool TMemberDb::NewDay()
{
    return Exec(QStringLiteral("update deputate set registered='False', tablet=NULL, tcard=null"));
}

QList<std::int32_t> TMemberDb::RegisteredCards()
{
    QList<std::int32_t> cards;
    QSqlQuery q(Db());
    if (!q.exec(QStringLiteral("select card from deputate where registered='True'")))
        FLastError = q.lastError().text();
    while (q.next())
        cards.append(q.value(0).toInt());
    return cards;
}

int TMemberDb::CountRegistered()
{
    return Scalar(QStringLiteral("select count(*) from deputate where registered='True'")).value_or(0);
}

int TMemberDb::CountDeputies()
{
    return Scalar(QStringLiteral("select count(*) from deputate")).value_or(0);
}

int TMemberDb::CountTablets()
{
    return Scalar(QStringLiteral("select count(*) from tablet")).value_or(0);
}

bool TMemberDb::Register(int card, const std::optional<TTablet>& tablet)
{
    // A missing tablet or tablet number 0 means registration without a tablet, which also clears
    // any tablet the deputy held.
    if (!tablet || tablet->number == 0)
        return Exec(QStringLiteral("update deputate set tablet=NULL, tcard=NULL, registered='True' where card=?"),
                    {card});
    return InTransaction([&] {
        // Example: tablet 5 is held by card 100 and card 200 registers with it. The first
        // statement frees it from card 100, and the second gives it to card 200. If either
        // statement fails, both are undone.
        return Exec(QStringLiteral("update deputate set tablet=NULL, tcard=NULL where tablet=?"), {tablet->number}) &&
               Exec(QStringLiteral("update deputate set tablet=?, tcard=?, registered='True' where card=?"),
                    {tablet->number, tablet->card, card});
    });
}

bool TMemberDb::Withdraw(int card)
{
    return Exec(QStringLiteral("update deputate set registered='False' where card=?"), {card});
}

bool TMemberDb::SetReason(int card, const QString& reason)
{
    return Exec(QStringLiteral("update deputate set reason=? where card=?"), {reason, card});
}

bool TMemberDb::ClearReasons()
{
    return Exec(QStringLiteral("update deputate set reason=null"));
}

// Example: the table holds (100, A, registered) and (200, B), and the list is 100 A / 200 C. Row
// 200 B is deleted and 200 C is inserted not registered, while 100 A keeps its registration. A
// renamed card therefore loses its registration.
bool TMemberDb::MergeDeputies(const QString& cards, const QString& names)
{
    const QStringList cardLines = ListLines(cards);
    const QStringList nameLines = ListLines(names);
    // Lists of different lengths are refused before anything is written.
    if (cardLines.size() != nameLines.size()) {
        FLastError = QStringLiteral("Списки карт и фамилий разной длины (%1 и %2)")
                         .arg(cardLines.size())
                         .arg(nameLines.size());
        return false;
    }
    return InTransaction([&] {
        // The staging table is emptied so that it holds only this list.
        if (!Exec(QStringLiteral("delete from tmpdeputate")))
            return false;
        for (qsizetype i = 0; i < cardLines.size(); ++i) {
            const std::optional<int> card = LineToInt(cardLines[i]);
            if (!card) {
                FLastError = QStringLiteral("Строка %1 списка карт не число: %2").arg(i + 1).arg(cardLines[i]);
                return false;
            }
            if (!Exec(QStringLiteral("insert into tmpdeputate(card, deputate) values (?, ?)"), {*card, nameLines[i]}))
                return false;
        }
        // distinct keeps a pair listed twice from being inserted twice.
        return Exec(QStringLiteral("delete from deputate\n"
                                   "where not exists (select * from tmpdeputate as t where t.card=deputate.card "
                                   "and t.deputate=deputate.deputate)")) &&
               Exec(QStringLiteral("insert into deputate(card,deputate,registered)\n"
                                   "select distinct card,deputate,'False' from tmpdeputate as t\n"
                                   "where not exists (select * from deputate as d where t.card=d.card and "
                                   "t.deputate=d.deputate)"));
    });
}

bool TMemberDb::ReplaceTablets(const QString& numbers, const QString& cards)
{
    // Prepending "0" to both lists adds the row 0 / 0 while keeping the pairs aligned. The message
    // subtracts it again, so 3 numbers and 2 cards are reported as 3 and 2.
    const QStringList numberLines = QStringList{QStringLiteral("0")} + ListLines(numbers);
    const QStringList cardLines = QStringList{QStringLiteral("0")} + ListLines(cards);
    if (numberLines.size() != cardLines.size()) {
        FLastError = QStringLiteral("Списки номеров и карт планшетов разной длины (%1 и %2)")
                         .arg(numberLines.size() - 1)
                         .arg(cardLines.size() - 1);
        return false;
    }
    return InTransaction([&] {
        if (!Exec(QStringLiteral("delete from tablet")))
            return false;
        for (qsizetype i = 0; i < numberLines.size(); ++i) {
            const std::optional<int> number = LineToInt(numberLines[i]);
            const std::optional<int> card = LineToInt(cardLines[i]);
            if (!number || !card) {
                FLastError = QStringLiteral("Строка %1 списка планшетов не число").arg(i);
                return false;
            }
            if (!Exec(QStringLiteral("insert into tablet(card, number) values(?, ?)"), {*card, *number}))
                return false;
        }
        return true;
    });
}

} // namespace rudivi::member
