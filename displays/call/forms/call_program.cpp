/*
 * Builds and runs the Call workstation. FormCreate reads the settings and the font size, then
 * creates the link, the desk, the form and the lost-link dialog. The desk's exchange goes through
 * the link's TCP client, and its deferred work goes through the link's Post. FormCreate then wires
 * the hooks, starts the link and loads the start state. Server messages go from a link hook to the
 * desk and then to Form.Apply, while the desk's own updates and sounds come back through onUpdate
 * and onSound. FormDestroy stops the link, frees the sound and stores the window bounds only once,
 * and the destructor calls it as well.
 */
#include "displays/call/forms/call_program.h"
#include "runtime/log_clock.h"

#include "controls/forms/unit_zzz.h"
#include "controls/sound.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/datetime_format.h"
#include "runtime/forms/form_kit.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QDateTime>

namespace rudivi::call {

namespace {
constexpr int kTickMs = 500;
const char kNoLinkText[] = "Нет связи";
const char kLinkLostText[] = "Потеряна связь или неизвестное сообщение";
} // namespace

TCallProgram::TCallProgram(controls::TWorkstationOptions options, QString settingsFile,
                           std::function<void(const QString&)> playSound)
    : FOptions(std::move(options)), FSettingsFile(std::move(settingsFile)), FPlaySound(std::move(playSound))
{
    // The tick interval is set whatever the options say; the Tick hook refreshes the status-bar
    // clock at this rate.
    FOptions.tickIntervalMs = kTickMs;
    // An empty name falls back to the program's default settings file.
    if (FSettingsFile.isEmpty())
        FSettingsFile = SettingsFileName(TProgram::Call);
}

TCallProgram::~TCallProgram()
{
    FormDestroy();
}

QString TCallProgram::SoundFile(TCallSound sound)
{
    // Only the Chairman sound picks the chairman file; every other value plays the ordinary call
    // file.
    return ExecutableFolder() + QStringLiteral("Data/") +
           QString::fromUtf8(sound == TCallSound::Chairman ? kChairmanCallSound : kCallSound);
}

bool TCallProgram::FormCreate()
{
    TMyIniFile ini(FSettingsFile);
    TSecretStore secrets;
    QString problem;
    controls::TWorkstationSettings settings = controls::ReadWorkstationSettings(ini, secrets, QString(), &problem);
    // A settings problem is only logged, and the start goes on with whatever settings were read.
    if (!problem.isEmpty())
        WriteLog(problem);
    const int fontSize = ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Font"), kDefaultFontSize);
    FLink = std::make_unique<controls::TWorkstationLink>(QStringLiteral("Call"), std::move(settings), FOptions);
    FDesk = std::make_unique<TCallDesk>(
        [this](const QString& verb, const link::TArrayOfVariant& values, link::TArrayOfVariant* reply) {
            // These lambdas read FLink when they run, so the link must exist for as long as the
            // desk can call them.
            return FLink->TCPClient().SendAndReceive(verb, values, reply);
        },
        [this](std::function<void()> work) { FLink->Post(std::move(work)); });
    // A font size of zero or less in the settings falls back to kDefaultFontSize.
    FForm = std::make_unique<TCallForm>(*FDesk, fontSize > 0 ? fontSize : kDefaultFontSize);
    FLostDialog = std::make_unique<controls::TformZZZ>(FLink->ReconnectHost(), FForm.get());
    // The hooks are wired before Start, so they are in place by the time the link runs.
    WireHooks();
    // On a failed start the desk is not loaded and the caller gets false; the objects stay for
    // FormDestroy to tear down.
    if (!FLink->Start())
        return false;
    FDesk->LoadAtStart();
    forms::LoadMainBounds(FForm.get(), TProgram::Call);
    FForm->ShowState();
    FForm->FormResize();
    // With an injected player the sound device is never opened.
    if (!FPlaySound)
        FSoundOpen = controls::SoundInit(FForm.get(), kSoundDevice);
    return true;
}

void TCallProgram::WireHooks()
{
    controls::TWorkstationHooks& hooks = FLink->Hooks();
    hooks.NewMessage = [this](link::TTCPclient&, const QString& verb, const link::TArrayOfVariant& params) {
        FForm->Apply(FDesk->NewMessage(verb, params));
    };
    // Panel 1 holds the Server address or the no-link text, and panel 0 holds the clock.
    hooks.ClientConnect = [this] { FForm->StatusBar1()->SetPanel(1, FLink->TCPClient().Addr()); };
    hooks.Tick = [this] { FForm->StatusBar1()->SetPanel(0, forms::StatusClockText(LocalTimeNow())); };
    hooks.LinkLost = [this] {
        WriteLog(QString::fromUtf8(kLinkLostText));
        FForm->StatusBar1()->SetPanel(1, QString::fromUtf8(kNoLinkText));
    };
    hooks.ShowLostDialog = [this] { FLostDialog->show(); };
    FDesk->onUpdate = [this](const TCallUpdate& update) { FForm->Apply(update); };
    // An injected player takes priority; otherwise a sound plays only if SoundInit succeeded.
    FDesk->onSound = [this](TCallSound sound) {
        if (FPlaySound)
            FPlaySound(SoundFile(sound));
        else if (FSoundOpen)
            controls::SoundPlay(SoundFile(sound));
    };
}

void TCallProgram::Show()
{
    FForm->show();
}

void TCallProgram::FormDestroy()
{
    // Runs at most once, and not at all if FormCreate never made the link.
    if (FDestroyed || !FLink)
        return;
    FDestroyed = true;
    FLink->Stop();
    if (FSoundOpen)
        controls::SoundFree();
    FSoundOpen = false;
    // The bounds are stored before the lost dialog, which is parented to the form, is reset.
    forms::StoreMainBounds(FForm.get(), TProgram::Call);
    FLostDialog.reset();
}

} // namespace rudivi::call
