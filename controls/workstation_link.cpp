/*
 * Connects a workstation to the Server. The free functions read and write the protected
 * workstation key through the secret store and log the discovery and clock steps. The link object
 * owns the TCP client, the tick timer and the time request. Start finds the address, sends the
 * clock request into the background and connects. After that, each timer tick goes through
 * OnBeforeTimer, which pings, and pushes go from OnMessage into the program's hooks. A socket
 * error while connected sets the atomic lost flag once and queues ReportLoss on the helper
 * QObject. Reconnected, reached through the reconnect host, clears the flag again.
 */
#include "controls/workstation_link.h"

#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QMetaObject>

namespace rudivi::controls {

namespace {

// Section and key of the stored workstation key. The reader and the writer share them, so both
// touch the same entry.
const QString kMain = QStringLiteral("Main");
const QString kWorkstationKey = QStringLiteral("WorkstationKey");

} // namespace

TWorkstationSettings ReadWorkstationSettings(TMyIniFile& ini, TSecretStore& secrets, const QString& ntpDefault,
                                             QString* problem)
{
    TWorkstationSettings settings;
    settings.ntpServer = ini.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), ntpDefault);
    // An empty stored value means no key: Reveal is not called and settings.workstationKey stays
    // empty.
    const QString stored = ini.ReadString(kMain, kWorkstationKey, QString());
    if (!stored.isEmpty()) {
        // When Reveal fails, the key stays empty and only the store's error text goes to problem.
        // A null problem drops that text.
        if (const std::optional<QString> key = secrets.Reveal(stored))
            settings.workstationKey = *key;
        else if (problem)
            *problem = QStringLiteral("[Main] WorkstationKey не прочитан: ") + secrets.LastError();
    }
    return settings;
}

bool WriteWorkstationKey(TMyIniFile& ini, TSecretStore& secrets, const QString& key, QString* problem)
{
    // Protect runs first, so on failure nothing is written and any value already in the file
    // stays.
    const std::optional<QString> stored = secrets.Protect(key);
    if (!stored) {
        if (problem)
            *problem = secrets.LastError();
        return false;
    }
    ini.WriteString(kMain, kWorkstationKey, *stored);
    return true;
}

// The client starts aimed at the loopback address on kServerPort. Start replaces the address only
// when discovery returns one.
TWorkstationLink::TWorkstationLink(QString login, TWorkstationSettings settings, TWorkstationOptions options)
    : FLogin(std::move(login)), FSettings(std::move(settings)), FOptions(std::move(options)),
      FTCPClient(QStringLiteral("127.0.0.1"), kServerPort), FMainThread(std::make_unique<QObject>())
{
    // An empty findServer is replaced by DefaultFindServer(). ReconnectHost later hands on this
    // same function.
    if (!FOptions.findServer)
        FOptions.findServer = DefaultFindServer();
    FTimer1.SetInterval(FOptions.tickIntervalMs);
    // These callbacks capture this, and copying is deleted, so the link has to stay where it was
    // built while the timer and client can call back.
    FTimer1.SetBeforeTimer([this](THiResTimer*) { OnBeforeTimer(); });
    FTCPClient.SetOnStatus([this](link::TTCPclient& sender, link::TSocketReason reason, const QString& value) {
        OnStatus(sender, reason, value);
    });
    FTCPClient.SetOnMessage([this](link::TTCPclient& sender, const QString& header,
                                   const link::TArrayOfVariant& params) { OnMessage(sender, header, params); });
    FTCPClient.SetOnConnect([this] {
        if (FHooks.ClientConnect)
            FHooks.ClientConnect();
    });
    // Without a key the client is given no login values at all.
    if (!FSettings.workstationKey.isEmpty())
        FTCPClient.SetLoginValues({link::TVariant::Text(FSettings.workstationKey)});
}

TWorkstationLink::~TWorkstationLink()
{
    // The tick is stopped first so no ping starts while the members are being torn down.
    FTimer1.SetEnabled(false);
    // Queued events must not reach a link that is gone.
    FMainThread.reset();
}

QString FindServerLogged(const TFindServer& findServer, const TLogLine& log)
{
    QString found;
    // A true result with an empty address counts as not found. Both cases log the no-address line
    // and return an empty string.
    if (findServer(found) && !found.isEmpty()) {
        log(QString::fromUtf8(kServerFoundText) + found);
        return found;
    }
    log(QString::fromUtf8(kNoAddressText));
    return QString();
}

