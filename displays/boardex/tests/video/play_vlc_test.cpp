// The board's video: real clips made by ffmpeg at test time, played by the
// real libVLC from a file, over HTTP and over UDP, all on loopback.
#include "displays/boardex/play_vlc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <dlfcn.h>
#include <memory>
#include <optional>

namespace rudivi::boardex {
namespace {

constexpr int kFrameWaitMs = 45000; // the machine is shared: a first frame may take long

int FreePort(bool udp)
{
    if (udp) {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        return socket.localPort();
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class PlayVlcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir();
        // A red clip of 5 s, as a stream a board would receive.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=red:size=320x240:rate=25",
                                "-t", "5", "-an", "-f", "mpegts", FDir->filePath("red.ts")});
        ffmpeg.waitForFinished(60000);
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete FDir;
        FDir = nullptr;
    }

    void SetUp() override
    {
        if (!QCoreApplication::instance())
            FApp = std::make_unique<QCoreApplication>(FArgc, FArgv);
        FPlayer = std::make_unique<TPlayVLC>([this] { ++FRepaints; }, [this](const QString& l) { FLog << l; });
    }
    void TearDown() override
    {
        FPlayer.reset();
        for (auto* helper : {&FServer, &FSender})
            if (*helper) {
                (*helper)->kill();
                (*helper)->waitForFinished();
            }
    }

    QString ClipUrl() const { return QUrl::fromLocalFile(FDir->filePath("red.ts")).toString(); }

