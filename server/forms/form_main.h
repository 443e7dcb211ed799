#pragma once
// The Server's window (`TformMain`): the pages "Настройки", "План", "Пульты"
// and "Тест", the log list, the connected workstations with their menu, the
// deputy grid, the status bar and the menus. It mirrors the Server's model:
// other threads hand their changes to the main thread, which alone calls the
// setters here.
#include "link/panels.h"
#include "server/forms/deputy_grid.h"
#include "server/forms/main_window_logic.h"
#include "server/forms/test_tab.h"
#include "server/meeting/results_report.h"
#include "server/store/server_log.h"
#include "runtime/hallplan.h"

#include <QMainWindow>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QListWidget;
class QMenu;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class QTimer;

namespace rudivi::server {

class MeetingModel;
class ResultSettingsSource;
class TConsoleGrid;
class TDeputyGrid;
class TFileStore;
class TDeputyGridModel;
class TPhotoPanel;
class THallPaintBox;
class TLogListBox;
class TMessageOut;
class TServerStatusBar;
class TSessionPanel;
class TMeetingSettings;
struct TConfiguration;
class TTestTab;
struct TGridRow;

// What the window calls outside itself; an empty hook does nothing.
struct TformMainHooks {
    std::function<void(const QString&)> dropConnection; // "Сбросить соединение"
    std::function<int(const QString&)> activity;         // ms since last heard, -1 none
    std::function<void()> sqlQuery;                      // "SQL запрос"
    std::function<void()> savePlan;                      // "Cохранить план в файл"
    TFileStore* fileStore = nullptr;                     // the file store's items of "Данные" (none: disabled)
    TTestTabHooks test;                                  // the page "Тест"
    TDeputyHooks deputies;                               // the deputy grid and the temporary cards
};

class TformMain : public QMainWindow {
public:
    // The window as designed, before the configuration row places it.
    static constexpr int kDesignWidth = 1584;
    static constexpr int kDesignHeight = 1225;
    TformMain(TMessageOut& out, MeetingModel& model, ResultCalls calls, const ResultSettingsSource& settings,
              TformMainHooks hooks = {}, QWidget* parent = nullptr);
    ~TformMain() override;

    // The model's changes, on the main thread.
    // Log lines in one go: the list is repainted once.
    void AddLogLines(const std::vector<TLogLine>& lines);
    void SetClients(const QString& lines, int count);
    void SetRole(TWindowRole role);
    void SetTestFlag(bool test);
    // The meeting-settings panel at the top of "Настройки", with its item
    // "Тестовый режим" in "Интерфейс"; made once the settings are loaded.
    TSessionPanel* AddSessionPanel(TMeetingSettings& settings, const TConfiguration& configuration);
    void SetChairSend(bool chairSend);
    void SetPanel(int index, const QString& text);
    void SetDeputies(std::vector<TGridRow> rows);
    // The free temporary cards and the count given out since the start.
    void SetTmpCards(const QStringList& cards, int givenOut);
    // The console block the page "Пульты" shows (null: none).
    void SetPanelsBlock(link::TPanelsBlock* block);
    // The Server says the consoles changed: the console grid is repainted.
    void ConsolesChanged();
    // The plan page's search lists: the short names and the card texts.
    void SetSearchLists(const QStringList& names, const QStringList& cards);

    // The plan page's seat search; each sets the selected seat.
    void cbFIOClick();
    void cbCardClick();
    void SpinEdit1Change();
    void SpeedButton41Click();
    int SelectedSeat() const { return FSelectedSeat; }

    // The hall picture: the Server's plan and picture, the zoom and its refit.
    void SetHall(const THallPlan& plan, const QImage& picture);
    void ComboBox3Click();
    void PageControl1Change();

    // Menu and list handlers.
    void N27Click(); // "Расширенный"
    void N4Click();  // "О программе"
    void N13Click(); // "Сбросить соединение"
    void N14Click(); // "Показать активность"
    void SQL1Click();
    void C1Click();
    void AddDeputyClick();        // "Добавить депутата"
    void ClearChairEntranceClick(); // "Убрать "На входе зарегистрировалось""
    // The right click on the clients list at `pos`: selects the line there and
    // opens the connection menu (false when there is no line).
    bool lbClientsMouseUp(const QPoint& pos, bool openMenu = true);

    QTabWidget* PageControl1 = nullptr;
    QWidget* tabOptions = nullptr;
    QWidget* tabPlan = nullptr;
    QWidget* tabPanel = nullptr;
    TConsoleGrid* gridPanels = nullptr;
    QTimer* Timer1 = nullptr; // repaints the console grid once a second
    TTestTab* tabTest = nullptr;
    QLabel* Label18 = nullptr;
    QListWidget* lbClients = nullptr;
    TLogListBox* lbLog = nullptr;
    QCheckBox* cbDetail = nullptr;
    TDeputyGrid* GridDeputate = nullptr;
    TTmpCardList* listTmpCards = nullptr;
    QLabel* lblTmpCardsOut = nullptr; // the count of temporary cards given out
    TDeputyGridModel* DeputyGrid = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    THallPaintBox* PaintBox1 = nullptr;
    TPhotoPanel* Panel4 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* cbFIO = nullptr;
    QComboBox* cbCard = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    TServerStatusBar* StatusBar1 = nullptr;
    QMenu* PopupConnection = nullptr;
    TSessionPanel* SessionPanel = nullptr;
    QAction* N13 = nullptr;
    QAction* N14 = nullptr;
    QAction* N27 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* OptionsPage();
    QWidget* PlanPage();
    QWidget* PanelPage();
    QLayout* DeputyColumn(QWidget* page);
    void SelectConsoleSeat(int seat, int console);
    void Menus();
    void FileStoreItems(QMenu* data);
    void ShowExtendedPages();
    QString SelectedClient() const;

    void SelectSeat(int seat);

    QVBoxLayout* FLeftColumn = nullptr;
    QMenu* FMenuInterface = nullptr;
    // Enabled on the master only.
    std::vector<QAction*> FMasterActions;
    MeetingModel& FModel;
    TformMainHooks FHooks;
    int FSelectedSeat = -1;
    bool FMaster = true;
};

} // namespace rudivi::server
