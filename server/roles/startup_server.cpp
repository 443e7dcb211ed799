#include "server/roles/startup_server.h"

#include "link/discovery.h"
#include "link/panels.h"
#include "runtime/hallplan.h"
#include "runtime/myinifiles.h"
#include "runtime/netutils.h"
#include "runtime/program.h"
#include "runtime/questions.h"
#include "runtime/secret_store.h"
#include "runtime/myfuncs.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_calls.h"
#include "server/roles/logon_state.h"
#include "server/store/schema_check.h"
#include "server/store/server_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <thread>

namespace rudivi::server {

namespace {

const QString kLoginMixer = QStringLiteral("Mixer");
const QString kLoginMember = QStringLiteral("Member");
const QString kLoginChairman = QStringLiteral("Chairman");
const QString kLoginClone = QStringLiteral("Clone");

// Lets the window's events run while a start-up step waits.
void WaitStep()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

void TServerOut::Attach(link::TTCPserver* server)
{
    std::lock_guard hold(FLock);
    FServer = server;
}

bool TServerOut::OutMessage(const QString& login, const QString& msg, const link::TArrayOfVariant& params)
{
    bool kept = false;
    {
        std::lock_guard hold(FLock);
        if (!FServer)
            return false;
        kept = FServer->OutMessage(login, msg, params);
    }
    if (!kept && login == kLoginClone)
        FLog.AddLog(LogWarning, QStringLiteral("Очередь дублера переполнена, потеряно сообщение ") + msg);
    return kept;
}

TServerStartup::TServerStartup(TServerLog& log, TStartupOptions options, TServerView& view)
    : FLog(log),
      FOptions(std::move(options)),
      FView(view),
      FDb(FQueue),
      FOut(log),
      FSettings(FDb, log, FOut),
      FDeputies(FDb, log, FOut, FMeeting),
      FEntrance(FDb, log, FMeeting),
      FFiles(FDb),
      FSupervisor(log, FOptions.serviceArguments, FOptions.programDir)
{
    if (FOptions.programDir.isEmpty())
        FOptions.programDir = ExecutableFolder();
    if (!FOptions.programDir.endsWith(QLatin1Char('/')))
        FOptions.programDir += QLatin1Char('/');
}

TServerStartup::~TServerStartup()
{
    StopClonePinger();
    FClosing = true;
    FOut.Attach(nullptr);
    FDiscovery.reset();
    FTcpServer.reset();
    FLog.AttachDatabase(nullptr);
}

bool TServerStartup::Fatal(const QString& logText, const QString& shownText)
{
    FLog.AddLog(LogError, logText);
    ShowMessage(shownText, TMsgKind::Error);
    return false;
}

std::optional<TRoleDecision> TServerStartup::DecideRoleStep()
{
    const QString dir = FOptions.programDir;
    const bool padmux = QFileInfo::exists(dir + QStringLiteral("Padmux"));
    if (!padmux) {
        FLog.AddLog(LogError, QStringLiteral("Не найден Padmux. Работа продолжится в усеченном режиме"));
    } else if (!QFileInfo::exists(dir + QStringLiteral("Relayon"))) {
        FLog.AddLog(LogError, QStringLiteral("Не найден Relayon. Обмен невозможен"));
        ShowMessage(QStringLiteral("Не найден Relayon\nОбмен будет невозможен"), TMsgKind::Warning);
    }
    QString reply;
    std::optional<QString> answer;
    if (link::FindServer(FOptions.discoveryPort, reply, RoleProbe(padmux), FOptions.probeWaitMs))
        answer = reply;
    TRoleDecision decision = DecideRole(padmux, answer);
    FLog.AddLog(decision.level, decision.text);
    if (decision.end) {
        ShowMessage(decision.text, TMsgKind::Warning);
        return std::nullopt;
    }
    if (answer)
        FMasterAddress = *answer;
    return decision;
}

bool TServerStartup::FormCreate()
{
    // Step 1: folders (made by the program's start routine) and the start
    // time that names the results protocol file.
    QDir().mkpath(FOptions.programDir + QStringLiteral("Data"));
    QDir().mkpath(FOptions.programDir + QStringLiteral("SQL"));
    QDir().mkpath(FOptions.programDir + QStringLiteral("Log"));
    FStartTime = QDateTime::currentDateTime();
    // Step 2.
    FLog.AddLog(LogSuccess, QStringLiteral("Начало работы"));
    // Steps 3 and 4: the role.
    const std::optional<TRoleDecision> decision = DecideRoleStep();
    if (!decision)
        return false;
    FRole = static_cast<std::uint8_t>(decision->role);
    FLog.SetMaster(decision->role == TServerRole::Master);
    FView.RoleChanged(decision->role);
    // Step 5: the settings file.
    TMyIniFile ini(FOptions.programDir + QStringLiteral("Server.cfg"));
    TSecretStore secrets;
    QString problems;
    const TServerSettings settings = ReadServerSettings(ini, secrets, &problems);
    if (!problems.isEmpty())
        FLog.AddLog(LogWarning, problems);
    FCloneKey = ReadLoginKey(ini, secrets, QStringLiteral("CloneKey"), FLog);
    FWorkstationKey = ReadLoginKey(ini, secrets, QStringLiteral("WorkstationKey"), FLog);
    FReread = settings.reread != 0;
    FMaxFrame = std::int64_t(settings.maxFrameMB) * 1024 * 1024;
    FConnection = settings.connection;
    FLog.AddLog(LogSuccess, QStringLiteral("Считана конфигурация"));
    // Step 6: the clock, from the NTP server of the settings when one is
    // named; asked in the background, so the start never waits for it.
    const QString ntp = ini.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), QString());
    if (!ntp.isEmpty()) {
        FTimeRequest.Start(ntp, {}, [this, ntp](bool received, const QString&) {
            if (received)
                FLog.AddLog(LogSuccess, QStringLiteral("Время получено от ") + ntp);
            else
                FLog.AddLog(LogWarning, QStringLiteral("Время не получено от ") + ntp);
        });
    }
    // Step 7: the database (every role, each to its own).
    try {
        FDb.Open(settings.connection);
    } catch (const std::exception&) {
        return NoDatabase();
    }
    // Every statement of the rest of the start fails into the end of the
    // start with the database's reason.
    try {
        return StartOnDatabase();
    } catch (const TDbClosed&) {
        return NoDatabase();
    } catch (const TDbError& e) {
        return NotReady(QString::fromUtf8(e.what()));
    }
}

