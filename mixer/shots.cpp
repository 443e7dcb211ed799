/*
 * Turns the [Video] Port setting into a serial device path, opens that port and writes "mic<n>;"
 * commands to it. TCameraSwitch keeps the pending shots with the current one at index 0 and calls
 * its send callback each time a shot reaches the top. When Active is false, every switching method
 * returns without touching the list.
 */
#include "mixer/shots.h"

#include "runtime/platform_errors.h"

#include <QRegularExpression>
#include <QSerialPort>

#include <thread>

namespace rudivi::mixer {

QString VideoPortDevice(const QString& setting)
{
    const QString port = setting.trimmed();
    if (VideoPortIsNone(port))
        return {};
    static const QRegularExpression com(QStringLiteral("^com([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // "COM3" gives /dev/ttyS2, while "COM0" gives an empty result. Four or more digits fail
        // the pattern, so such text falls through as a path.
        return n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
    }
    return port;
}

bool VideoPortIsNone(const QString& setting)
{
    const QString port = setting.trimmed();
    return port.isEmpty() || port.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0;
}

QByteArray VideoCommand(int n)
{
    return "mic" + QByteArray::number(n) + ';';
}

TVideoPort::TVideoPort() = default;
TVideoPort::~TVideoPort() = default;

bool TVideoPort::Open(const QString& device)
{
    // Any open port is closed before a new QSerialPort replaces it.
    Close();
    FPort = std::make_unique<QSerialPort>();
    FPort->setPortName(device);
    // On failure FPort is kept so Error() can still report the reason; line settings are applied
    // only after a successful open.
    if (!FPort->open(QIODevice::ReadWrite))
        return false;
    FPort->setBaudRate(QSerialPort::Baud19200);
    FPort->setDataBits(QSerialPort::Data8);
    FPort->setParity(QSerialPort::NoParity);
    FPort->setStopBits(QSerialPort::OneStop);
    FPort->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

void TVideoPort::Close()
{
    if (FPort && FPort->isOpen())
        FPort->close();
}

bool TVideoPort::IsOpen() const
{
    return FPort && FPort->isOpen();
}

QString TVideoPort::Error() const
{
    return FPort ? SystemErrorText(FPort->errorString()) : QString();
}

void TVideoPort::VideoMessage(int n)
{
    if (IsOpen()) {
        FPort->write(VideoCommand(n));
        FPort->waitForBytesWritten(100);
    }
    // The 1 ms pause happens after every message, even with the port closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TCameraSwitch::Shot(int n)
{
    if (!Active)
        return;
    // Duplicates are allowed: an older entry of n stays below.
    FList.Insert(0, n);
    FSend(n);
}

void TCameraSwitch::Unshot(int n)
{
    if (!Active)
        return;
    const int at = FList.IndexOf(n);
    if (at < 0)
        return;
    FList.Delete(at);
    // Nothing is sent when the top entry goes and the list empties, or when a lower entry goes.
    if (at == 0 && FList.Count() > 0)
        FSend(FList.First());
}

void TCameraSwitch::VideoUp(int n)
{
    if (!Active)
        return;
    const int at = FList.IndexOf(n);
    // An n already at the top (0) or absent (-1) changes and sends nothing.
    if (at > 0) {
        FList.Delete(at);
        FList.Insert(0, n);
        FSend(n);
    }
}

void TCameraSwitch::ShotWholeHall()
{
    if (!Active)
        return;
    FList.Clear();
    Shot(kWholeHall);
}

} // namespace rudivi::mixer
