// The memory of big frames, with the real Server: six frames of a logged-in
// workstation, each on a connection of its own, and the Server's resident
// memory (from /proc) comes back to where it began once they are gone; a
// frame past the bound of [Main] MaxFrameMB ends its connection, is logged,
// and the Server goes on.
#include "link/discovery.h"
#include "link/tests/link_peer.h"
#include "server/roles/startup_server.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/serverfixture/server_probes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

namespace rudivi::server {
namespace {

using link::testing::RawPeer;
using testing::TServerFolder;
using testing::TServerRun;

// Resident memory of a process in kB (VmRSS), 0 when it cannot be read.
qint64 ResidentKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

bool LogsInAsMixer(RawPeer& peer)
{
    const auto reply = peer.Ask(QStringLiteral("LOGIN"), {link::TVariant::Text(QStringLiteral("Mixer"))});
    return reply && reply->header == QStringLiteral("OK");
}

// The allocator the Server runs with decides what this measures: the
// Release build's (glibc) keeps freed memory in its heaps unless the Server
// gives it back, while the Debug build's sanitizer allocator hands large
// blocks back by itself once its quarantine lets them go. So the Release
// Server is run when its tree is there (the test command builds it first);
// otherwise the Debug one, without the quarantine.
QString ReleaseServer()
{
    const QByteArray dir = qgetenv("RUDIVI_RELEASE_BUILD_DIR");
    const QString tree = dir.isEmpty() ? testing::SourceFolder() + QStringLiteral("build-release") : QString::fromLocal8Bit(dir);
    const QString server = tree + QStringLiteral("/bin/Server");
    return QFile::exists(server) ? server : QString();
}

class TNoQuarantine {
public:
    TNoQuarantine() : FOld(qgetenv("ASAN_OPTIONS"))
    {
        QByteArray options = FOld;
        if (!options.isEmpty())
            options += ':';
        qputenv("ASAN_OPTIONS", options + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    }
    ~TNoQuarantine() { qputenv("ASAN_OPTIONS", FOld); }

private:
    QByteArray FOld;
};

// One big frame: a verb the catalogue does not know, which the Server logs
// and leaves unanswered, so that nothing but the frame itself takes memory
// (a stored file would also grow the database connection's buffers, which
// the client library keeps); then a known verb, whose answer says the frame
// has been handled.
bool SendsBigFrame(RawPeer& peer, const QByteArray& bytes)
{
    peer.Send(QStringLiteral("BIGFRAME"), {link::TVariant::Bytes(bytes)});
    const auto reply = peer.Ask(QStringLiteral("SESSION"));
    return reply && reply->header == QStringLiteral("OK");
}

TEST(FrameMemory, BigFramesGiveTheirMemoryBackAndAFramePastTheBoundEndsItsConnection)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "frame_memory", false);
    const QString release = ReleaseServer();
    if (!release.isEmpty()) {
        QFile::remove(folder.Path() + QStringLiteral("Server"));
        ASSERT_TRUE(QFile::copy(release, folder.Path() + QStringLiteral("Server")));
    }
    std::printf("frame memory: the %s Server\n", release.isEmpty() ? "Debug" : "Release");
    std::unique_ptr<TServerRun> server;
    {
        TNoQuarantine noQuarantine;
        server = std::make_unique<TServerRun>(folder);
    }
    ASSERT_TRUE(testing::ServerAnswersDiscovery()) << server->Output().toStdString();
    {
        RawPeer warm(kMessagePort);
        ASSERT_TRUE(LogsInAsMixer(warm)) << server->Output().toStdString();
        ASSERT_TRUE(SendsBigFrame(warm, RandomBytes(4096))) << server->Output().toStdString();
        warm.Send(QStringLiteral("BYE"));
    }
    ASSERT_TRUE(server->WaitForLine(QStringLiteral("Disconnect Mixer")));
    QThread::msleep(500);
    const qint64 began = ResidentKb(server->Pid());
    ASSERT_GT(began, 0);

    // Six frames of 12 MB, under the bound of 16 MB, each on a connection of its own.
    const QByteArray photo = RandomBytes(12 * 1024 * 1024);
    qint64 peak = 0;
    for (int i = 0; i < 6; ++i) {
        RawPeer mixer(kMessagePort);
        ASSERT_TRUE(LogsInAsMixer(mixer));
        ASSERT_TRUE(SendsBigFrame(mixer, photo)) << i << server->Output().toStdString();
        peak = std::max(peak, ResidentKb(server->Pid()));
        mixer.Send(QStringLiteral("BYE"));
    }
    QElapsedTimer gone;
    gone.start();
    while (server->CountLines(QStringLiteral("Disconnect Mixer")) < 7 && gone.elapsed() < testing::kPatienceMs)
        server->WaitForLine(QStringLiteral("(a line that never comes)"), 100); // reads the lines that came
    ASSERT_EQ(server->CountLines(QStringLiteral("Disconnect Mixer")), 7) << server->Output().toStdString();
    QThread::msleep(500);
    const qint64 after = ResidentKb(server->Pid());
    std::printf("frame memory: began %lld kB, peak %lld kB, after %lld kB\n", static_cast<long long>(began),
                static_cast<long long>(peak), static_cast<long long>(after));
    RecordProperty("began_kb", static_cast<int>(began));
    RecordProperty("after_kb", static_cast<int>(after));
    EXPECT_LE(after, began + began / 5) << "began " << began << " kB, after " << after << " kB";

    // A frame of 20 MB from a logged-in workstation: its connection ends at
    // its length, before its bytes are taken, and the Server says so.
    {
        RawPeer mixer(kMessagePort);
        ASSERT_TRUE(LogsInAsMixer(mixer));
        const QByteArray frame = link::FramedMessage(
            QStringLiteral("SAVEFILE"),
            {link::TVariant::Text(QStringLiteral("huge.bin")), link::TVariant::Bytes(RandomBytes(20 * 1024 * 1024))});
        mixer.Write(frame.first(64 * 1024));
        EXPECT_TRUE(mixer.WaitClosed());
    }
    EXPECT_TRUE(server->WaitForLine(QStringLiteral("вне 4..16777216: связь разорвана")))
        << server->Output().toStdString();
    RawPeer again(kMessagePort);
    EXPECT_TRUE(LogsInAsMixer(again)) << "the Server goes on";
}

} // namespace
} // namespace rudivi::server
