#pragma once
// What the SQL browser decides, without widgets: its history entries, which
// statements open a grid, its own connection and the texts its grid shows.
#include "runtime/connection_settings.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rudivi::server {

// The history entry of a statement: its line feeds become TABs (carriage
// returns stay).
QString SqlHistoryEntry(const QString& text);
// The statement of an entry: TABs back to line feeds.
QString SqlHistoryText(const QString& entry);
// What the history list shows of an entry: the text before its first TAB,
// without the carriage return that ends that line.
QString SqlHistoryCaption(const QString& entry);
// Appends the entry when it is not there yet.
void AddSqlHistory(QStringList& history, const QString& entry);

// The SQL history list: one entry per "*.sql" file of the folder (and its
// subfolders, in the order the walk finds them), each file's lines joined by
// CR LF with one after the last.
QStringList ReadSqlHistory(const QString& folder);

// The first line of the statement that holds no "--" (the first line when
// every line holds one), without its leading characters below code 33.
QString SqlFirstLine(const QString& text);
// True when that line starts with SELECT, WITH or SHOW in any letter case,
// followed by white space or the end of the line.
bool SqlOpensGrid(const QString& text);

// One column of a result: its name and PostgreSQL type.
struct TSqlColumn {
    QString Name;
    unsigned TypeOid = 0;
};

struct TSqlResult {
    std::vector<TSqlColumn> Columns;
    std::vector<std::vector<std::optional<std::string>>> Rows;
    long Affected = 0;
};

// The grid's text of a value: "NULL" for NULL, "BLOB" for a byte column,
// the value's text otherwise.
QString SqlCellText(const TSqlColumn& column, const std::optional<std::string>& value);
// What a double click copies: the text of a long text column (empty when
// NULL), "NULL" for any other NULL, the cell's text otherwise.
QString SqlClipboardText(const TSqlColumn& column, const std::optional<std::string>& value);

// The browser's own connection, apart from the Server's and outside its
// ticket queue. Statements commit as they run, as the administrator expects.
class TSqlConnection {
public:
    TSqlConnection();
    ~TSqlConnection();
    // Throws the library's error when the connection fails.
    void Open(const TConnectionSettings& settings);
    void Open(const std::string& connectionString);
    bool IsOpen() const;
    QString DatabaseName() const;
    // Runs the whole text; throws the database's error.
    TSqlResult Run(const QString& sql);

private:
    struct TConnection;
    std::unique_ptr<TConnection> FConnection;
};

// A result as a read-only table for the grid.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetResult(TSqlResult result);
    void Clear();
    const TSqlResult& Result() const { return FResult; }
    QString ClipboardText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TSqlResult FResult;
};

} // namespace rudivi::server
