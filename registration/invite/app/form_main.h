#pragma once
// Invite's main window (`TformMain`): the guests of the local database in a
// grid, the current guest's photo, the buttons to add, edit, delete and print
// an invitation, and the status bar with the clock and the count.
#include "registration/invite/invite_crypt.h"
#include "registration/invite/invite_db.h"
#include "registration/invite/invite_print.h"
#include "tools/facecut/crop/facecut_run.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace rudivi {
class THiResTimer;
}
namespace rudivi::forms {
class TFieldTextModel;
}
namespace rudivi::registration {
class TDeskStatusBar;
}

namespace rudivi::invite {

class TformDetail;

struct TInviteOptions {
    QString databaseFile;  // Data/invite.db beside the program
    QString keyFile;       // the installation's key file
    QString reportsFolder; // Reports beside the program
    facecut::TFacecut facecut;
};

// The options of the running program: everything beside it.
TInviteOptions InviteOptions();

class TformMain : public QWidget {
public:
    // Runs the guest dialog; true on "Готово". Tests fill the dialog here.
    using TRunDetail = std::function<bool(TformDetail&)>;

    explicit TformMain(TInviteOptions options, QWidget* parent = nullptr);
    ~TformMain() override;

    // The start: false when the database cannot be opened (the program ends).
    bool FormCreate();
    void FormDestroy();

    void SetRunDetail(TRunDetail run) { FRunDetail = std::move(run); }

    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    // The left button's release on "Печать": with Ctrl and Alt the designer,
    // otherwise the preview of the current guest.
    void btnPrintMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

    // The current row's identity, nothing when no row is shown.
    std::optional<qint64> CurrentRow() const;
    TInviteDb& Database() { return FDb; }
    TInviteCrypt& Crypt() { return *FCrypt; }
    TInvitePrint& Printing() { return *FPrint; }
    QTableView* Grid() const { return DBGrid1; }
    registration::TDeskStatusBar* StatusBar() const { return StatusBar1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Refresh(std::optional<qint64> select = std::nullopt);
    void ShowCount();
    void tInviteAfterScroll();
    void Timer1BeforeTimer();
    bool RunDetail(TformDetail& dialog);
    void Print(bool design);

    TInviteOptions FOptions;
    TInviteDb FDb;
    std::unique_ptr<TInviteCrypt> FCrypt;
    std::unique_ptr<TInvitePrint> FPrint;
    TRunDetail FRunDetail;
    std::unique_ptr<THiResTimer> FTimer;
    QSqlQueryModel* FModel = nullptr;
    forms::TFieldTextModel* FView = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnPrint = nullptr;
    registration::TDeskStatusBar* StatusBar1 = nullptr;
    bool FCreated = false;
};

} // namespace rudivi::invite
