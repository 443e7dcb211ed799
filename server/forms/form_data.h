#pragma once
// TformData ("Просмотр данных - "): the administrator's window onto the
// Server's database on a connection of its own: the table list, a statement
// editor with SQL highlighting, the statement history and a read-only grid.
// Statements run here are not replicated, hence the reminder after each one.
#include "server/forms/sql_browser_logic.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;
class QTableView;
class QsciScintilla;

namespace rudivi::server {

class TServerLog;

class TformData : public QDialog {
    Q_OBJECT
public:
    // log receives a warning with the first line of every statement run.
    explicit TformData(TServerLog* log, QWidget* parent = nullptr);
    ~TformData() override;

    // Connects with the Server's settings, takes the SQL history list and
    // fills the table list. Throws the connection's error before the window
    // is shown.
    void FormCreate(const TConnectionSettings& settings, const QStringList& sqlHistory);
    void FormCreate(const std::string& connectionString, const QStringList& sqlHistory);

    void ButtonShowClick();
    void ButtonRunClick();
    void ComboBox2Select(int index);
    void DBGrid1DblClick(const QModelIndex& index);

    QStringList History() const { return FHistory; }
    TSqlResultModel& Grid() { return FModel; }

    QComboBox* ComboBox1 = nullptr;   // "Таблица"
    QComboBox* ComboBox2 = nullptr;   // history
    QsciScintilla* SynEdit1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QPushButton* ButtonShow = nullptr; // "Показать"
    QPushButton* ButtonRun = nullptr;  // "Выполнить"
    QPushButton* ButtonBack = nullptr; // "Назад"

private:
    void AfterConnect(const QStringList& sqlHistory);
    void OpenQuery(const QString& sql);
    void LogStatement(const QString& sql);
    void FillHistory();

    TServerLog* FLog;
    TSqlConnection FConnection;
    TSqlResultModel FModel;
    QStringList FHistory;
};

} // namespace rudivi::server
