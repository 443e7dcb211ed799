#pragma once
// A line device on a serial port: a desktop reader or scanner that answers a
// probe command with a fixed text and then types one line per read, ended by
// CR LF. OpenPort finds the device among the candidate ports by that answer;
// from then on a read that completes a line makes that line a LineRead
// signal on the thread that owns the device (the main thread in every
// program that uses one).
//
// The probe writes to a port only when the settings name it or the system
// reports it as a USB serial port: a modem, a console line or another
// program's device on a plain serial port never receives the probe command.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSerialPort;
class QSerialPortInfo;

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::registration {

struct TSerialPortSettings {
    // Ask the system for its USB serial ports (SystemPorts).
    bool SystemPorts = true;
    // Device paths probed after the system's ports (Ports, a ";" list):
    // pseudo-terminals and devices the system does not list.
    QStringList Paths;
    // The device's answer time after the probe command, and the settling time
    // after the answer, in milliseconds.
    int WaitMs = 200;
};

// SystemPorts (1) and Ports (empty) of a section of a settings file.
TSerialPortSettings ReadSerialPortSettings(TMyIniFile& ini, const QString& section);

// What the probe writes and the exact answer that tells the device.
struct TSerialProbe {
    QByteArray Command;
    QByteArray Answer;
};

// One port the system lists: its name, its device path and whether it sits on
// USB.
struct TSerialPortEntry {
    QString Name;
    QString Location;
    bool Usb = false;
};
TSerialPortEntry SerialPortEntry(const QSerialPortInfo& info);

// The ports the probe may write to, in probe order: the system's USB ports,
// then the configured paths, each location once.
QStringList ProbeCandidates(const QList<TSerialPortEntry>& system, const QStringList& paths);

// The line buffer of a device: received bytes are gathered until a line is
// complete. Never holds more than kSize bytes.
class TLineBuffer {
public:
    static constexpr qsizetype kSize = 256;

    // Takes the bytes of one read. The line they complete comes back with
    // its CR LF and the buffer is emptied: whatever followed that CR LF in
    // the same read is dropped (a second card or pass in one read is a
    // bounce of the device). Bytes without a CR LF wait for the rest of
    // their line; a full buffer without one holds no line the device could
    // ever finish and is cleared.
    std::optional<QByteArray> Receive(QByteArrayView bytes);

    qsizetype Buffered() const { return FBuffer.size(); }
    void Clear() { FBuffer.clear(); }

private:
    QByteArray FBuffer;
};

class TSerialLineDevice : public QObject {
    Q_OBJECT
public:
    // noDevice: the status text when no candidate answers the probe.
    TSerialLineDevice(TSerialPortSettings settings, TSerialProbe probe, QString noDevice,
                      QObject* parent = nullptr);
    ~TSerialLineDevice() override;

    // Closes the port, then probes the candidates until one answers. True
    // when found; StatusText() then names its port, otherwise it is the
    // no-device text.
    bool OpenPort();
    // Safe from inside a LineRead receiver: the rest of that read is dropped.
    void ClosePort();

    bool IsOpen() const;
    QString StatusText() const { return FStatusText; }
    // Bytes of an unfinished line waiting in the line buffer.
    qsizetype Buffered() const { return FLines.Buffered(); }

signals:
    void LineRead(const QByteArray& line);
    void StatusChanged(const QString& text);

private:
    bool Probe(QSerialPort& port, const QString& location) const;
    void Comm1RxChar();
    void SetStatus(const QString& text);

    TSerialPortSettings FSettings;
    TSerialProbe FProbe;
    QString FNoDevice;
    std::unique_ptr<QSerialPort> FPort;
    std::unique_ptr<QSerialPort> FRetiredPort;
    TLineBuffer FLines;
    QString FStatusText;
    bool FInReceive = false;
};

} // namespace rudivi::registration