bool TServerStartup::NoDatabase()
{
    return Fatal(QStringLiteral("Нет связи с сервером PostgreSQL"),
                 QStringLiteral("Нет связи с сервером PostgreSQL\nРабота будет прервана"));
}

bool TServerStartup::NotReady(const QString& problem)
{
    return Fatal(QStringLiteral("База данных не готова к работе сервера: ") + problem,
                 NotReadyMessage(problem, FConnection.database));
}

bool TServerStartup::StartOnDatabase()
{
    // A database without what the statements name ends the start before
    // anything is read or written, and before the log writes rows to it.
    const QStringList missing = MissingSchemaObjects(FDb);
    if (!missing.isEmpty())
        return NotReady(MissingText(missing));
    // Attached first: the line is the connection's first row of vote.system_log.
    FLog.AttachDatabase(&FDb);
    FLog.AddLog(LogSuccess, QStringLiteral("Есть связь с сервером PostgreSQL"));
    // Step 8: the deputy list and the configuration row.
    FDeputies.Reopen(true);
    FConfiguration = LoadConfiguration(FDb, FView.WindowBounds());
    FSettings.Load(FConfiguration);
    // The entrance list as it was kept: the Chairman, the Mixer and the
    // results have it before Member sends it again.
    const QByteArray entrance =
        PackInts(QList<std::int32_t>(FConfiguration.entrance.begin(), FConfiguration.entrance.end()));
    FMeeting.With([&](MeetingState& s) { s.Entrance = entrance; });
    if (!entrance.isEmpty())
        FView.PanelChanged(kPanelEntrance, EntrancePanelText(static_cast<int>(entrance.size() / 4)));
    FDeputies.SetOnEntrance([this] { FEntrance.Keep(); });
    FSupervisor.SetHungDelay(FConfiguration.hungDelay);
    // Step 9: the hall plan.
    if (!LoadHall())
        return false;
    // Step 11: the message server.
    if (!StartTcpServer())
        return false;
    // Steps 12 to 15, each for its roles.
    InitMasterClone();
    InitMaster();
    if (!InitClone())
        return false;
    InitMini();
    // Step 16.
    FDeputies.Reopen(true);
    FStartupComplete = true;
    FSettings.SetStartupComplete(true);
    return true;
}

