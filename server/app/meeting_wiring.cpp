#include "server/app/meeting_wiring.h"

#include "runtime/hallplan.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/vocabulary.h"
#include "runtime/wake_deferral.h"
#include "server/roles/service_probe.h"
#include "server/roles/startup_server.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <thread>

namespace rudivi::server {

namespace {

constexpr int kTickIntervalMs = VerbDispatcher::kTickIntervalMs;

} // namespace

TMeetingWiring::TMeetingWiring(TServerStartup& startup, TServerLog& log)
    : FStartup(startup),
      FLog(log),
      FMeetingLog(log),
      FRecords(startup.Database(), log, startup.Settings(), startup.Out()),
      FMeetingRecords(FRecords, startup.Settings()),
      FPushes(startup.Out()),
      FConsoles(startup.PanelsBlock()),
      FProtocol(startup.Options().programDir + QStringLiteral("Log"), startup.StartTime()),
      FDispatcher({startup.Meeting(), FConsoles, startup.Out(), FMeetingLog, FMeetingRecords, *this, *this, *this,
                   *this}),
      FTick(startup.Meeting(), FConsoles,
            TickCalls{FMeetingLog, FPushes, FPushes, FMeetingRecords, *this, *this, FProtocol}),
      FVoteTime(startup.Configuration().voteInterval)
{
    if (const auto& hall = startup.Hall()) {
        FPlanText = hall->plan;
        FPlanPicture = hall->image;
    }
}

TMeetingWiring::~TMeetingWiring()
{
    FTimer.SetEnabled(false);
    if (auto* server = FStartup.TcpServer())
        server->SetOnMessage({});
    // A connection thread may have taken the hook just before: wait for it.
    std::unique_lock<std::mutex> hold(FCallsLock);
    FClosing = true;
    FCallsDone.wait(hold, [this] { return FInFlight.load() == 0; });
}

void TMeetingWiring::Attach()
{
    if (FAttached)
        return;
    FAttached = true;
    FillSeats();
    FStartup.TcpServer()->SetOnMessage([this](link::TClientSocket& socket, const QString& login, const QString& verb,
                                              const link::TArrayOfVariant& params) {
        // Counted without a lock (every verb of every connection passes
        // here); the lock is taken only while the wiring closes. Counted down
        // however the verb ends (a database error raises and ends the
        // sender's connection).
        struct Done {
            TMeetingWiring& w;
            ~Done()
            {
                if (w.FInFlight.fetch_sub(1) == 1 && w.FClosing.load()) {
                    std::lock_guard<std::mutex> hold(w.FCallsLock);
                    w.FCallsDone.notify_all();
                }
            }
        };
        FInFlight.fetch_add(1);
        const Done done{*this};
        if (FClosing.load())
            return;
        // The log's wake-ups of its writers wait until the answer is sent.
        const TWakeDeferral deferWakes;
        const QString ip = socket.PeerIP();
        FDispatcher.ReceiveData(VerbRequest{login, ip, verb, params},
                                [this, &socket](const QString& answer, const link::TArrayOfVariant& values) {
                                    FStartup.TcpServer()->Send(socket, answer, values);
                                });
    });
    FTimer.SetInterval(kTickIntervalMs);
    FTimer.SetOnTimer([this](THiResTimer*) { Tick(); });
    FTimer.SetOnError([this](THiResTimer*, const QString& msg) { FLog.AddLog(LogError, msg); });
    FTimer.SetEnabled(true);
}

void TMeetingWiring::Start()
{
    if (FRunning)
        return;
    Attach();
    // The verbs use the consoles under the meeting lock: the block is set under it.
    FStartup.Meeting().With([this](MeetingState&) { FConsoles.SetBlock(FStartup.PanelsBlock()); });
    LoadPlan();
    FillSeats();
    FServiceProbe = std::make_unique<TServiceProbe>(QStringLiteral("Padmux"));
    FServiceWatch = std::make_unique<ConsoleServiceWatch>(FConsoles, *FServiceProbe);
    FTick.SetServiceWatch(FServiceWatch.get(),
                          std::chrono::seconds(std::max(0, FStartup.Configuration().resultWait)));
    FRunning = true;
}

void TMeetingWiring::LoadPlan()
{
    // The stored plan: a clone that takes over has stored every change the
    // master made to it since the start.
    const std::optional<THallRow> hall = FStartup.Files().LoadHallFromDB();
    if (!hall)
        return;
    std::lock_guard<std::mutex> plan(FPlanLock);
    FPlanText = hall->plan;
    FPlanPicture = hall->image;
}

void TMeetingWiring::FillSeats()
{
    THallPlan hall;
    QString problem;
    {
        std::lock_guard<std::mutex> plan(FPlanLock);
        problem = hall.LoadHallText(FPlanText);
    }
    // A plan that does not read leaves the seats as they are (none at the
    // start, whose own reading logged it too); the meeting runs on.
    if (!problem.isEmpty()) {
        FLog.AddLog(LogError, QStringLiteral("План не прочитан: ") + problem);
        return;
    }
    std::vector<MeetingSeat> seats;
    for (int i = 0; i < hall.SeatCount; ++i) {
        const TZone& zone = hall.Seats[size_t(i)];
        MeetingSeat seat;
        seat.IP = zone.IP;
        seat.PlanName = zone.Rem;
        seat.Rem = zone.Rem;
        seat.Mic = zone.Mic;
        seats.push_back(seat);
    }
    FStartup.Meeting().With([&](MeetingState& state) { state.Seats = std::move(seats); });
}

// The clock in every role; the mode work and the kept rows only on a master
// that runs the meeting.
void TMeetingWiring::Tick()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!FRunning) {
        FTick.ShowClock(now);
        return;
    }
    FTick.Step(now, static_cast<std::int32_t>(TickCount()));
    FRecords.RetryPending();
}

