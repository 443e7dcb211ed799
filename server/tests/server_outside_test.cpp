// The real Server tried from outside, as a workstation or a hostile peer
// meets it: frames built to cost memory, a flood of unfinished frames beside
// a workstation that pings, hostile frames and the Russian lines they leave
// in the run log, a "RUN" while the consoles' header lock is held, and a
// courier call from a seat that "SAVEPLACE" changed.
#include "link/panels.h"
#include "link/shared_memory.h"
#include "link/tests/link_peer.h"
#include "server/roles/startup_server.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

namespace rudivi::server {
namespace {

using link::TVariant;
using link::testing::RawPeer;
using testing::TServerFolder;
using testing::TServerRun;

// A value of /proc/PID/status in kB ("VmRSS", "VmHWM").
long StatusKb(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

// The largest resident size of the process while `work` runs, sampled every
// 20 ms, less the size when it began; in MB.
long PeakGrowthMb(pid_t pid, const std::function<void()>& work)
{
    const long start = StatusKb(pid, "VmRSS");
    std::atomic<long> peak{start};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), StatusKb(pid, "VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    work();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    done = true;
    sampler.join();
    return (peak - start) / 1024;
}

// A frame of `count` Null values under the verb, 2 bytes each on the wire.
QByteArray NullsFrame(const QString& verb, std::int32_t count)
{
    QByteArray packed;
    const auto int32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            packed.append(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff));
    };
    int32(static_cast<std::int32_t>(verb.size()));
    for (const QChar c : verb) {
        packed.append(static_cast<char>(c.unicode() & 0xff));
        packed.append(static_cast<char>(c.unicode() >> 8));
    }
    int32(count);
    packed.append(QByteArray(2 * static_cast<qsizetype>(count), '\0'));
    for (qsizetype i = packed.size() - 2 * count; i < packed.size(); i += 2)
        packed[i] = '\x01';
    return link::FrameMessage(packed);
}

// Writes as much of `bytes` as the Server takes within a few seconds; a
// connection the Server ends stops the writing.
void WriteAll(int port, const QByteArray& login, const QByteArray& bytes, bool keepOpen,
              std::vector<std::unique_ptr<RawPeer>>& kept)
{
    auto peer = std::make_unique<RawPeer>(port);
    // A workstation waits for its login's answer before its next request.
    if (!login.isEmpty()) {
        peer->Write(login);
        if (!peer->Read())
            return;
    }
    const timeval patience{5, 0};
    ::setsockopt(peer->Fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(peer->Fd(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += n;
    }
    if (keepOpen)
        kept.push_back(std::move(peer));
}

class ServerOutside : public ::testing::Test {
protected:
    void Start(const char* db, bool services)
    {
        RUDIVI_REQUIRE_PG(env);
        FFolder = std::make_unique<TServerFolder>(env, db, services);
        FConnection = env.ConnectionString(db);
        FServer = std::make_unique<TServerRun>(*FFolder);
        ASSERT_TRUE(FServer->WaitForLine(services ? QStringLiteral("ответ:") : QStringLiteral("Socket listen")))
            << FServer->Output().toStdString();
    }
    void TearDown() override
    {
        if (HasFailure() && FServer)
            std::cout << FServer->Output().toStdString() << std::endl;
    }
    // A workstation logged in; the Server's port may still be opening.
    std::unique_ptr<RawPeer> LogIn(const QString& login)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            auto peer = std::make_unique<RawPeer>(kMessagePort);
            if (peer->Connected() && peer->Ask(QStringLiteral("LOGIN"), {TVariant::Text(login)}))
                return peer;
            if (waited.elapsed() > testing::kPatienceMs)
                return peer;
            QThread::msleep(100);
        }
    }
    bool AnswersSession()
    {
        auto desk = LogIn(QStringLiteral("Hall"));
        const auto reply = desk->Ask(QStringLiteral("SESSION"));
        return reply && reply->header == QLatin1String("OK");
    }

    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
    std::string FConnection;
};

TEST_F(ServerOutside, HostileFramesCostTheServerNoMoreThanTheirBounds)
{
    Start("outside_frames", false);
    const pid_t pid = FServer->Pid();
    const QByteArray login = link::FramedMessage(QStringLiteral("LOGIN"), {TVariant::Text(QStringLiteral("Hall"))});

    // Before "LOGIN" a frame may hold 64 KiB: a larger one ends the connection
    // as soon as its length has arrived.
    {
        RawPeer stranger(kMessagePort);
        ASSERT_TRUE(stranger.Connected());
        stranger.Write(NullsFrame(QStringLiteral("SESSION"), 40000));
        EXPECT_FALSE(stranger.Read().has_value());
    }

    // Two logged-in peers each send a whole frame of 30 million Null values
    // (60 MB on the wire): no frame of the catalogue holds that many values.
    const QByteArray nulls = NullsFrame(QStringLiteral("SESSION"), 30'000'000);
    std::vector<std::unique_ptr<RawPeer>> kept;
    const long whole = PeakGrowthMb(pid, [&] {
        std::thread a([&] { WriteAll(kMessagePort, login, nulls, false, kept); });
        WriteAll(kMessagePort, login, nulls, false, kept);
        a.join();
    });
    std::cout << "two whole frames of Nulls: " << whole << " MB" << std::endl;
    EXPECT_LT(whole, 512) << "the frames held and nothing per value";
    EXPECT_TRUE(AnswersSession());

    // Six peers each leave a 60 MB "SAVEFILE" frame unfinished: the bytes held
    // for all of them together are bounded, and the connection going beyond ends.
    const QByteArray file = link::FramedMessage(
        QStringLiteral("SAVEFILE"), {TVariant::Text(QStringLiteral("big.bin")), TVariant::Bytes(QByteArray(60'000'000, 'z'))});
    const QByteArray unfinished = file.left(file.size() - 1);
    const long held = PeakGrowthMb(pid, [&] {
        std::vector<std::thread> writers;
        std::vector<std::vector<std::unique_ptr<RawPeer>>> perWriter(6);
        for (int i = 0; i < 6; ++i)
            writers.emplace_back([&, i] { WriteAll(kMessagePort, login, unfinished, true, perWriter[size_t(i)]); });
        for (auto& w : writers)
            w.join();
        for (auto& v : perWriter)
            for (auto& p : v)
                kept.push_back(std::move(p));
    });
    std::cout << "six unfinished frames: " << held << " MB" << std::endl;
    EXPECT_LT(held, 400) << "128 MiB of unfinished frames at most, with the growth of their buffers";
    EXPECT_TRUE(AnswersSession());
    kept.clear();
    EXPECT_TRUE(AnswersSession());
}

// Twelve logged-in peers each leave a frame of the largest length the Server
// takes (16 MiB) unfinished after 15 MB: together far past the bound on
// unfinished frames. The bound ends flooders, never the workstation that
// pings beside them, and a new login is taken while the flooders hold their
// bytes.
TEST_F(ServerOutside, AFloodOfUnfinishedFramesEndsFloodersNotAPingingWorkstation)
{
    Start("outside_flood", false);
    auto hall = LogIn(QStringLiteral("Hall"));
    std::atomic<bool> flooding{true};
    std::atomic<int> pings{0}, unanswered{0};
    std::thread pinger([&] {
        while (flooding) {
            const auto reply = hall->Ask(QStringLiteral("PING"));
            if (!reply || reply->header != QLatin1String("OK")) {
                ++unanswered;
                return;
            }
            ++pings;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    QByteArray unfinished(4, '\0');
    qToLittleEndian<std::int32_t>(16 * 1024 * 1024, unfinished.data());
    unfinished += QByteArray(15'000'000, 'f');
    const QByteArray login = link::FramedMessage(QStringLiteral("LOGIN"), {TVariant::Text(QStringLiteral("Agenda"))});
    std::vector<std::vector<std::unique_ptr<RawPeer>>> flooders(12);
    std::vector<std::thread> writers;
    for (std::size_t i = 0; i < flooders.size(); ++i)
        writers.emplace_back([&, i] { WriteAll(kMessagePort, login, unfinished, true, flooders[i]); });
    for (auto& w : writers)
        w.join();

    // While the flooders that are left hold their frames: a new login is
    // answered, and the workstation goes on pinging.
    auto chairman = LogIn(QStringLiteral("Chairman"));
    const auto session = chairman->Ask(QStringLiteral("SESSION"));
    const int pingsBefore = pings;
    QElapsedTimer more;
    more.start();
    while (pings < pingsBefore + 5 && unanswered == 0 && more.elapsed() < testing::kPatienceMs)
        QThread::msleep(20);
    flooding = false;
    pinger.join();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->header, QStringLiteral("OK"));
    EXPECT_EQ(unanswered.load(), 0);
    EXPECT_GE(pings.load(), pingsBefore + 5);
    // The bound was reached, and only flooders were ended for it.
    EXPECT_TRUE(FServer->WaitForLine(QStringLiteral("Agenda 127.0.0.1: незаконченные кадры всех соединений заняли бы "
                                                    "больше 134217728 байт")));
    EXPECT_FALSE(FServer->HasLine(QStringLiteral("Hall 127.0.0.1: незаконченные")));
    EXPECT_FALSE(FServer->HasLine(QStringLiteral("Chairman 127.0.0.1: незаконченные")));
    flooders.clear();
    EXPECT_TRUE(AnswersSession());
}

// Hostile frames, each on a connection of its own: the lines the Server logs
// for them, read back from its run log (the output and vote.system_log), are
// Russian.
TEST_F(ServerOutside, TheRunLogLinesOfHostileFramesAreRussian)
{
    struct THostile {
        const char* name;
        const char* login; // empty: sent before any "LOGIN"
        QByteArray bytes;
        const char* line;
    };
    QByteArray tooLong(4, '\0');
    qToLittleEndian<std::int32_t>(20'000'000, tooLong.data());
    const THostile cases[] = {
        {"a length below 4 before the login", "", QByteArray::fromHex("02000000"),
         " 127.0.0.1: длина кадра 2 вне 4..65536: связь разорвана"},
        {"a frame longer than the bound", "Hall", tooLong + QByteArray(1000, 'x'),
         "Hall 127.0.0.1: длина кадра 20000000 вне 4..16777216: связь разорвана"},
        // A count of 5 parameters in a frame that holds none of them.
        {"values that do not fit the frame", "Guest", QByteArray::fromHex("0E000000 01000000 4100 05000000"),
         "Guest 127.0.0.1: сбойный кадр длиной 14 байт отброшен"},
    };
    // A master, which keeps its run log in vote.system_log as well.
    Start("outside_hostile_lines", true);
    TDbQueue queue;
    TDatabase db(queue);
    db.Open(FConnection);
    for (const THostile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = QStringLiteral("Связь: ") + QString::fromUtf8(c.line);
        std::unique_ptr<RawPeer> peer =
            *c.login ? LogIn(QString::fromLatin1(c.login)) : std::make_unique<RawPeer>(kMessagePort);
        ASSERT_TRUE(peer->Connected());
        peer->Write(c.bytes);
        EXPECT_TRUE(FServer->WaitForLine(line)) << FServer->Output().toStdString();
        QElapsedTimer waited;
        waited.start();
        bool stored = false;
        while (!stored && waited.elapsed() < testing::kPatienceMs) {
            stored = !db.Exec(QStringLiteral("select 1 from vote.system_log where description = :d"), {line}).rows.empty();
            if (!stored)
                QThread::msleep(100);
        }
        EXPECT_TRUE(stored) << line.toStdString();
    }
    db.Close();
    EXPECT_TRUE(AnswersSession());
}

TEST_F(ServerOutside, RunWhileTheHeaderLockStaysTakenIsRefused)
{
    Start("outside_header_lock", true);
    link::TSharedMemory block("VotingPanels", link::PanelsBlockSize);
    link::TPanelsHeader& header = link::PanelsView(block.Memory()).Header;
    auto operatorDesk = LogIn(QStringLiteral("Operator"));
    // The test takes the lock as Padmux would and keeps it.
    QElapsedTimer waited;
    waited.start();
    while (__atomic_exchange_n(&header.Lock, std::uint8_t(0), __ATOMIC_ACQ_REL) != 1) {
        ASSERT_LT(waited.elapsed(), testing::kPatienceMs) << "the lock was never free";
        QThread::msleep(1);
    }
    const auto run = operatorDesk->Ask(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(10),
                                                               TVariant::Boolean(false)});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->header, QStringLiteral("NO"));
    EXPECT_TRUE(FServer->WaitForLine(QStringLiteral("Пульты не переведены в режим голосования. Режим не запущен")));
    EXPECT_FALSE(FServer->HasLine(QStringLiteral("Запуск режима")));
    __atomic_store_n(&header.Lock, std::uint8_t(1), __ATOMIC_RELEASE);
    // Freed, the same "RUN" starts the vote.
    const auto again = operatorDesk->Ask(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(10),
                                                                 TVariant::Boolean(false)});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->header, QStringLiteral("OK"));
    EXPECT_TRUE(FServer->WaitForLine(QStringLiteral("Запуск режима")));
}