bool TServerStartup::LoadHall()
{
    FHall = FFiles.LoadHallFromDB();
    if (!FHall)
        return Fatal(QStringLiteral("План не найден"), QStringLiteral("План не найден\nРабота будет прервана"));
    // The plan text fills the seat table; every seat starts with colour 0.
    // A plan that does not read leaves the table empty: the Server runs on.
    THallPlan plan;
    const QString problem = plan.LoadHallText(FHall->plan);
    if (!problem.isEmpty())
        FLog.AddLog(LogError, QStringLiteral("План не прочитан: ") + problem);
    std::vector<MeetingSeat> seats(static_cast<size_t>(plan.SeatCount));
    for (int i = 0; i < plan.SeatCount; ++i) {
        const TZone& zone = plan.Seats[static_cast<size_t>(i)];
        seats[static_cast<size_t>(i)].IP = zone.IP;
        seats[static_cast<size_t>(i)].Rem = zone.Rem;
        seats[static_cast<size_t>(i)].Mic = zone.Mic;
    }
    FMeeting.With([&](MeetingState& s) { s.Seats = std::move(seats); });
    return true;
}

bool TServerStartup::StartTcpServer()
{
    FTcpServer = std::make_unique<link::TTCPserver>(
        FOptions.messagePort, [this](link::TSocketReason reason, const QString& value) { ServerStatus(reason, value); });
    FTcpServer->SetQueueLimit(kLoginClone, kCloneQueueLimit);
    FTcpServer->SetMaxFrame(FMaxFrame);
    // A connection the link ends (a frame past its bound, a malformed one) is logged.
    FTcpServer->SetOnReport([this](const QString& text) { FLog.AddLog(LogWarning, QStringLiteral("Связь: ") + text); });
    FTcpServer->SetOnLoginCheck(
        [this](const QString& login, const link::TArrayOfVariant& params) { return LoginAllowed(login, params); });
    FTcpServer->SetOnLogon([this](const QString& login, const QString& ip) { ClientLogon(login, ip); });
    FTcpServer->SetOnLogoff([this](const QString& login, const QString& ip) { ClientLogoff(login, ip); });
    const auto start = std::chrono::steady_clock::now();
    while (!FTcpServer->Active()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(FOptions.portWaitMs - 1))
            break;
        WaitStep();
    }
    if (!FTcpServer->Active()) {
        FTcpServer.reset();
        const QString text = QStringLiteral("Порт TCP занят. Загрузка сервера не возможна");
        return Fatal(text, text);
    }
    FOut.Attach(FTcpServer.get());
    if (FOnMessageServer)
        FOnMessageServer();
    return true;
}

void TServerStartup::InitMasterClone()
{
    if (Role() == TServerRole::Reduced)
        return;
    FDeputies.LoadBlankCards();
    FDeputies.LoadTmpCards();
}

void TServerStartup::InitMaster()
{
    if (Role() != TServerRole::Master)
        return;
    FSupervisor.StartPadmux();
    FPanels = std::make_unique<link::TSharedMemory>(link::PanelsBlockName, link::PanelsBlockSize);
    // A block Padmux has not written yet (it has just been started, or could
    // not be) gets its initial values with a heartbeat of 0, so that its
    // locks read as free and no reading waits on them; Padmux writes them
    // again when it starts.
    auto* panels = static_cast<link::TPanelsBlock*>(FPanels->Memory());
    if (link::PanelsBlockUnwritten(*panels))
        link::InitPanelsBlock(*panels, 0.0);
    FSupervisor.StartRelayon();
    FExchange = std::make_unique<link::TSharedMemory>(link::ExchangeBlockName, link::ExchangeBlockSize);
    FSupervisor.SetBlocks(static_cast<link::TPanelsBlock*>(FPanels->Memory()),
                          static_cast<link::TExchangeHeader*>(FExchange->Memory()));
    if (FOnMasterStart)
        FOnMasterStart();
    FDiscovery = std::make_unique<TDiscoveryAnswer>([this] { return Role() == TServerRole::Reduced; },
                                                    FOptions.discoveryPort);
    // The consoles through vote mode back to work mode. A workstation may
    // start a registration or vote meanwhile (it finds the Server by now):
    // its vote mode is left as it is, or the consoles would take no key.
    ConsoleControl consoles(static_cast<link::TPanelsBlock*>(FPanels->Memory()));
    const auto unlessModeRuns = [&](link::TCommand mode) {
        FMeeting.With([&](MeetingState& s) {
            if (!s.Mode.RegistrationOrVote())
                consoles.PanelsSetMode(mode);
        });
    };
    unlessModeRuns(link::cmdVoteMode);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    unlessModeRuns(link::cmdWorkMode);
}

