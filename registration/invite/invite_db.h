#pragma once
// Invite's local database: Data/invite.db beside the program (SQLite through
// Qt Sql, on the main thread), the table `guest` of invited guests. Every
// value is bound as a parameter. Photos are kept as JPEG.
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace rudivi::invite {

struct TGuestRecord {
    QString organization;
    QString surname;
    QString name;
    QString secondName;
    QString document;
    QDate dateBegin;
    QDate dateEnd;
    std::optional<QByteArray> photo; // nothing: NULL
};

// The grid's columns, in order, with their titles.
inline const QStringList kGuestColumns = {"organization", "surname", "name", "second_name",
                                          "document",     "date_begin", "date_end"};
inline const QStringList kGuestTitles = {"Организация", "Фамилия", "Имя", "Отчество",
                                         "Документ",    "Начало",  "Окончание"};

// The organisation list's query (`tTmp`), as its three lines.
inline const QString kOrganizationsQuery =
    QStringLiteral("select organization from guest\ngroup by organization\norder by organization");

// A stored date as the desk shows it, "dd.mm.yyyy"; a text that is no date
// as it is.
QString DateCellText(const QVariant& stored);

// The default period of a new guest: today and today plus 12 months (the
// last day of a shorter month when that day does not exist).
struct TPeriod {
    QDate begin;
    QDate end;
};
TPeriod DefaultPeriod(const QDate& today);

// The bytes a photo is stored as: JPEG bytes stay as they are, a picture in
// another format is re-encoded as JPEG. Nothing when the bytes are no
// picture.
std::optional<QByteArray> PhotoForStorage(const QByteArray& picture);
// A stored photo, decoded by its content (older rows may hold other formats).
QImage PhotoFromStorage(const QByteArray& bytes);

class TInviteDb {
public:
    TInviteDb();
    ~TInviteDb();
    TInviteDb(const TInviteDb&) = delete;
    TInviteDb& operator=(const TInviteDb&) = delete;

    // Data/invite.db beside the program.
    static QString DefaultFileName();

    // Opens the file; a new installation gets the folder and the table.
    // False with the reason in `error` when it cannot be opened.
    bool Open(const QString& fileName, QString& error);
    void Close();
    bool IsOpen() const;
    QSqlDatabase Database() const;

    int Count();
    // Each organisation once, sorted.
    QStringList Organizations();
    // The row's identity, or nothing on failure (LastError says why).
    std::optional<qint64> Append(const TGuestRecord& record);
    // Writes every field; the photo only when photoChanged.
    bool Update(qint64 row, const TGuestRecord& record, bool photoChanged);
    bool Delete(qint64 row);
    std::optional<TGuestRecord> Read(qint64 row);
    QString LastError() const { return FLastError; }

private:
    bool Exec(const QString& statement, const QVariantList& values);

    QString FConnection;
    QString FLastError;
};

} // namespace rudivi::invite