TEST_F(ServerOutside, ACourierCallAfterSavePlaceTakesTheSeatAsItStandsNow)
{
    Start("outside_saveplace", true);
    auto mixer = LogIn(QStringLiteral("Mixer"));
    // Seats 3 and 4 swap their consoles, and seat 3 gets a new name.
    for (const auto& [seat, address, name] :
         {std::tuple{3, "10.77.0.104", "Новое место три"}, std::tuple{4, "10.77.0.103", "Новое место четыре"}}) {
        const auto reply = mixer->Ask(QStringLiteral("SAVEPLACE"),
                                      {TVariant::Integer(seat), TVariant::Integer(seat),
                                       TVariant::Text(QString::fromLatin1(address)), TVariant::Text(QString::fromUtf8(name))});
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->header, QStringLiteral("OK"));
    }
    // Console 4, now seat 3's, calls the courier.
    rudivi::testing::TConsoleSim hall;
    hall.Status(4).Lamp = link::LampGreen;
    TDbQueue queue;
    TDatabase db(queue);
    db.Open(FConnection);
    QElapsedTimer waited;
    waited.start();
    std::vector<TDbRow> rows;
    while (rows.empty() && waited.elapsed() < testing::kPatienceMs) {
        hall.Send(4);
        QThread::msleep(300);
        rows = db.Exec(QStringLiteral("select fio, place, panel from vote.conference where event = 24")).rows;
    }
    ASSERT_EQ(rows.size(), 1u) << FServer->Output().toStdString();
    EXPECT_EQ(rows[0].Text("fio"), QStringLiteral("Новое место три"));
    EXPECT_EQ(rows[0].Int("place"), 3);
    EXPECT_EQ(rows[0].Int("panel"), 4);
    db.Close();
}