bool TServerStartup::InitClone()
{
    if (Role() != TServerRole::Clone)
        return true;
    FReceiver = std::make_unique<TReplicationReceiver>(FDb, FLog, FSettings, FMeeting, FDeputies, FFiles);
    FReceiver->SetOnBye([this] { FView.CloseRequested(); });
    FReceiver->SetOnPanel([this](int index, const QString& text) { FView.PanelChanged(index, text); });
    FReceiver->SetOnEntrance([this] { FEntrance.Keep(); });
    FCloneLink = std::make_unique<link::TTCPclient>(FMasterAddress, FOptions.messagePort);
    if (FCloneKey.known)
        FCloneLink->SetLoginValues({link::TVariant::Text(FCloneKey.key)});
    FCloneLink->SetOnMessage([this](link::TTCPclient&, const QString& verb, const link::TArrayOfVariant& values) {
        FReceiver->NewMessage(verb, values);
    });
    FCloneLink->SetOnStatus([this](link::TTCPclient&, link::TSocketReason reason, const QString& value) {
        SocketError(reason, value);
    });
    if (!FCloneLink->Connect(kLoginClone)) {
        const QString text = QStringLiteral("Загрузка модуля невозможна: ") + FCloneLink->LastErrorDesc();
        FLog.AddLog(LogError, text);
        ShowMessage(text, TMsgKind::Error);
        FCloneLink.reset();
        return false;
    }
    FCloneLinkUp = true;
    FLog.AddLog(LogNotice, QStringLiteral("Связь с основным сервером установлена"));
    StartClonePinger();
    return true;
}

void TServerStartup::StartClonePinger()
{
    FPingerStop = false;
    FPingerEnded = false;
    FClonePinger = std::thread([this] { ClonePinger(); });
}

void TServerStartup::ClonePinger()
{
    // The link pings at most once per its ping interval; this only wakes it.
    constexpr auto kStep = std::chrono::milliseconds(100);
    std::unique_lock<std::mutex> hold(FPingerLock);
    while (!FPingerStop && !FTakenOver) {
        FPingerWake.wait_for(hold, kStep, [this] { return FPingerStop.load(); });
        if (FPingerStop)
            break;
        hold.unlock();
        FCloneLink->Ping(); // a lost master is taken over in here (SocketError)
        hold.lock();
    }
    FPingerEnded = true;
}

void TServerStartup::StopClonePinger()
{
    if (!FClonePinger.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(FPingerLock);
        FPingerStop = true;
    }
    FPingerWake.notify_all();
    // A ping waiting for a master that does not answer ends at once.
    if (FCloneLink && !FTakenOver)
        FCloneLink->Disconnect();
    FClonePinger.join();
}

TServerStartup::TLoginKey TServerStartup::ReadLoginKey(TMyIniFile& ini, TSecretStore& secrets, const QString& name,
                                                      TServerLog& log)
{
    TLoginKey key;
    const QString stored = ini.ReadString(QStringLiteral("Main"), name, QString());
    key.set = !stored.isEmpty();
    if (!key.set)
        return key;
    if (!TSecretStore::IsProtected(stored))
        log.AddLog(LogWarning, QStringLiteral("[Main] ") + name + QStringLiteral(" хранится открыто"));
    const std::optional<QString> revealed = secrets.Reveal(stored);
    key.known = revealed.has_value();
    key.key = revealed.value_or(QString());
    if (!key.known)
        log.AddLog(LogWarning, QStringLiteral("[Main] ") + name + QStringLiteral(": ") + secrets.LastError());
    return key;
}

bool TServerStartup::TLoginKey::CarriedBy(const link::TArrayOfVariant& params) const
{
    if (!known || params.size() < 2 || !params[1].IsText())
        return false;
    const QByteArray given = params[1].AsText().toUtf8(), own = key.toUtf8();
    unsigned char diff = given.size() == own.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(given.size(), own.size()); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ own[i]);
    return diff == 0;
}

