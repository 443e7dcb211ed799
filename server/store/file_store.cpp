/*
 * Reads and writes workstation files in files.dbfs and row 0 of files.hall through TDatabase::Exec
 * with bound values. Text files pass through WideToBytes and BytesToWide. A single seat of the
 * plan is changed by loading the stored plan, rewriting its "Места" section and saving the whole
 * plan again.
 */
#include "server/store/file_store.h"

#include "server/store/database.h"
#include "server/store/sql_text.h"
#include "runtime/myfuncs.h"
#include "runtime/hallplan.h"
#include "runtime/myinifiles.h"
#include "runtime/text_file.h"

#include <QRegularExpression>

namespace rudivi::server {

namespace {
const QString kFileList = QStringLiteral("SELECT filename FROM files.dbfs WHERE filename LIKE :mask");
const QString kSeatsSection = QStringLiteral("Места");
} // namespace

// For seat 12, this writes the keys M-12, A-12 and R-12. The ini object's scope ends before the
// lines are joined, so the flushed lines are the ones used.
QString PlanWithPlace(const QString& planText, int seat, int mic, const QString& address, const QString& name)
{
    QStringList lines = HallPlanLines(planText);
    {
        TMyIniFile ini(&lines);
        const QString n = QString::number(seat);
        ini.WriteInteger(kSeatsSection, QStringLiteral("M-") + n, mic);
        ini.WriteString(kSeatsSection, QStringLiteral("A-") + n, address);
        ini.WriteString(kSeatsSection, QStringLiteral("R-") + n, name);
        ini.FlushIni();
    }
    // The lines are joined, split again by HallPlanLines and joined with CR LF, so every line, the
    // last included, ends in CR LF.
    return JoinLinesCrLf(HallPlanLines(lines.join(QStringLiteral("\r\n"))));
}

QString TFileStore::FileListDB(const QString& mask, const QString& sort)
{
    QString sql = kFileList;
    if (sort == QLatin1String("date"))
        sql += QStringLiteral(" ORDER BY edit_date");
    else if (!sort.isEmpty())
        sql += QStringLiteral(" ORDER BY filename");
    QString out;
    // The mask is converted by FileMaskToLike and bound to :mask, never written into the statement
    // text.
    for (const TDbRow& row : FDb.Exec(sql, {FileMaskToLike(mask)}).rows)
        out += row.Text("filename") + u'\n';
    return out;
}

QByteArray TFileStore::LoadFromDB(const QString& fileName)
{
    const TDbResult r =
        FDb.Exec(QStringLiteral("select data from files.dbfs where filename=:filename"), {fileName});
    // No row, or more than one, gives an empty array, just as a missing file does.
    return r.rows.size() == 1 ? r.rows[0].Bytes("data") : QByteArray();
}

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
    SaveToDB(fileName, WideToBytes(text));
}

QString TFileStore::LoadTextFromDB(const QString& fileName)
{
    return BytesToWide(LoadFromDB(fileName));
}

void TFileStore::SavePlanToDB(const QStringList& planLines)
{
    // Bound as text: the database keeps every character of the plan, also
    // those Windows-1251 cannot hold.
    FDb.Exec(QStringLiteral("UPDATE files.hall\nSET plan=:plan where hall_id = 0"), {JoinLinesCrLf(planLines)});
}

bool TFileStore::SavePlaceToDB(int seat, int mic, const QString& address, const QString& name)
{
    // Without row 0, nothing is written and false is returned.
    const std::optional<THallRow> hall = LoadHallFromDB();
    if (!hall)
        return false;
    // The rewritten text is split back into lines, because SavePlanToDB joins lines itself.
    SavePlanToDB(HallPlanLines(PlanWithPlace(hall->plan, seat, mic, address, name)));
    return true;
}

std::optional<THallRow> TFileStore::LoadHallFromDB()
{
    const TDbResult r =
        FDb.Exec(QStringLiteral("select description, image, plan from files.hall where hall_id = 0"));
    if (r.rows.empty())
        return std::nullopt;
    return THallRow{r.rows[0].Text("description"), r.rows[0].Bytes("image"), r.rows[0].Text("plan")};
}

} // namespace rudivi::server
