/*
 * Builds and runs the Hall workstation. The constructor fixes the tick and the settings file.
 * FormCreate reads the settings and makes the link, then the view (whose server requests and
 * posted work both go through that link), the form over the view and the lost-link dialog, and
 * wires the link's hooks to them. Only a started link lets the view load the meeting and the plan.
 * Pushes reach the view through the NewMessage hook, and the form redraws what the returned update
 * names; FormDestroy stops the link once, and the destructor calls it too.
 */
#include "displays/hall/forms/hall_program.h"

#include "controls/forms/unit_zzz.h"
#include "displays/kit/forms/screen_placement.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/myinifiles.h"
#include "runtime/netutils.h"
#include "runtime/program.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QApplication>

namespace rudivi::hall {

namespace {
constexpr int kTickMs = 500;
const char kNoLinkText[] = "Нет связи";
const char kLinkLostText[] = "Потеряна связь или неизвестное сообщение";
} // namespace

THallProgram::THallProgram(controls::TWorkstationOptions options, QString settingsFile)
    : FOptions(std::move(options)), FSettingsFile(std::move(settingsFile))
{
    // The tick is set to 500 ms whatever interval the options passed in carried.
    FOptions.tickIntervalMs = kTickMs;
    if (FSettingsFile.isEmpty())
        FSettingsFile = SettingsFileName(TProgram::Hall);
}

THallProgram::~THallProgram()
{
    // FDestroyed makes this a no-op after an explicit FormDestroy, so the link is stopped only
    // once.
    FormDestroy();
}

bool THallProgram::FormCreate()
{
    TMyIniFile ini(FSettingsFile);
    TSecretStore secrets;
    QString problem;
    controls::TWorkstationSettings settings = controls::ReadWorkstationSettings(ini, secrets, QString(), &problem);
    // A settings problem is only logged; creation goes on with whatever settings were read.
    if (!problem.isEmpty())
        WriteLog(problem);
    FLink = std::make_unique<controls::TWorkstationLink>(QStringLiteral("Hall"), std::move(settings), FOptions);
    // The view's exchange and post lambdas call FLink, which is declared before FView and so is
    // destroyed after it.
    FView = std::make_unique<THallView>(
        [this](const QString& verb, const link::TArrayOfVariant& values, link::TArrayOfVariant* reply) {
            return FLink->TCPClient().SendAndReceive(verb, values, reply);
        },
        [this](std::function<void()> work) { FLink->Post(std::move(work)); });
    FForm = std::make_unique<THallForm>(*FView);
    FForm->ScaleToMonitor();
    FForm->SetLinkPanels(QString::fromUtf8(kNoLinkText), QString());
    FLostDialog = std::make_unique<controls::TformZZZtiny>(FLink->ReconnectHost(), FForm.get());
    // Hooks are wired before the link starts, so the events it raises from Start on reach the form
    // and view.
    WireHooks();
    // On a failed start nothing is loaded, and the false result tells the caller to end.
    if (!FLink->Start())
        return false;
    FView->LoadAtStart();
    FForm->ShowState();
    return true;
}

void THallProgram::WireHooks()
{
    controls::TWorkstationHooks& hooks = FLink->Hooks();
    hooks.NewMessage = [this](link::TTCPclient&, const QString& verb, const link::TArrayOfVariant& params) {
        FForm->Apply(FView->NewMessage(verb, params));
    };
    hooks.ClientConnect = [this] {
        const QString server = FLink->TCPClient().Addr();
        FForm->SetLinkPanels(server, GetLocalIPFor(server));
    };
    hooks.LinkLost = [this] {
        WriteLog(QString::fromUtf8(kLinkLostText));
        FForm->StatusBar1()->SetPanel(1, QString::fromUtf8(kNoLinkText));
    };
    hooks.ShowLostDialog = [this] { displays::forms::ShowAtTopRight(FLostDialog.get(), FForm.get()); };
    FView->onPhotoChanged = [this] { FForm->ShowPhoto(); };
}

void THallProgram::Show()
{
    FForm->show();
}

void THallProgram::FormDestroy()
{
    // Nothing to stop when FormCreate never made the link, or when it was already stopped.
    if (FDestroyed || !FLink)
        return;
    FDestroyed = true;
    FLink->Stop();
    // Runs after the link is stopped; from the destructor this happens before any member is
    // destroyed.
    FLostDialog.reset();
}

} // namespace rudivi::hall
