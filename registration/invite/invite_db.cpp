/*
 * Stores guests in one SQLite table, addressed by rowid, through a Qt connection whose name is
 * unique to each TInviteDb. Open must come first: it makes the folder and the table, and the other
 * methods reach the connection by name through Database(). Writes bind their values positionally
 * in the statements' column order. Dates are stored as ISO text and photos as a blob or NULL.
 * Failures of Exec, Append and Read leave their text in FLastError.
 */
#include "registration/invite/invite_db.h"

#include "runtime/program.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace rudivi::invite {

namespace {

// An existing table is kept as it is. No key is declared, so rows are identified by SQLite's
// implicit rowid.
const char kCreateTable[] = "create table if not exists guest ("
                            "organization text, surname text, name text, second_name text, document text, "
                            "date_begin date, date_end date, photo blob)";

// An invalid date is stored as NULL rather than as empty text.
QVariant DateValue(const QDate& date)
{
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

// A missing photo binds a null variant of byte-array type, which writes NULL.
QVariant PhotoValue(const std::optional<QByteArray>& photo)
{
    return photo ? QVariant(*photo) : QVariant(QMetaType(QMetaType::QByteArray));
}

QDate ReadDate(const QVariant& value)
{
    const QString text = value.toString();
    // Only the first ten characters are parsed, so a stored value with a time after the date still
    // reads. A non-ISO text gives an invalid date.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    return date;
}

} // namespace

QString DateCellText(const QVariant& stored)
{
    const QDate date = ReadDate(stored);
    // A text that is not a date is shown unchanged.
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : stored.toString();
}

TPeriod DefaultPeriod(const QDate& today)
{
    return {today, today.addMonths(12)};
}

std::optional<QByteArray> PhotoForStorage(const QByteArray& picture)
{
    QBuffer in;
    in.setData(picture);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // The format is detected from the bytes themselves, and JPEG input is kept byte for byte.
    const QByteArray format = reader.format();
    if (format == "jpeg" || format == "jpg")
        return picture;
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // Other formats are re-encoded at quality 90. Bytes that do not decode, or a failed save, give
    // nothing.
    if (!image.save(&out, "JPEG", 90))
        return std::nullopt;
    return jpeg;
}

QImage PhotoFromStorage(const QByteArray& bytes)
{
    return QImage::fromData(bytes);
}

TInviteDb::TInviteDb() : FConnection(QStringLiteral("invite-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

TInviteDb::~TInviteDb()
{
    Close();
    // Qt removes the connection cleanly only when no query or model still uses it, which is why
    // FormDestroy clears the model first.
    QSqlDatabase::removeDatabase(FConnection);
}

QString TInviteDb::DefaultFileName()
{
    return ExecutableFolder() + QStringLiteral("Data/invite.db");
}

bool TInviteDb::Open(const QString& fileName, QString& error)
{
    // A second Open first closes the earlier file, and the existing connection entry is reused.
    Close();
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        error = QStringLiteral("Нет папки ") + QFileInfo(fileName).absolutePath();
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(FConnection) ? QSqlDatabase::database(FConnection, false)
                                                          : QSqlDatabase::addDatabase("QSQLITE", FConnection);
    db.setDatabaseName(fileName);
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    if (!Exec(QString::fromLatin1(kCreateTable), {})) {
        error = FLastError;
        // Closed on a table failure, so IsOpen reports false.
        db.close();
        return false;
    }
    return true;
}

void TInviteDb::Close()
{
    if (QSqlDatabase::contains(FConnection))
        QSqlDatabase::database(FConnection, false).close();
}

bool TInviteDb::IsOpen() const
{
    return QSqlDatabase::contains(FConnection) && QSqlDatabase::database(FConnection, false).isOpen();
}

QSqlDatabase TInviteDb::Database() const
{
    return QSqlDatabase::database(FConnection, false);
}

bool TInviteDb::Exec(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(Database());
    if (!query.prepare(statement)) {
        FLastError = query.lastError().text();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        FLastError = query.lastError().text();
        return false;
    }
    // Cleared on success, so LastError describes the last statement run through Exec.
    FLastError.clear();
    return true;
}

int TInviteDb::Count()
{
    QSqlQuery query(Database());
    if (!query.exec(QStringLiteral("select count(*) from guest")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

QStringList TInviteDb::Organizations()
{
    QStringList organizations;
    QSqlQuery query(Database());
    if (!query.exec(kOrganizationsQuery))
        return organizations;
    while (query.next())
        if (!query.value(0).isNull())
            organizations.append(query.value(0).toString());
    return organizations;
}

std::optional<qint64> TInviteDb::Append(const TGuestRecord& r)
{
    QSqlQuery query(Database());
    query.prepare(QStringLiteral("insert into guest (organization, surname, name, second_name, document, "
                                 "date_begin, date_end, photo) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& value : QVariantList{r.organization, r.surname, r.name, r.secondName, r.document,
                                              DateValue(r.dateBegin), DateValue(r.dateEnd), PhotoValue(r.photo)})
        query.addBindValue(value);
    if (!query.exec()) {
        FLastError = query.lastError().text();
        return std::nullopt;
    }
    // The new rowid, which Refresh uses to select the added guest.
    return query.lastInsertId().toLongLong();
}

bool TInviteDb::Update(qint64 row, const TGuestRecord& r, bool photoChanged)
{
    QString statement = QStringLiteral("update guest set organization = ?, surname = ?, name = ?, "
                                       "second_name = ?, document = ?, date_begin = ?, date_end = ?");
    QVariantList values = {r.organization, r.surname, r.name, r.secondName, r.document,
                           DateValue(r.dateBegin), DateValue(r.dateEnd)};
    // Without photoChanged, the photo column is left out of the statement. With it and an empty
    // optional, NULL is written.
    if (photoChanged) {
        statement += QStringLiteral(", photo = ?");
        values.append(PhotoValue(r.photo));
    }
    statement += QStringLiteral(" where rowid = ?");
    // The rowid binds to the last placeholder, after any photo value.
    values.append(row);
    return Exec(statement, values);
}

bool TInviteDb::Delete(qint64 row)
{
    return Exec(QStringLiteral("delete from guest where rowid = ?"), {row});
}

std::optional<TGuestRecord> TInviteDb::Read(qint64 row)
{
    QSqlQuery query(Database());
    query.prepare(QStringLiteral("select organization, surname, name, second_name, document, date_begin, "
                                 "date_end, photo from guest where rowid = ?"));
    query.addBindValue(row);
    // With no matching row, next() fails without an error, so LastError becomes empty text.
    if (!query.exec() || !query.next()) {
        FLastError = query.lastError().text();
        return std::nullopt;
    }
    TGuestRecord r;
    r.organization = query.value(0).toString();
    r.surname = query.value(1).toString();
    r.name = query.value(2).toString();
    r.secondName = query.value(3).toString();
    r.document = query.value(4).toString();
    r.dateBegin = ReadDate(query.value(5));
    r.dateEnd = ReadDate(query.value(6));
    // A NULL photo leaves the optional empty.
    if (!query.value(7).isNull())
        r.photo = query.value(7).toByteArray();
    return r;
}

} // namespace rudivi::invite
