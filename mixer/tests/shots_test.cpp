// The camera switcher: the shot list and its commands on a socat
// pseudo-terminal standing in for the switcher's serial port.
#include "mixer/shots.h"
#include "testing/pty/pty_device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace rudivi::mixer {
namespace {

// Waits until the device has received `bytes`.
QByteArray WaitFor(rudivi::testing::TPtyDevice& device, const QByteArray& bytes)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device.Received() != bytes && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return device.Received();
}

TEST(MixerVideoPort, PortSettingNamesTheDevice)
{
    EXPECT_EQ(VideoPortDevice(QStringLiteral("Com1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(VideoPortDevice(QStringLiteral("COM12")), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(VideoPortDevice(QStringLiteral("None")), QString());
    EXPECT_EQ(VideoPortDevice(QStringLiteral("none")), QString());
    EXPECT_EQ(VideoPortDevice(QString()), QString());
    EXPECT_EQ(VideoPortDevice(QStringLiteral("Com0")), QString());
    EXPECT_EQ(VideoPortDevice(QStringLiteral("/tmp/x/port")), QStringLiteral("/tmp/x/port"));
    EXPECT_EQ(VideoCommand(17), QByteArray("mic17;"));
}

TEST(MixerVideoPort, ShotsFollowTheSpeakers)
{
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    rudivi::testing::TPtyDevice device;
    ASSERT_TRUE(device.Ok());
    TVideoPort port;
    ASSERT_TRUE(port.Open(device.Path())) << port.Error().toStdString();
    TCameraSwitch camera([&](int n) { port.VideoMessage(n); });
    camera.Shot(kWholeHall);
    camera.Shot(4);
    camera.Shot(9);
    camera.Unshot(9);
    EXPECT_EQ(WaitFor(device, "mic9999;mic4;mic9;mic4;"), QByteArray("mic9999;mic4;mic9;mic4;"));

    // Seat 4 off while 9 is the current shot: nothing is sent.
    camera.Shot(9);
    camera.Unshot(4);
    EXPECT_EQ(WaitFor(device, "mic9999;mic4;mic9;mic4;mic9;"), QByteArray("mic9999;mic4;mic9;mic4;mic9;"));
    camera.VideoUp(kWholeHall);
    EXPECT_EQ(camera.List().First(), kWholeHall);

    // "Стоп": switching sends nothing; the seat window's "Показать" still does.
    camera.Active = false;
    camera.Shot(5);
    port.VideoMessage(6);
    const QByteArray expected("mic9999;mic4;mic9;mic4;mic9;mic9999;mic6;");
    EXPECT_EQ(WaitFor(device, expected), expected);

    camera.Active = true;
    camera.ShotWholeHall();
    EXPECT_EQ(camera.List().Count(), 1);
}

TEST(MixerVideoPort, ClosedPortSendsNothing)
{
    TVideoPort port;
    EXPECT_FALSE(port.IsOpen());
    port.VideoMessage(3); // no crash, nothing reported
    EXPECT_FALSE(port.Open(QStringLiteral("/nonexistent/port")));
}

} // namespace
} // namespace rudivi::mixer
