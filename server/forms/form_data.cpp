/*
 * Runs the administrator's SQL on a TSqlConnection of its own and shows the results in a read-only
 * grid backed by TSqlResultModel. FormCreate must come first. It opens the connection, and
 * AfterConnect then sets the title, loads the history combo box and fills the table list.
 * "Показать" builds a select over the chosen table. "Выполнить" runs the editor's text either into
 * the grid or as a statement whose affected row count is reported. A successful run adds its
 * history entry once, and an error from the connection is shown in a message box after the grid
 * has been cleared.
 */
#include "server/forms/form_data.h"

#include "runtime/questions.h"
#include "server/store/server_log.h"

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <exception>

namespace rudivi::server {

namespace {

// Lists every table of the vote and files schemas as "schema.table", the form the table combo box
// needs to build "select * from schema.table".
const char* const kTableListSql =
    "select table_schema || '.' ||table_name as f from information_schema.tables where table_schema in ('vote', "
    "'files')";

QsciScintilla* MakeEditor(QWidget* parent)
{
    // The lexer is parented to the editor, so it is deleted with the editor.
    auto* editor = new QsciScintilla(parent);
    auto* lexer = new QsciLexerSQL(editor);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    lexer->setDefaultFont(fixed);
    lexer->setFont(fixed);
    editor->setLexer(lexer);
    editor->setWrapMode(QsciScintilla::WrapWord);
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginLineNumbers(0, true);
    // The margin is sized by the text "00000", which leaves room for line numbers of up to five
    // digits.
    editor->setMarginWidth(0, QStringLiteral("00000"));
    editor->setUtf8(true);
    return editor;
}

} // namespace

TformData::TformData(TServerLog* log, QWidget* parent) : QDialog(parent), FLog(log)
{
    setWindowTitle(QStringLiteral("Просмотр данных - "));
    resize(900, 700);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setMinimumWidth(300);
    ButtonShow = new QPushButton(QStringLiteral("Показать"), this);
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(QStringLiteral("Таблица"), this));
    tableRow->addWidget(ComboBox1, 1);
    tableRow->addWidget(ButtonShow);

    ComboBox2 = new QComboBox(this);
    SynEdit1 = MakeEditor(this);

    ButtonRun = new QPushButton(QStringLiteral("Выполнить"), this);
    ButtonBack = new QPushButton(QStringLiteral("Назад"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonRun);
    buttons->addWidget(ButtonBack);

    DBGrid1 = new QTableView(this);
    // The view keeps the address of the member FModel, so it must be detached in the destructor.
    DBGrid1->setModel(&FModel);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tableRow);
    layout->addWidget(ComboBox2);
    layout->addWidget(SynEdit1, 1);
    layout->addLayout(buttons);
    layout->addWidget(DBGrid1, 2);

    connect(ButtonShow, &QPushButton::clicked, this, &TformData::ButtonShowClick);
    connect(ButtonRun, &QPushButton::clicked, this, &TformData::ButtonRunClick);
    // "Назад" only rejects the dialog. The history stays readable through History().
    connect(ButtonBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboBox2, qOverload<int>(&QComboBox::activated), this, &TformData::ComboBox2Select);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TformData::DBGrid1DblClick);
}

TformData::~TformData()
{
    // FModel is destroyed before the QDialog base deletes its child widgets. Detaching it here
    // keeps the grid from reaching a destroyed model in between.
    DBGrid1->setModel(nullptr);
}

void TformData::FormCreate(const TConnectionSettings& settings, const QStringList& sqlHistory)
{
    FConnection.Open(settings);
    AfterConnect(sqlHistory);
}

void TformData::FormCreate(const std::string& connectionString, const QStringList& sqlHistory)
{
    FConnection.Open(connectionString);
    AfterConnect(sqlHistory);
}

void TformData::AfterConnect(const QStringList& sqlHistory)
{
    setWindowTitle(QStringLiteral("Просмотр данных - ") + FConnection.DatabaseName());
    FHistory = sqlHistory;
    FillHistory();
    const TSqlResult tables = FConnection.Run(kTableListSql);
    ComboBox1->clear();
    // Rows with no cells, or whose first cell is empty, are skipped rather than added as blank
    // items.
    for (const auto& row : tables.Rows)
        if (!row.empty() && row.front())
            ComboBox1->addItem(QString::fromStdString(*row.front()));
}

void TformData::FillHistory()
{
    // Each item shows SqlHistoryCaption(entry) and keeps the full entry as item data for
    // ComboBox2Select.
    ComboBox2->clear();
    for (const QString& entry : FHistory)
        ComboBox2->addItem(SqlHistoryCaption(entry), entry);
}

void TformData::LogStatement(const QString& sql)
{
    if (FLog)
        FLog->AddLog(LogWarning, QStringLiteral("SQL: ") + SqlFirstLine(sql));
}

void TformData::OpenQuery(const QString& sql)
{
    LogStatement(sql);
    FModel.SetResult(FConnection.Run(sql));
}

void TformData::ButtonShowClick()
{
    const QString table = ComboBox1->currentText();
    if (table.isEmpty())
        return;
    // The grid is cleared before the query runs, so a failing query leaves it empty rather than
    // showing the previous table.
    FModel.Clear();
    const QString sql = QStringLiteral("select * from ") + table;
    // The generated statement goes into the editor, so "Выполнить" can rerun or change it.
    SynEdit1->setText(sql);
    try {
        OpenQuery(sql);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), TMsgKind::Error);
    }
}

void TformData::ButtonRunClick()
{
    const QString text = SynEdit1->text();
    if (text.isEmpty())
        return;
    try {
        FModel.Clear();
        // Only text for which SqlOpensGrid holds fills the grid. Anything else runs as a statement
        // whose Affected count is reported with the replication reminder.
        if (SqlOpensGrid(text)) {
            OpenQuery(text);
        } else {
            LogStatement(text);
            const TSqlResult result = FConnection.Run(text);
            ShowMessage(QStringLiteral("Готово ") + QString::number(result.Affected) +
                        QStringLiteral(" строк.\nСделайте копию БД на другие сервера"));
        }
        // The history is updated only after the statement ran without throwing. An entry already
        // in FHistory is not added a second time.
        const QString entry = SqlHistoryEntry(text);
        if (!FHistory.contains(entry)) {
            AddSqlHistory(FHistory, entry);
            ComboBox2->addItem(SqlHistoryCaption(entry), entry);
        }
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), TMsgKind::Error);
    }
}

void TformData::ComboBox2Select(int index)
{
    // The index is checked against FHistory. The statement is restored from the item's data, not
    // from its caption.
    if (index >= 0 && index < FHistory.size())
        SynEdit1->setText(SqlHistoryText(ComboBox2->itemData(index).toString()));
}

void TformData::DBGrid1DblClick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The double-clicked cell's text, as ClipboardText renders it, replaces the clipboard
    // contents.
    QGuiApplication::clipboard()->setText(FModel.ClipboardText(index.row(), index.column()));
}

} // namespace rudivi::server
