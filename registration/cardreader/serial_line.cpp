/*
 * Finds a line device among candidate serial ports and turns its input into lines.
 * ReadSerialPortSettings and ProbeCandidates fix which ports may be written to, and OpenPort
 * probes them in that order, keeping the first that answers exactly. From then on each readyRead
 * becomes one read fed to TLineBuffer, and a completed line is emitted as LineRead. ClosePort and
 * Comm1RxChar share FInReceive, so that a port closed from within its own signal is retired rather
 * than destroyed.
 */
#include "registration/cardreader/serial_line.h"

#include "runtime/myinifiles.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace rudivi::registration {

namespace {

const QByteArray kLineEnd("\r\n");
// Qt's own read buffer for the bound port; the line buffer takes it in pieces.
constexpr qint64 kPortReadBuffer = 4096;

void SetLineSettings(QSerialPort& port)
{
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

// Reads into `into` until it holds `count` bytes or the deadline passes.
void ReadUntil(QSerialPort& port, QByteArray& into, qsizetype count, QDeadlineTimer deadline)
{
    while (into.size() < count) {
        // Asks for only the bytes still missing, so nothing beyond the expected answer is taken.
        into.append(port.read(count - into.size()));
        if (into.size() >= count || deadline.hasExpired())
            break;
        // The wait is at least 1 ms, so a deadline reached between the check and the call still
        // waits briefly instead of passing 0.
        port.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// Lets the device finish its answer, then drops it.
void DrainFor(QSerialPort& port, int ms)
{
    // Reads and drops everything for the whole period, even when the device has gone quiet, so
    // that a late tail of the banner cannot reach the line buffer.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        port.readAll();
        port.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    // A final clear and read drop anything that arrived during the last wait.
    port.clear(QSerialPort::Input);
    port.readAll();
}

} // namespace

TSerialPortSettings ReadSerialPortSettings(TMyIniFile& ini, const QString& section)
{
    TSerialPortSettings settings;
    settings.SystemPorts = ini.ReadBool(section, "SystemPorts", true);
    const QString paths = ini.ReadString(section, "Ports", "");
    // Blank entries and entries of only spaces are skipped, and each path is trimmed, so "a; ;b"
    // gives two paths.
    for (const QString& path : paths.split(';', Qt::SkipEmptyParts))
        if (!path.trimmed().isEmpty())
            settings.Paths.append(path.trimmed());
    return settings;
}

TSerialPortEntry SerialPortEntry(const QSerialPortInfo& info)
{
    const QString name = info.portName();
    // A port counts as USB when the system reports a vendor id or its name starts with ttyUSB or
    // ttyACM; only such ports become candidates without being configured.
    const bool usb = info.hasVendorIdentifier() || name.startsWith("ttyUSB") || name.startsWith("ttyACM");
    return {name, info.systemLocation(), usb};
}

QStringList ProbeCandidates(const QList<TSerialPortEntry>& system, const QStringList& paths)
{
    QStringList candidates;
    // System ports come first and non-USB ones are left out; a configured path that repeats a USB
    // port is kept only at that port's earlier place.
    for (const TSerialPortEntry& entry : system)
        if (entry.Usb && !candidates.contains(entry.Location))
            candidates.append(entry.Location);
    for (const QString& path : paths)
        if (!candidates.contains(path))
            candidates.append(path);
    return candidates;
}

std::optional<QByteArray> TLineBuffer::Receive(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // Appends no more than the buffer has room for, so FBuffer never exceeds kSize even when
        // one read is much longer.
        const qsizetype take = qMin(kSize - FBuffer.size(), bytes.size());
        FBuffer.append(bytes.first(take));
        bytes = bytes.sliced(take);
        // The line ends at the first CR LF; the rest of this read and of the buffer is dropped.
        if (const qsizetype end = FBuffer.indexOf(kLineEnd); end >= 0) {
            QByteArray line = FBuffer.first(end + kLineEnd.size());
            FBuffer.clear();
            return line;
        }
        // When the buffer is full, it is cleared and the rest of the read is kept; for 261 noise
        // bytes followed by CR LF, the first 256 are cleared and the line returned is the last
        // five bytes with the CR LF.
        if (FBuffer.size() >= kSize)
            FBuffer.clear();
    }
    return std::nullopt;
}

TSerialLineDevice::TSerialLineDevice(TSerialPortSettings settings, TSerialProbe probe, QString noDevice,
                                     QObject* parent)
    : QObject(parent), FSettings(std::move(settings)), FProbe(std::move(probe)), FNoDevice(std::move(noDevice))
{
}

TSerialLineDevice::~TSerialLineDevice() = default;

bool TSerialLineDevice::IsOpen() const
{
    return FPort && FPort->isOpen();
}

void TSerialLineDevice::ClosePort()
{
    // Destroying the QSerialPort here would delete the sender in the middle of its readyRead
    // emission, so it is disconnected, closed and parked in FRetiredPort.
    if (FPort && FInReceive) {
        // Closed by a receiver of LineRead: the port is still inside its own
        // signal, so the object is kept until the next probe or the end.
        FPort->disconnect(this);
        FPort->close();
        FRetiredPort = std::move(FPort);
        FLines.Clear();
        return;
    }
    // Outside a receive, a port retired earlier is freed as well; OpenPort reaches this through
    // its own ClosePort.
    FPort.reset();
    FRetiredPort.reset();
    FLines.Clear();
}

bool TSerialLineDevice::OpenPort()
{
    // Closes and clears first, so a failed open leaves no port, and the no-device status is
    // emitted.
    ClosePort();
    QList<TSerialPortEntry> system;
    if (FSettings.SystemPorts)
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            system.append(SerialPortEntry(info));
    for (const QString& location : ProbeCandidates(system, FSettings.Paths)) {
        auto port = std::make_unique<QSerialPort>();
        // A candidate that does not answer is destroyed when the loop moves on, and its port is
        // closed before that.
        if (!Probe(*port, location))
            continue;
        // Bounds Qt's buffering of an unread port; the line buffer still keeps its own limit of
        // kSize.
        port->setReadBufferSize(kPortReadBuffer);
        connect(port.get(), &QSerialPort::readyRead, this, &TSerialLineDevice::Comm1RxChar);
        FPort = std::move(port);
        SetStatus(location);
        return true;
    }
    SetStatus(FNoDevice);
    return false;
}

bool TSerialLineDevice::Probe(QSerialPort& port, const QString& location) const
{
    port.setPortName(location);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    SetLineSettings(port);
    // Drops whatever the port held before the command, so an earlier line cannot be taken as the
    // answer.
    port.clear(QSerialPort::Input);
    port.readAll();
    port.write(FProbe.Command);
    port.waitForBytesWritten(FSettings.WaitMs);
    QByteArray answer;
    // An echoing device returns just the command, which is too short and unequal, and the read
    // ends at WaitMs.
    ReadUntil(port, answer, FProbe.Answer.size(), QDeadlineTimer(FSettings.WaitMs));
    if (answer != FProbe.Answer) {
        port.close();
        return false;
    }
    // A successful probe always spends WaitMs more here, so the banner's rest is gone before
    // readyRead is connected.
    DrainFor(port, FSettings.WaitMs);
    return true;
}

void TSerialLineDevice::Comm1RxChar()
{
    if (!FPort)
        return;
    // One read: every byte waiting now.
    const QByteArray bytes = FPort->readAll();
    if (bytes.isEmpty())
        return;
    // Set only around the emit, so ClosePort called by any LineRead receiver takes the retiring
    // path; the line buffer has already returned by then.
    FInReceive = true;
    if (const std::optional<QByteArray> line = FLines.Receive(bytes))
        emit LineRead(*line);
    FInReceive = false;
}

void TSerialLineDevice::SetStatus(const QString& text)
{
    FStatusText = text;
    emit StatusChanged(text);
}

} // namespace rudivi::registration
