/*
 * Keeps named files as rows of files.dbfs and the hall's description, image and plan in row 0 of
 * files.hall, all through FDb.Exec with named parameters. TextToStoreBytes and StoreBytesToText
 * store two bytes per UTF-16 unit, low byte first, so LoadTextFromDB gives back what SaveTextToDB
 * wrote.
 */
#include "server/file_store.h"

#include "server/database.h"
#include "server/sql_text.h"

namespace rudivi::server {

namespace {
const QString kFileList = QStringLiteral("SELECT filename FROM files.dbfs WHERE filename LIKE :mask");
} // namespace

QByteArray TextToStoreBytes(const QString& text)
{
    QByteArray out;
    // Two bytes per unit, low byte first: U+042F becomes 0x2F 0x04, and a surrogate pair becomes
    // four bytes.
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

QString StoreBytesToText(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() / 2);
    // The loop stops before a lone last byte, so odd input drops it: three bytes give one
    // character, and empty data gives empty text.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                               (static_cast<uint8_t>(bytes[i + 1]) << 8))));
    return out;
}

QString TFileStore::FileListDB(const QString& mask, const QString& sort)
{
    QString sql = kFileList;
    // "date" orders by edit_date and any other non-empty value by filename. An empty value adds no
    // ORDER BY and leaves the order to the database.
    if (sort == QLatin1String("date"))
        sql += QStringLiteral(" ORDER BY edit_date");
    else if (!sort.isEmpty())
        sql += QStringLiteral(" ORDER BY filename");
    QString out;
    for (const TDbRow& row : FDb.Exec(sql, {FileMaskToLike(mask)}).rows)
        out += row.Text("filename") + u'\n';
    return out;
}

QByteArray TFileStore::LoadFromDB(const QString& fileName)
{
    const TDbResult r =
        FDb.Exec(QStringLiteral("select data from files.dbfs where filename=:filename"), {fileName});
    // Anything but exactly one row gives empty bytes, so a missing file reads the same as an empty
    // one.
    return r.rows.size() == 1 ? r.rows[0].Bytes("data") : QByteArray();
}

// The ON CONFLICT target needs a unique constraint or index on filename.
void TFileStore::SaveToDB(const QString& fileName, const QByteArray& data)
{
    // One statement keeps one row per name, whoever saves at the same time.
    FDb.Exec(QStringLiteral("INSERT INTO files.dbfs (filename, data) VALUES (:filename, :data) "
                            "ON CONFLICT (filename) DO UPDATE SET data=EXCLUDED.data"),
             {fileName, data});
}

void TFileStore::DeleteFromDB(const QString& fileName)
{
    FDb.Exec(QStringLiteral("DELETE FROM files.dbfs where filename=:filename"), {fileName});
}

void TFileStore::SaveTextToDB(const QString& fileName, const QString& text)
{
    SaveToDB(fileName, TextToStoreBytes(text));
}

QString TFileStore::LoadTextFromDB(const QString& fileName)
{
    return StoreBytesToText(LoadFromDB(fileName));
}

void TFileStore::SavePlanToDB(const QStringList& planLines)
{
    // Bound as text: the database keeps every character of the plan, also
    // those Windows-1251 cannot hold.
    QString plan;
    // Every line, the last one too, ends in CR LF, and an empty list stores an empty plan.
    for (const QString& line : planLines)
        plan += line + QStringLiteral("\r\n");
    // If row hall_id 0 does not exist, this UPDATE matches nothing.
    FDb.Exec(QStringLiteral("UPDATE files.hall\nSET plan=:plan where hall_id = 0"), {plan});
}

std::optional<THallRow> TFileStore::LoadHallFromDB()
{
    const TDbResult r =
        FDb.Exec(QStringLiteral("select description, image, plan from files.hall where hall_id = 0"));
    if (r.rows.empty())
        return std::nullopt;
    // Only the first row returned is used.
    return THallRow{r.rows[0].Text("description"), r.rows[0].Bytes("image"), r.rows[0].Text("plan")};
}

} // namespace rudivi::server