// VerbSettings

std::int32_t TMeetingWiring::Session() const { return FStartup.Settings().Session(); }
bool TMeetingWiring::Extraordinary() const { return FStartup.Settings().Extraordinary(); }
bool TMeetingWiring::Continuation() const { return FStartup.Settings().Continuation(); }
bool TMeetingWiring::Test() const { return FStartup.Settings().Test(); }
std::int32_t TMeetingWiring::Protocol() const { return FStartup.Settings().Protocol(); }
std::int32_t TMeetingWiring::Garnitura() const { return FStartup.Settings().Garnitura(); }
std::int32_t TMeetingWiring::VoteTime() const { return FVoteTime; }
bool TMeetingWiring::Reread() const { return FStartup.Reread(); }
bool TMeetingWiring::PrintRequest() const { return FStartup.Configuration().printRequest; }

void TMeetingWiring::SetTest(bool test)
{
    if (FStartup.Settings().Test() != test)
        FStartup.Settings().TestModeClick();
}

// VerbStores

QByteArray TMeetingWiring::LoadFile(const QString& name) { return FStartup.Files().LoadFromDB(name); }
void TMeetingWiring::SaveFile(const QString& name, const QByteArray& content) { FStartup.Files().SaveToDB(name, content); }
void TMeetingWiring::DeleteFile(const QString& name) { FStartup.Files().DeleteFromDB(name); }

QString TMeetingWiring::FileList(const QString& mask, const QString& order)
{
    return FStartup.Files().FileListDB(mask, order);
}

std::optional<QByteArray> TMeetingWiring::Photo(std::int32_t card, bool big)
{
    const auto deputy = FStartup.DeputyStore().FindByCard(card);
    if (!deputy)
        return std::nullopt;
    if (big)
        return deputy->bigphoto;
    return deputy->photo;
}

std::optional<std::pair<QString, QString>> TMeetingWiring::Tablets()
{
    const TDbResult result = FStartup.Database().Exec(QStringLiteral("select * from files.tablets order by number"));
    if (result.rows.empty())
        return std::nullopt;
    QString numbers, cards;
    for (const TDbRow& row : result.rows) {
        numbers += row.Text("number") + QStringLiteral("\r\n");
        cards += CardToStr(row.Int("card")) + QStringLiteral("\r\n");
    }
    return std::make_pair(numbers, cards);
}

QByteArray TMeetingWiring::PlanPicture()
{
    std::lock_guard<std::mutex> hold(FPlanLock);
    return FPlanPicture;
}

QString TMeetingWiring::PlanText()
{
    std::lock_guard<std::mutex> hold(FPlanLock);
    return FPlanText;
}

void TMeetingWiring::SavePlan(const QString& text)
{
    // The plan held changes only once it is stored.
    std::lock_guard<std::mutex> hold(FPlanLock);
    FStartup.Files().SavePlanToDB(HallPlanLines(text));
    FPlanText = text;
}

void TMeetingWiring::SavePlace(int seat, int mic, const QString& address, const QString& name)
{
    // The plan changes only once it is stored; the seat table follows in
    // the dispatcher.
    std::lock_guard<std::mutex> hold(FPlanLock);
    const QString text = PlanWithPlace(FPlanText, seat, mic, address, name);
    FStartup.Files().SavePlanToDB(HallPlanLines(text));
    FPlanText = text;
}

void TMeetingWiring::KeepEntrance() { FStartup.Entrance().Keep(); }

// VerbLink

bool TMeetingWiring::IsFirst(const QString& login, const QString& ip)
{
    return FStartup.TcpServer()->IsFirst(login, ip);
}

void TMeetingWiring::RestartTick()
{
    FTimer.SetEnabled(false);
    FTimer.SetEnabled(true);
}

void TMeetingWiring::Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TMeetingWiring::SetOnPanel(std::function<void(int, const QString&)> panel)
{
    std::lock_guard<std::mutex> hold(FPanelsLock);
    FOnPanel = std::move(panel);
}

void TMeetingWiring::SetPanel(int index, const QString& text)
{
    std::lock_guard<std::mutex> hold(FPanelsLock);
    if (FOnPanel)
        FOnPanel(index, text);
}

ResultSettings TMeetingWiring::Current() const
{
    const TMeetingSettings& s = FStartup.Settings();
    return ResultSettings{s.Session(), s.Protocol(), s.Test(), s.ShowNotVoted()};
}

} // namespace rudivi::server
