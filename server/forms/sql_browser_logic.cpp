/*
 * Holds the SQL browser's logic without widgets. This covers history entries that store a
 * statement on one line with TABs for line feeds, and the test of whether a statement's first real
 * line opens a grid. It also covers a private PostgreSQL connection through libpqxx and a table
 * model over the last result. Run copies everything out of the libpqxx result into plain vectors,
 * so the model never touches the connection. Each cell becomes text only when the grid or the
 * clipboard asks for it.
 */
#include "server/forms/sql_browser_logic.h"

#include "runtime/myfuncs.h"
#include "runtime/text_file.h"
#include "server/store/database.h"

#include <QFile>
#include <QFileInfo>

#include <pqxx/pqxx>

namespace rudivi::server {

namespace {

// PostgreSQL's type numbers of the columns the grid treats apart.
constexpr unsigned kByteaOid = 17;
constexpr unsigned kTextOid = 25;

} // namespace

QString SqlHistoryEntry(const QString& text)
{
    QString entry = text;
    // QString::replace works in place and returns the string. For example, "SELECT 1\r\nFROM t"
    // becomes "SELECT 1\r\tFROM t".
    return entry.replace('\n', '\t');
}

QString SqlHistoryText(const QString& entry)
{
    QString text = entry;
    return text.replace('\t', '\n');
}

QString SqlHistoryCaption(const QString& entry)
{
    // Section 0 of a TAB-less entry is the whole entry. The example above gives "SELECT 1\r"
    // before the chop and "SELECT 1" after it.
    QString caption = entry.section('\t', 0, 0);
    if (caption.endsWith('\r'))
        caption.chop(1);
    return caption;
}

void AddSqlHistory(QStringList& history, const QString& entry)
{
    // A linear search; a duplicate leaves the earlier entry where it was.
    if (!history.contains(entry))
        history.append(entry);
}

QStringList ReadSqlHistory(const QString& folder)
{
    QStringList history;
    FindFilesRecursive(folder, "*.sql", [&](const QFileInfo& file, const QString&) {
        QFile f(file.filePath());
        // A file that cannot be opened adds no entry.
        if (f.open(QIODevice::ReadOnly))
            history.append(SqlHistoryEntry(JoinLinesCrLf(SplitLines(DecodeText(f.readAll())))));
        return true;
    });
    return history;
}

QString SqlFirstLine(const QString& text)
{
    // split always yields at least one element, even for empty text, so first() has something to
    // return.
    const QStringList lines = text.split('\n');
    QString line = lines.first();
    for (const QString& candidate : lines)
        if (!candidate.contains("--")) {
            line = candidate;
            break;
        }
    qsizetype start = 0;
    // Strips spaces, TABs and other control characters from the front only.
    while (start < line.size() && line.at(start).unicode() < 33)
        ++start;
    line = line.mid(start);
    // Splitting on '\n' leaves the '\r' of CR LF text at the line's end.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool SqlOpensGrid(const QString& text)
{
    const QString line = SqlFirstLine(text);
    for (const char* keyword : {"SELECT", "WITH", "SHOW"}) {
        const QLatin1StringView word(keyword);
        if (!line.startsWith(word, Qt::CaseInsensitive))
            continue;
        // For example, "SELECT\t*" and a bare "select" open a grid, while "SELECTED" does not.
        if (line.size() == word.size() || line.at(word.size()).isSpace())
            return true;
    }
    return false;
}

QString SqlCellText(const TSqlColumn& column, const std::optional<std::string>& value)
{
    if (!value)
        return QStringLiteral("NULL");
    if (column.TypeOid == kByteaOid)
        return QStringLiteral("BLOB");
    return QString::fromStdString(*value);
}

QString SqlClipboardText(const TSqlColumn& column, const std::optional<std::string>& value)
{
    // A text column copies its full value, and NULL copies as empty rather than as "NULL".
    if (column.TypeOid == kTextOid)
        return value ? QString::fromStdString(*value) : QString();
    return SqlCellText(column, value);
}

struct TSqlConnection::TConnection {
    // The pqxx::connection connects as it is built and throws if that fails.
    explicit TConnection(const std::string& connectionString) : Link(connectionString) {}
    pqxx::connection Link;
};

TSqlConnection::TSqlConnection() = default;
TSqlConnection::~TSqlConnection() = default;

void TSqlConnection::Open(const TConnectionSettings& settings)
{
    Open(ConnectionString(settings));
}

void TSqlConnection::Open(const std::string& connectionString)
{
    // The old connection is closed first. If the new one throws, FConnection stays empty and
    // IsOpen returns false.
    FConnection.reset();
    FConnection = std::make_unique<TConnection>(connectionString);
}

bool TSqlConnection::IsOpen() const
{
    return FConnection && FConnection->Link.is_open();
}

QString TSqlConnection::DatabaseName() const
{
    return FConnection ? QString::fromUtf8(FConnection->Link.dbname()) : QString();
}

TSqlResult TSqlConnection::Run(const QString& sql)
{
    if (!FConnection)
        throw TDbClosed();
    pqxx::nontransaction tx(FConnection->Link);
    // The whole text goes to the server as one exec call.
    const pqxx::result r = tx.exec(sql.toStdString());
    TSqlResult result;
    result.Affected = static_cast<long>(r.affected_rows());
    for (pqxx::row::size_type c = 0; c < r.columns(); ++c)
        result.Columns.push_back({QString::fromUtf8(r.column_name(c)), static_cast<unsigned>(r.column_type(c))});
    result.Rows.reserve(r.size());
    for (const auto& row : r) {
        std::vector<std::optional<std::string>> values;
        values.reserve(row.size());
        for (const auto& field : row)
            values.push_back(field.is_null() ? std::nullopt : std::optional<std::string>(field.c_str()));
        result.Rows.push_back(std::move(values));
    }
    return result;
}

void TSqlResultModel::SetResult(TSqlResult result)
{
    // The reset tells attached views to drop all rows and columns and read everything again.
    beginResetModel();
    FResult = std::move(result);
    endResetModel();
}

void TSqlResultModel::Clear()
{
    SetResult({});
}

QString TSqlResultModel::ClipboardText(int row, int column) const
{
    // Out-of-range cells give an empty string rather than indexing past the vectors.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return SqlClipboardText(FResult.Columns[column], FResult.Rows[row][column]);
}

int TSqlResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FResult.Rows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FResult.Columns.size());
}

QVariant TSqlResultModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return SqlCellText(FResult.Columns[index.column()], FResult.Rows[index.row()][index.column()]);
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount())
        return FResult.Columns[section].Name;
    // Rows are numbered from 1 in the vertical header; a horizontal section past the columns also
    // gets a number.
    return section + 1;
}

} // namespace rudivi::server