void SyncTimeLogged(TTimeRequest& request, const QString& ntpServer, const TNtpOptions& ntp, const TLogLine& log)
{
    // The callback runs after this function has returned, so ntpServer and log are captured by
    // value. Only received picks the text; the reply's string is not used.
    request.Start(ntpServer, ntp, [ntpServer, log](bool received, const QString&) {
        log(QString::fromUtf8(received ? kTimeReceivedText : kTimeNotReceivedText) + ntpServer);
    });
}

bool TWorkstationLink::Start()
{
    const TLogLine log = [this](const QString& text) { Log(text); };
    // If discovery finds nothing, the client keeps its earlier address, which is loopback right
    // after construction.
    if (const QString found = FindServerLogged(FOptions.findServer, log); !found.isEmpty())
        FTCPClient.SetAddr(found);
    SyncTimeLogged(FTimeRequest, FSettings.ntpServer, FOptions.ntp, log);

    // On a failed connect the timer is never enabled, so no tick or ping follows.
    if (!FTCPClient.Connect(FLogin)) {
        const QString reason = FTCPClient.LastErrorDesc();
        // The clock's step comes first: its line before the login's failure.
        FTimeRequest.Wait();
        Log(QString::fromUtf8(kLoadImpossibleText) + reason);
        ShowMessage(QString::fromUtf8(kLoadImpossibleText) + reason, TMsgKind::Error);
        return false;
    }
    // The tick is enabled only after a successful login, so pings only go to a connected client.
    FTimer1.SetEnabled(true);
    return true;
}

void TWorkstationLink::Stop()
{
    FTimer1.SetEnabled(false);
    // The tick is disabled before disconnecting so no ping runs on a socket being closed.
    FTCPClient.Disconnect();
}

TReconnectHost TWorkstationLink::ReconnectHost()
{
    // The host holds raw pointers to this link's client and timer, so it must not be used after
    // the link is destroyed.
    TReconnectHost host;
    host.client = &FTCPClient;
    host.mainTimer = &FTimer1;
    host.log = [this](const QString& text) { Log(text); };
    host.findServer = FOptions.findServer;
    host.reconnected = [this] { Reconnected(); };
    return host;
}

void TWorkstationLink::Post(std::function<void()> request)
{
    // The queued call defers request until control returns to the event loop of FMainThread's
    // thread. If the link is destroyed first, the request never runs.
    QMetaObject::invokeMethod(FMainThread.get(), std::move(request), Qt::QueuedConnection);
}

void TWorkstationLink::OnStatus(link::TTCPclient& sender, link::TSocketReason reason, const QString& value)
{
    // The program's hook sees every report, errors included, before the loss check below.
    if (FHooks.SocketError)
        FHooks.SocketError(sender, reason, value);
    // A failed exchange reports the error before it takes the link down;
    // errors while the loss is being handled start nothing more.
    if (reason == link::TSocketReason::Error && sender.Connected() && !FLost.exchange(true))
        QMetaObject::invokeMethod(FMainThread.get(), [this] { ReportLoss(); }, Qt::QueuedConnection);
}

void TWorkstationLink::ReportLoss()
{
    // Reached only through the call OnStatus queues. The two hooks run in this order, once per
    // loss, until Reconnected clears FLost.
    if (FHooks.LinkLost)
        FHooks.LinkLost();
    if (FHooks.ShowLostDialog)
        FHooks.ShowLostDialog();
}

void TWorkstationLink::OnMessage(link::TTCPclient& sender, const QString& header,
                                 const link::TArrayOfVariant& params)
{
    // Each push is logged as its header and parameter count, before the program's hook sees it.
    Log(header + QLatin1Char(' ') + QString::number(params.size()));
    if (FHooks.NewMessage)
        FHooks.NewMessage(sender, header, params);
}

void TWorkstationLink::OnBeforeTimer()
{
    // A BeforePing returning false skips both the ping and Tick for this round. With no hook set,
    // every tick pings.
    if (FHooks.BeforePing && !FHooks.BeforePing())
        return;
    FTCPClient.Ping();
    if (FHooks.Tick)
        FHooks.Tick();
}

void TWorkstationLink::Reconnected()
{
    // Clearing FLost lets OnStatus report the next error while connected as a new loss.
    FLost = false;
    if (FHooks.AfterReconnect)
        FHooks.AfterReconnect();
}

void TWorkstationLink::Log(const QString& text) const
{
    // A log option replaces the run log rather than adding to it.
    if (FOptions.log)
        FOptions.log(text);
    else
        WriteLog(text);
}

} // namespace rudivi::controls
