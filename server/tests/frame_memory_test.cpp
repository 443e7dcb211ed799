// The memory of big frames, with the real Server: six frames of a logged-in
// workstation, each on a connection of its own, and the Server's resident
// memory (from /proc) comes back to where it began once they are gone; a
// frame past the bound of [Main] MaxFrameMB ends its connection, is logged,
// and the Server goes on.
#include "link/tests/link_peer.h"
#include "server/roles/startup_server.h"
#include "testing/serverfixture/server_fixture.h"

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

// The Debug build's allocator keeps freed blocks in a quarantine; the test
// measures what the Server itself gives back, so the child keeps none.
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

TEST(FrameMemory, BigFramesGiveTheirMemoryBackAndAFramePastTheBoundEndsItsConnection)
{
    RUDIVI_REQUIRE_PG(env);
    TServerFolder folder(env, "frame_memory", false);
    std::unique_ptr<TServerRun> server;
    {
        TNoQuarantine noQuarantine;
        server = std::make_unique<TServerRun>(folder);
    }
    ASSERT_TRUE(server->WaitForLine(QStringLiteral("Socket listen"))) << server->Output().toStdString();
    {
        RawPeer warm(kMessagePort);
        ASSERT_TRUE(LogsInAsMixer(warm)) << server->Output().toStdString();
        const auto saved = warm.Ask(QStringLiteral("SAVEFILE"),
                                    {link::TVariant::Text(QStringLiteral("warm.bin")), link::TVariant::Bytes(RandomBytes(4096))});
        ASSERT_TRUE(saved && saved->header == QStringLiteral("OK")) << server->Output().toStdString();
        warm.Send(QStringLiteral("BYE"));
    }
    ASSERT_TRUE(server->WaitForLine(QStringLiteral("Disconnect Mixer")));
    QThread::msleep(500);
    const qint64 began = ResidentKb(server->Pid());
    ASSERT_GT(began, 0);

    // Six frames of 12 MB, under the bound of 16 MB: each stored, each on its own connection.
    const QByteArray photo = RandomBytes(12 * 1024 * 1024);
    qint64 peak = 0;
    for (int i = 0; i < 6; ++i) {
        RawPeer mixer(kMessagePort);
        ASSERT_TRUE(LogsInAsMixer(mixer));
        const auto saved = mixer.Ask(QStringLiteral("SAVEFILE"), {link::TVariant::Text(QStringLiteral("big%1.bin").arg(i)),
                                                                  link::TVariant::Bytes(photo)});
        ASSERT_TRUE(saved && saved->header == QStringLiteral("OK")) << i << server->Output().toStdString();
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
    EXPECT_TRUE(server->WaitForLine(QStringLiteral("outside 4..16777216: connection ended")))
        << server->Output().toStdString();
    RawPeer again(kMessagePort);
    EXPECT_TRUE(LogsInAsMixer(again)) << "the Server goes on";
}

} // namespace
} // namespace rudivi::server
