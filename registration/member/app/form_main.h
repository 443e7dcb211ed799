#pragma once
// Member's main window (`TformMain`): the deputies grid, the photo, the card
// and tablet fields, the glass buttons, the status bar and the menus. The
// registration logic is TMemberDesk's; this form wires the controls, the card
// reader, the link, the one-second tick and the second window to it.
#include "controls/workstation_link.h"
#include "registration/cardreader/card_reader.h"
#include "registration/member/member_db.h"
#include "registration/member/member_desk.h"
#include "registration/member/member_link.h"
#include "registration/member/member_reports.h"
#include "runtime/hirestimer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QTableView;

namespace rudivi::controls {
class TGlassBtnA;
class TLostLinkDialog;
} // namespace rudivi::controls
namespace rudivi::registration {
class TDeskStatusBar;
}

namespace rudivi::member {

class TDeputiesModel;
class TformPhoto;

struct TMemberOptions {
    QString folder; // the program's folder: Member.cfg, Data, Photo, Reports
    controls::TWorkstationOptions link; // discovery, clock and log of the link
    std::function<void(const QString&)> log; // the run log by default
};

// Everything beside the running program.
TMemberOptions MemberOptions();

// Verdana and Tahoma drawn with DejaVu Sans.
void UseDesignFonts();

class TformMain : public QWidget {
public:
    static constexpr int kDesignedWidth = 1783;
    static constexpr int kDesignedHeight = 984;
    // Runs a dialog; tests fill it and press its buttons here.
    using TRunDialog = std::function<int(QDialog&)>;

    explicit TformMain(TMemberOptions options, QWidget* parent = nullptr);
    ~TformMain() override;

    // The start; false when the program must end (no database, a refused login).
    bool FormCreate();
    // The showing: the new-day question, the tables, the windows on their monitors.
    void FormShow();
    void FormDestroy();
    void SetRunDialog(TRunDialog run) { FRunDialog = std::move(run); }

    void btnRegistClick();
    void btnSendClick();
    void btnChairClick();
    void N10Click();
    void N11Click();
    void N14Click();
    void N15Click();
    void N1Click();
    void N3Click();
    void withTabletClick();
    void withTestClick();
    void PrintList(TList list);
    void PreviewList(TList list);
    void DesignList(TList list);
    void ImageUpdate(int card);

    TMemberDesk& Desk() { return *FDesk; }
    TMemberDb& Db() { return FDb; }
    TMemberLink& Link() { return *FLink; }
    TformPhoto* Photo() const { return FPhoto.get(); }
    controls::TLostLinkDialog* LostDialog() const { return FDialog.get(); }
    THiResTimer* Timer1() const { return FTimer1.get(); }
    double Scale() const { return FScale; }
    TMonitors Monitors() const { return FMonitors; }

    QMenuBar* MainMenu = nullptr;
    QMenu* N2 = nullptr;
    QAction* withTablet = nullptr;
    QAction* withTest = nullptr;
    QAction* N10 = nullptr;
    QAction* N11 = nullptr;
    QAction* N15 = nullptr;
    QAction* N14 = nullptr;
    QAction* N3 = nullptr;
    QAction* N12 = nullptr;
    QAction* N6 = nullptr;
    QAction* N13 = nullptr;
    QAction* N7 = nullptr;
    QAction* N4 = nullptr;
    QAction* N1 = nullptr;
    QAction* N17 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QFrame* Shape1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lbCard = nullptr;
    QLabel* Label4 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QLabel* Label1 = nullptr;
    controls::TGlassBtnA* btnRegist = nullptr;
    controls::TGlassBtnA* GlassBtnA2 = nullptr;
    controls::TGlassBtnA* GlassBtnA1 = nullptr;
    controls::TGlassBtnA* btnSend = nullptr;
    controls::TGlassBtnA* btnChair = nullptr;
    registration::TDeskStatusBar* StatusBar1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    controls::TGlassBtnA* GlassButton(const char* name, const QString& caption, const QRect& bounds);
    void WireLink(controls::TWorkstationLink& link);
    void MakeLostDialog();
    void Timer1BeforeTimer();
    void ShowDisplay();
    void ShowPanels();
    void ShowGrid();
    // After a login; askSession: at start and after "Проверить связь".
    void AfterLogin(bool askSession);
    int RunDialog(QDialog& dialog);
    void Log(const QString& text) const;
    void FitToMonitors();

    TMemberOptions FOptions;
    TMemberSettings FSettings;
    TMemberDb FDb;
    std::unique_ptr<TMemberDesk> FDesk;
    std::unique_ptr<TMemberLink> FLink;
    std::unique_ptr<registration::TCardReader> FReader;
    std::unique_ptr<TMemberLists> FLists;
    std::unique_ptr<THiResTimer> FTimer1;
    std::unique_ptr<TformPhoto> FPhoto;
    std::unique_ptr<controls::TLostLinkDialog> FDialog;
    TDeputiesModel* FModel = nullptr;
    TRunDialog FRunDialog;
    TMonitors FMonitors;
    double FScale = 1.0;
    int FShownPhoto = -1;
    bool FCreated = false;
    bool FShowing = false;
    // lbCard keeps its designed text until the desk first shows a card.
    bool FCardShown = false;
};

} // namespace rudivi::member