    // Processes events until a frame of the current player arrived and its
    // repaint came (true) or the time is up.
    bool WaitForRepaint(int ms = kFrameWaitMs)
    {
        const int before = FRepaints;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (FRepaints > before && FPlayer->FrameReady())
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // The board window with the frame drawn in it.
    QImage Board()
    {
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter canvas(&image);
        FPlayer->DrawFrame(canvas);
        return image;
    }

    static bool NearRed(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

    static inline QTemporaryDir* FDir = nullptr;
    int FArgc = 1;
    char FName[8] = "boardex";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QCoreApplication> FApp;
    std::unique_ptr<TPlayVLC> FPlayer;
    int FRepaints = 0;
    QStringList FLog;
    std::unique_ptr<QProcess> FServer, FSender;
};

TEST_F(PlayVlcTest, FileFrameArrivesInItsRectangle)
{
    const QRect rect(100, 60, 320, 240);
    ASSERT_TRUE(FPlayer->StartVideo(rect));
    EXPECT_FALSE(FPlayer->FrameReady());
    EXPECT_TRUE(NearRed(Board().pixelColor(rect.center())) == false);
    FPlayer->PlayVideo(ClipUrl());
    ASSERT_TRUE(WaitForRepaint()) << FLog.join('\n').toStdString();
    EXPECT_TRUE(FPlayer->FrameReady());
    const QImage board = Board();
    EXPECT_TRUE(NearRed(board.pixelColor(rect.center()))) << board.pixelColor(rect.center()).name().toStdString();
    EXPECT_EQ(board.pixelColor(rect.left() - 1, rect.top()), QColor(Qt::black));
    // After the player stops the frame is gone at the next repaint.
    FPlayer->StopPlayer();
    EXPECT_FALSE(FPlayer->FrameReady());
    EXPECT_EQ(Board().pixelColor(rect.center()), QColor(Qt::black));
}

TEST_F(PlayVlcTest, NewVideoWhilePlayingMovesToTheNewRectangle)
{
    ASSERT_TRUE(FPlayer->StartVideo(QRect(0, 0, 320, 240)));
    FPlayer->PlayVideo(ClipUrl());
    ASSERT_TRUE(WaitForRepaint());
    // What the board does on a second "VIDEO".
    FPlayer->CloseVideo();
    const QRect moved(800, 500, 160, 120);
    ASSERT_TRUE(FPlayer->StartVideo(moved));
    EXPECT_EQ(FPlayer->FrameCopy().size(), moved.size());
    FPlayer->StopPlayer();
    FPlayer->PlayVideo(ClipUrl());
    ASSERT_TRUE(WaitForRepaint());
    const QImage board = Board();
    EXPECT_TRUE(NearRed(board.pixelColor(moved.center())));
    EXPECT_EQ(board.pixelColor(160, 120), QColor(Qt::black));
}

TEST_F(PlayVlcTest, OverHttpOnLoopback)
{
    const int port = FreePort(false);
    FServer = std::make_unique<QProcess>();
    FServer->setWorkingDirectory(FDir->path());
    FServer->start("python3", {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1"});
    ASSERT_TRUE(FServer->waitForStarted());
    // Wait until the server accepts.
    QElapsedTimer up;
    up.start();
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (probe.waitForConnected(200))
            break;
        ASSERT_LT(up.elapsed(), 60000) << "the HTTP server did not start"; // a loaded machine starts Python slowly
        QThread::msleep(100);
    }
    const QRect rect(10, 10, 320, 240);
    ASSERT_TRUE(FPlayer->StartVideo(rect));
    FPlayer->PlayVideo(QStringLiteral("http://127.0.0.1:%1/red.ts").arg(port));
    ASSERT_TRUE(WaitForRepaint()) << FLog.join('\n').toStdString();
    EXPECT_TRUE(NearRed(Board().pixelColor(rect.center())));
}

TEST_F(PlayVlcTest, OverUdpOnLoopback)
{
    const int port = FreePort(true);
    const QRect rect(10, 10, 320, 240);
    ASSERT_TRUE(FPlayer->StartVideo(rect));
    FPlayer->PlayVideo(QStringLiteral("udp://@127.0.0.1:%1").arg(port));
    FSender = std::make_unique<QProcess>();
    FSender->start("ffmpeg", {"-loglevel", "error", "-re", "-stream_loop", "-1", "-i", FDir->filePath("red.ts"),
                              "-c", "copy", "-f", "mpegts", QStringLiteral("udp://127.0.0.1:%1?pkt_size=1316").arg(port)});
    ASSERT_TRUE(FSender->waitForStarted());
    ASSERT_TRUE(WaitForRepaint()) << FLog.join('\n').toStdString();
    EXPECT_TRUE(NearRed(Board().pixelColor(rect.center())));
}

// Debian's libVLC 3 knows each start option: an instance is made with it
// alone, as with all of them, while an option it does not know is refused.
TEST_F(PlayVlcTest, TheLibraryKnowsEveryStartOption)
{
    void* library = dlopen(kDefaultVlcLibrary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using TNew = void* (*)(int, const char* const*);
    using TRelease = void (*)(void*);
    const auto make = reinterpret_cast<TNew>(dlsym(library, "libvlc_new"));
    const auto release = reinterpret_cast<TRelease>(dlsym(library, "libvlc_release"));
    ASSERT_TRUE(make && release);
    const auto accepts = [&](int count, const char* const* options) {
        void* instance = make(count, options);
        if (instance)
            release(instance);
        return instance != nullptr;
    };
    for (const char* option : kVlcOptions)
        EXPECT_TRUE(accepts(1, &option)) << option;
    const char* unknown = "--no-such-board-option";
    EXPECT_FALSE(accepts(1, &unknown));
    // The board's own start makes its instance with them.
    ASSERT_TRUE(FPlayer->StartVideo(QRect(0, 0, 32, 24)));
    EXPECT_TRUE(FPlayer->HasInstance()) << FLog.join('\n').toStdString();
    FPlayer->CloseVideo();
    // The library stays mapped, as the board keeps it.
}

TEST_F(PlayVlcTest, MissingLibraryGivesNoVideo)
{
    FPlayer->SetLibraryName("libvlc-missing.so.5");
    EXPECT_FALSE(FPlayer->StartVideo(QRect(0, 0, 320, 240)));
    FPlayer->PlayVideo(ClipUrl());
    EXPECT_FALSE(FPlayer->HasPlayer());
    EXPECT_FALSE(WaitForRepaint(1000));
    EXPECT_FALSE(FLog.isEmpty());
    FPlayer->CloseVideo();
}

TEST_F(PlayVlcTest, BadAddressDrawsNothing)
{
    ASSERT_TRUE(FPlayer->StartVideo(QRect(0, 0, 320, 240)));
    FPlayer->PlayVideo(QStringLiteral("http://127.0.0.1:%1/none.ts").arg(FreePort(false)));
    EXPECT_FALSE(WaitForRepaint(3000));
    EXPECT_FALSE(FPlayer->FrameReady());
    EXPECT_EQ(Board().pixelColor(160, 120), QColor(Qt::black));
    FPlayer->CloseVideo();
}

TEST_F(PlayVlcTest, StopAndCloseWithoutVideoDoNothing)
{
    FPlayer->StopPlayer();
    FPlayer->CloseVideo();
    FPlayer->PlayVideo(ClipUrl());
    EXPECT_FALSE(FPlayer->HasPlayer());
    EXPECT_EQ(Board().pixelColor(160, 120), QColor(Qt::black));
}

} // namespace
} // namespace rudivi::boardex
