/*
 * Builds the session settings group box, passes each control's change to the meeting settings, and
 * redraws the controls from what the settings hold. The constructor builds the controls and the
 * test-mode action, records the current test flag and fills the fields once. Only then does it
 * connect the handlers and install the settings' change hook, so the first fill runs no handler.
 * User edits go through Apply, which calls the matching settings method, catches a refusal,
 * refreshes and then reports it. Changes made on other threads reach the panel as one queued
 * Refresh on the main thread. The vote time is kept apart, in an atomic that any thread can read.
 */
#include "server/forms/session_panel.h"

#include "server/forms/action_refusal.h"
#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "server/store/configuration.h"
#include "server/store/meeting_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThread>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace rudivi::server {

namespace {

// clLime: the protocol number field while it reads 1.
const QColor kLimeBase = ColorFromBGR(0x0000FF00);

// Qt clamps a new spin box's starting value of 0 into the range, so spinGarnitura starts at 18
// until Refresh sets it.
QSpinBox* SpinBox(int low, int high, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    return spin;
}

// A field set from the settings: its change handler does not run, and a
// field that already shows the value is left alone (a field being typed in
// keeps its cursor).
void ShowValue(QSpinBox* spin, int value)
{
    if (spin->value() == value)
        return;
    // The blocker lasts only for this setValue call, so the user's later edits still reach the
    // handlers.
    const QSignalBlocker quiet(spin);
    spin->setValue(value);
}

void ShowChecked(QCheckBox* box, bool checked)
{
    if (box->isChecked() == checked)
        return;
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

} // namespace

TSessionPanel::TSessionPanel(TMeetingSettings& settings, const TConfiguration& configuration, QMenu* menu,
                             QWidget* parent)
    : QGroupBox(QStringLiteral("Настройки сессии"), parent), FSettings(settings)
{
    BuildControls(configuration);
    N32 = new QAction(QStringLiteral("Тестовый режим"), this);
    N32->setObjectName(QStringLiteral("N32"));
    N32->setCheckable(true);
    if (menu)
        menu->addAction(N32);
    // Recorded before the first Refresh, so that Refresh sees no change in the flag, and
    // SetOnTestFlag later reports this value.
    FShownTest = FSettings.Test();
    Refresh();
    ConnectHandlers();
    // Installed last, once every control that Refresh touches exists.
    WatchSettings();
}

void TSessionPanel::BuildControls(const TConfiguration& configuration)
{
    spinSession = SpinBox(1, 1000, this);
    // The row keeps its place while the number is hidden.
    QSizePolicy keepPlace = spinSession->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    spinSession->setSizePolicy(keepPlace);
    cbOrdinare = new QCheckBox(QStringLiteral("внеочередное"), this);
    cbContinue = new QCheckBox(QStringLiteral("продолжение"), this);
    spinProtocol = SpinBox(1, 1000, this);
    spinGarnitura = SpinBox(18, 64, this);
    CheckBox3 = new QCheckBox(QStringLiteral("Показать не голосовавших"), this);
    spinDeputates = SpinBox(0, 100000, this);
    // Filled only through SetElected; the user cannot edit it.
    spinDeputates->setReadOnly(true);
    spinVoteTime = SpinBox(0, 1000, this);
    spinVoteTime->setValue(configuration.voteInterval);
    // Set directly because the valueChanged handler is not connected yet; from here on only
    // spinVoteTimeChange updates it, and Refresh never touches it.
    FVoteTime = spinVoteTime->value();

    spinSession->setObjectName(QStringLiteral("spinSession"));
    cbOrdinare->setObjectName(QStringLiteral("cbOrdinare"));
    cbContinue->setObjectName(QStringLiteral("cbContinue"));
    spinProtocol->setObjectName(QStringLiteral("spinProtocol"));
    spinGarnitura->setObjectName(QStringLiteral("spinGarnitura"));
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    spinDeputates->setObjectName(QStringLiteral("spinDeputates"));
    spinVoteTime->setObjectName(QStringLiteral("spinVoteTime"));

    auto* grid = new QGridLayout(this);
    // Puts the label in column 0 and the field in column 1; the buddy sends the label's focus to
    // its field.
    const auto labelled = [&](int row, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    labelled(0, QStringLiteral("№ заседания"), spinSession);
    grid->addWidget(cbOrdinare, 0, 2);
    grid->addWidget(cbContinue, 0, 3);
    labelled(1, QStringLiteral("№ протокола"), spinProtocol);
    labelled(2, QStringLiteral("Размер шрифта для повестки дня"), spinGarnitura);
    grid->addWidget(CheckBox3, 3, 0, 1, 4);
    labelled(4, QStringLiteral("Кол-во избранных депутатов"), spinDeputates);
    labelled(5, QStringLiteral("Время голосования, сек (0 - от оператора)"), spinVoteTime);
    // Column 4 holds nothing and takes all spare width, so columns 0–3 stay at their natural size.
    grid->setColumnStretch(4, 1);
}

void TSessionPanel::ConnectHandlers()
{
    connect(spinSession, &QSpinBox::valueChanged, this, [this](int v) { spinSessionChange(v); });
    connect(cbOrdinare, &QCheckBox::toggled, this, [this](bool on) { cbOrdinareClick(on); });
    connect(cbContinue, &QCheckBox::toggled, this, [this](bool on) { cbContinueClick(on); });
    connect(spinProtocol, &QSpinBox::valueChanged, this, [this](int v) { spinProtocolChange(v); });
    connect(spinGarnitura, &QSpinBox::valueChanged, this, [this](int v) { spinGarnituraChange(v); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { CheckBox3Click(on); });
    connect(spinVoteTime, &QSpinBox::valueChanged, this, [this](int v) { spinVoteTimeChange(v); });
    // This uses triggered, not toggled: the handler takes no state, the settings decide the new
    // flag, and Refresh then puts it on the action.
    connect(N32, &QAction::triggered, this, [this] { N32Click(); });
}

void TSessionPanel::WatchSettings()
{
    // The settings call this in the changing thread (a connection thread for
    // the Operator's "TEST", the replication on a clone): it only queues one
    // refresh on the main thread at a time, and the refresh does nothing once
    // the panel is gone.
    auto queued = std::make_shared<std::atomic<bool>>(false);
    const QPointer<TSessionPanel> panel(this);
    FSettings.SetOnChanged([queued, panel] {
        // exchange returns the old flag, so a second change before the queued refresh runs finds
        // true and stops. A burst of changes therefore yields one Refresh, which reads the latest
        // values anyway.
        if (queued->exchange(true))
            return;
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no event loop to queue on; the flag is cleared so
        // that a later change can try again.
        if (!app) {
            queued->store(false);
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [queued, panel] {
                // Cleared before Refresh, so a change that lands during the Refresh queues another
                // refresh rather than being dropped.
                queued->store(false);
                // The QPointer becomes null once the panel is destroyed, so a late refresh does
                // nothing.
                if (panel)
                    panel->Refresh();
            },
            Qt::QueuedConnection);
    });
}

void TSessionPanel::Refresh()
{
    Q_ASSERT(QThread::currentThread() == thread());
    ShowValue(spinSession, FSettings.Session());
    // The retained size policy set in BuildControls keeps the grid row in place when this hides
    // the field.
    spinSession->setVisible(FSettings.SessionFieldVisible());
    ShowChecked(cbOrdinare, FSettings.Extraordinary());
    ShowChecked(cbContinue, FSettings.Continuation());
    ShowValue(spinProtocol, FSettings.Protocol());
    // Runs after the protocol value is shown, so the colour matches the number now on screen.
    ShowProtocolColour();
    ShowValue(spinGarnitura, FSettings.Garnitura());
    ShowChecked(CheckBox3, FSettings.ShowNotVoted());
    const bool test = FSettings.Test();
    {
        const QSignalBlocker quiet(N32);
        N32->setChecked(test);
    }
    // The callback fires only on a real change. For example, if the shown flag is true and the
    // settings flip to false, FShownTest becomes false and FOnTestFlag(false) runs once.
    if (test != FShownTest) {
        FShownTest = test;
        if (FOnTestFlag)
            FOnTestFlag(test);
    }
}

void TSessionPanel::ShowProtocolColour()
{
    // Lime while the number is 1, else the window colour the panel has.
    QPalette colours = palette();
    // Each call starts again from the panel's palette, so going from 1 to 2 drops the lime.
    if (spinProtocol->value() == 1)
        colours.setColor(QPalette::Base, kLimeBase);
    spinProtocol->setPalette(colours);
}

void TSessionPanel::SetMaster(bool master)
{
    // Disabling the group box disables every child control. The action is not a child widget, so
    // it is disabled on its own.
    setEnabled(master);
    N32->setEnabled(master);
}

void TSessionPanel::SetElected(int count)
{
    // No handler is connected to this field, so the value changes silently; counts above 100000
    // are clamped.
    spinDeputates->setValue(count);
}

void TSessionPanel::SetOnTestFlag(std::function<void(bool test)> changed)
{
    FOnTestFlag = std::move(changed);
    // The immediate call lets a new listener start in step with the flag already shown.
    if (FOnTestFlag)
        FOnTestFlag(FShownTest);
}

void TSessionPanel::Apply(const QString& setting, const std::function<void()>& change)
{
    std::optional<std::runtime_error> refused;
    try {
        change();
    } catch (const std::exception& e) {
        // The message is copied out, so the caught exception can end before Refresh runs and the
        // report follows it.
        refused.emplace(e.what());
    }
    // The settings put a refused value back: the field shows it again before
    // the message box opens.
    Refresh();
    if (refused)
        ReportRefusal(setting, *refused);
}

void TSessionPanel::spinSessionChange(int session)
{
    // The by-reference captures are sound because Apply runs the change before returning.
    Apply(QStringLiteral("№ заседания"), [&] { FSettings.spinSessionChange(session); });
}

void TSessionPanel::cbOrdinareClick(bool ticked)
{
    // The refusal is named by the check box's own caption.
    Apply(cbOrdinare->text(), [&] { FSettings.cbOrdinareClick(ticked); });
}

void TSessionPanel::cbContinueClick(bool ticked)
{
    Apply(cbContinue->text(), [&] { FSettings.cbContinueClick(ticked); });
}

void TSessionPanel::spinProtocolChange(int protocol)
{
    Apply(QStringLiteral("№ протокола"), [&] { FSettings.spinProtocolChange(protocol); });
}

void TSessionPanel::spinGarnituraChange(int size)
{
    Apply(QStringLiteral("Размер шрифта для повестки дня"), [&] { FSettings.spinGarnituraChange(size); });
}

void TSessionPanel::CheckBox3Click(bool ticked)
{
    Apply(CheckBox3->text(), [&] { FSettings.CheckBox3Click(ticked); });
}

// Kept only in the atomic and not in the meeting settings, so nothing can refuse it and Refresh
// never resets it.
void TSessionPanel::spinVoteTimeChange(int seconds)
{
    // The vote start reads it from the tick's thread.
    FVoteTime = seconds;
}

void TSessionPanel::N32Click()
{
    // TestModeClick takes no argument; the settings flip the flag, and the Refresh inside Apply
    // moves the check mark and tells FOnTestFlag if it changed.
    Apply(N32->text(), [&] { FSettings.TestModeClick(); });
}

} // namespace rudivi::server