// A burst of verbs whose log rows the database cannot take yet (the test
// holds the table locked) when the Server is told to end: the orderly end
// waits for them, and every row is stored.
TEST_F(ServerOutside, TheOrderlyEndStoresTheLogRowsOfABurst)
{
    Start("outside_log_end", true);
    const std::string verbRows = "select count(*) from vote.system_log where description like '%-> \"SESSION (0)%'";
    pqxx::connection holder(FConnection);
    pqxx::work locked(holder);
    locked.exec("LOCK TABLE vote.system_log IN EXCLUSIVE MODE");
    std::atomic<long> answered{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < 4; ++d)
        desks.emplace_back([&] {
            auto desk = LogIn(QStringLiteral("Hall"));
            for (int i = 0; i < 1500; ++i) {
                const auto reply = desk->Ask(QStringLiteral("SESSION"));
                if (!reply || reply->header != QLatin1String("OK"))
                    return;
                ++answered;
            }
        });
    for (auto& t : desks)
        t.join();
    EXPECT_EQ(answered.load(), 4 * 1500);
    ASSERT_TRUE(FServer->Signal(SIGTERM));
    // The end waits for the rows; the table comes free a moment later.
    QThread::msleep(1000);
    locked.commit();
    EXPECT_TRUE(FServer->WaitForEnd().has_value());
    pqxx::connection after(FConnection);
    pqxx::work read(after);
    EXPECT_EQ(read.exec1(verbRows)[0].as<long>(), answered.load()) << FServer->Output().toStdString();
}

} // namespace
} // namespace rudivi::server