// The clone receives every deputy's data and may take the master's role: it
// is taken only with the key both Servers hold. Other logins need a key only
// when one is set.
// The refused peer is told why, as the log says it (never a key).
link::TLoginAnswer TServerStartup::LoginAllowed(const QString& login, const link::TArrayOfVariant& params)
{
    if (login == kLoginClone) {
        if (!FCloneKey.set) {
            FLog.AddLog(LogWarning, QStringLiteral("Отказано в подключении дублера: ключ не задан. "
                                                   "Задайте один ключ [Main] CloneKey в Server.cfg обоих серверов"));
            return link::TLoginAnswer::Refused(
                QStringLiteral("на основном сервере не задан ключ дублера [Main] CloneKey"));
        }
        if (!FCloneKey.CarriedBy(params)) {
            FLog.AddLog(LogWarning, QStringLiteral("Отказано в подключении дублера: неверный ключ"));
            return link::TLoginAnswer::Refused(QStringLiteral("неверный ключ дублера [Main] CloneKey"));
        }
        return true;
    }
    if (FWorkstationKey.set && !FWorkstationKey.CarriedBy(params)) {
        FLog.AddLog(LogWarning, QStringLiteral("Отказано в подключении модуля ") + login +
                                    QStringLiteral(": неверный ключ"));
        return link::TLoginAnswer::Refused(QStringLiteral("неверный ключ модуля [Main] WorkstationKey"));
    }
    return true;
}

void TServerStartup::SocketError(link::TSocketReason reason, const QString& value)
{
    // A link the clone itself ends (its close) is no lost master.
    if (reason != link::TSocketReason::Error || FPingerStop || !FCloneLink || !FCloneLink->Connected())
        return;
    FLog.AddLog(LogNotice, QStringLiteral("Связь с основным сервером: ") + value);
    // After "BYE" the clone closes; and one failing exchange may report
    // several errors: the takeover runs once.
    if (!FCloneLinkUp || (FReceiver && FReceiver->ByeReceived()) || FTakenOver.exchange(true))
        return;
    FLog.AddLog(LogNotice, QStringLiteral("Потерян сервер. Режим основного сервера"));
    FRole = static_cast<std::uint8_t>(TServerRole::Master);
    FLog.SetMaster(true);
    InitMaster();
    FView.RoleChanged(TServerRole::Master);
}

void TServerStartup::InitMini()
{
    if (Role() != TServerRole::Reduced)
        return;
    FDiscovery = std::make_unique<TDiscoveryAnswer>([this] { return Role() == TServerRole::Reduced; },
                                                    FOptions.discoveryPort);
}

void TServerStartup::FormShow()
{
    if (Role() != TServerRole::Master)
        return;
    const TMsgButton answer =
        MessageDlg(QStringLiteral("Рабочее заседание?"), TMsgKind::Confirmation, {TMsgButton::Yes, TMsgButton::No});
    // The answer sets the kind of meeting, whatever a workstation's "TEST"
    // made of it while the question was open.
    const bool test = answer != TMsgButton::Yes;
    if (FSettings.Test() != test)
        FSettings.TestModeClick();
    else
        FLog.AddLog(test ? LogWarning : LogSuccess,
                    test ? QStringLiteral("Тестовое заседание") : QStringLiteral("Рабочее заседание"));
}

bool TServerStartup::FormCloseQuery()
{
    if (!FTcpServer || FTcpServer->ClientCount() == 0)
        return true;
    return MessageDlg(QStringLiteral("Есть подключенные модули. Продолжить?"), TMsgKind::Confirmation,
                      {TMsgButton::Ok, TMsgButton::Cancel}) == TMsgButton::Ok;
}

void TServerStartup::Tick()
{
    switch (Role()) {
    case TServerRole::Master:
        if (FTakenOver && !FPingerEnded)
            break; // the takeover is still starting the services
        // The link to the lost master is freed by the tick after the takeover.
        if (FCloneLink && FTakenOver) {
            if (FClonePinger.joinable())
                FClonePinger.join();
            FCloneLink.reset();
        }
        FSupervisor.WatchdogStep(TSteadyClock::now(), [this] { FView.ConsolesChanged(); });
        break;
    case TServerRole::Reduced:
        if (FDiscovery && FDiscovery->TakeAnnouncedMaster()) {
            const QString text = QStringLiteral("Обнаружен основной сервер ЮКС. Рекомендуется завершить работу");
            FLog.AddLog(LogWarning, text);
            ShowMessage(text, TMsgKind::Warning);
        }
        break;
    case TServerRole::Clone:
        break; // the pinger thread pings the master
    }
}

void TServerStartup::FormDestroy()
{
    StopClonePinger();
    // Step 2: "BYE" to the clone, fetched with its next ping.
    if (!FNoBye && FTcpServer && CloneLoggedIn()) {
        FTcpServer->OutMessage(kLoginClone, QStringLiteral("BYE"), {});
        WaitForCloneToLeave();
    }
    // Step 3.
    FClosing = true;
    FDiscovery.reset();
    FOut.Attach(nullptr);
    FTcpServer.reset();
    FCloneLink.reset();
    // Step 4: the master's settings, with the window where it is now; a start
    // that did not complete has nothing of its own to write over the row.
    if (Role() == TServerRole::Master && FStartupComplete && FDb.IsOpen()) {
        try {
            SaveConfiguration(FDb, FSettings.Session(), FSettings.Continuation(), FSettings.Protocol(),
                              FView.WindowBounds());
        } catch (const std::exception& e) {
            FLog.AddLog(LogError, QStringLiteral("Настройки не сохранены: ") + QString::fromLocal8Bit(e.what()));
        }
    }
    // Step 5.
    FLog.AttachDatabase(nullptr);
    FDb.Close();
    FHall.reset();
    // Step 6: the services and their blocks.
    FSupervisor.SetBlocks(nullptr, nullptr);
    if (FPanels || FExchange) {
        FSupervisor.Padmux().Close(FSupervisor.HungDelay());
        FPanels.reset();
        FSupervisor.Relayon().Close(FSupervisor.HungDelay());
        FExchange.reset();
    }
}

bool TServerStartup::CloneLoggedIn() const
{
    return FTcpServer->Clients().contains(kLoginClone + QLatin1Char(' '));
}

// Closing the listener before the clone has its "BYE" would look to the clone
// like a lost master, and it would take over. A busy clone pings later than
// its second: the wait lasts until the clone has fetched the "BYE" and ended
// its connection, and gives up only when the clone does not answer at all.
void TServerStartup::WaitForCloneToLeave()
{
    using namespace std::chrono;
    constexpr auto kFetchLimit = seconds(10);
    constexpr auto kLeaveLimit = seconds(2);
    const auto start = steady_clock::now();
    std::optional<steady_clock::time_point> fetched;
    while (CloneLoggedIn()) {
        const auto now = steady_clock::now();
        if (!fetched && FTcpServer->Queued(kLoginClone) == 0)
            fetched = now;
        if (fetched ? now - *fetched > kLeaveLimit : now - start > kFetchLimit)
            break;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

void TServerStartup::ServerStatus(link::TSocketReason reason, const QString& value)
{
    switch (reason) {
    case link::TSocketReason::Bind: {
        // The address as reported, then its parts as the row's values.
        FLog.AddLog(LogNotice, QStringLiteral("Socket bind %s"), {value});
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        FLog.AddLog(LogNotice, QStringLiteral("Socket bind %s:%d"),
                    {value.left(colon), static_cast<std::int32_t>(value.mid(colon + 1).toInt())});
        break;
    }
    case link::TSocketReason::Listen:
        FLog.AddLog(LogNotice, QStringLiteral("Socket listen"));
        break;
    case link::TSocketReason::Accept:
        FLog.AddLog(LogNotice, QStringLiteral("Socket accept %s"), {value});
        break;
    case link::TSocketReason::Wait:
        FLog.AddLog(LogNotice, QStringLiteral("Socket wait"));
        break;
    case link::TSocketReason::Error:
        FLog.AddLog(LogError, QStringLiteral("Socket error %s"), {value});
        break;
    case link::TSocketReason::Connect:
        break;
    }
}

void TServerStartup::ClientLogon(const QString& login, const QString& ip)
{
    FLog.AddLog(LogNotice, QStringLiteral("Login ") + login + QLatin1Char('/') + ip);
    RefreshClients();
    // The connection counts as logged in already: what it is told now and
    // every change after it reach it.
    // A reduced Server serves the workstations as a master does; a clone is
    // found by none of them.
    if (Role() != TServerRole::Clone)
        QueueLogonState(login, FMeeting, FSettings, FConfiguration.printRequest, FOut);
}

void TServerStartup::ClientLogoff(const QString& login, const QString& ip)
{
    FLog.AddLog(LogNotice, QStringLiteral("Disconnect ") + login + QLatin1Char('/') + ip);
    if (FClosing)
        return; // the TCP server is being freed: no pushes, no list to refresh
    RefreshClients();
    if (login == kLoginMixer)
        FOut.OutMessage(kLoginMixer, QStringLiteral("SETFIRST"), {});
    else if (login == kLoginMember)
        FOut.OutMessage(kLoginChairman, QStringLiteral("ENTRANCE"), {link::TVariant::Byte(0)});
}

void TServerStartup::RefreshClients()
{
    if (link::TTCPserver* server = FTcpServer.get())
        FView.ClientsChanged(server->Clients(), server->ClientCount());
}

} // namespace rudivi::server
