#pragma once
// The desktop card reader on a serial line (a "USB Z-2" that presents itself
// as a serial port). OpenPort finds it by its answer to "i" and from then on
// every complete line it types becomes a CardRead signal, on the thread that
// owns the reader (the main thread in every program that uses it).
//
// The probe writes to a port only when the settings name it or the system
// reports it as a USB serial port: a modem, a console line or another
// program's device on a plain serial port never receives the probe byte.
#include "registration/cardreader/card_code.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSerialPort;
class QSerialPortInfo;

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::registration {

inline const QString kNoCardReader = QStringLiteral("Нет картридера");

struct TCardReaderSettings {
    // Ask the system for its USB serial ports ([CardReader] SystemPorts).
    bool SystemPorts = true;
    // Device paths probed after the system's ports ([CardReader] Ports, a ";"
    // list): pseudo-terminals and devices the system does not list.
    QStringList Paths;
    // The reader's answer time after the probe byte, and the settling time
    // after the answer, in milliseconds.
    int WaitMs = 200;
};

// [CardReader] SystemPorts (1) and Ports (empty) of a program's settings file.
TCardReaderSettings ReadCardReaderSettings(TMyIniFile& ini);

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

class TCardReader : public QObject {
    Q_OBJECT
public:
    explicit TCardReader(TCardReaderSettings settings, QObject* parent = nullptr);
    ~TCardReader() override;

    // Closes the port, then probes the candidates until one answers as the
    // reader. True when found; StatusText() then names its port, otherwise it
    // is "Нет картридера".
    bool OpenPort();
    void ClosePort();

    bool IsOpen() const;
    QString StatusText() const { return FStatusText; }
    // Bytes of an unfinished line waiting in the line buffer.
    qsizetype Buffered() const { return FLines.Buffered(); }

signals:
    void CardRead(int card);
    void StatusChanged(const QString& text);

private:
    bool Probe(QSerialPort& port, const QString& location) const;
    void Comm1RxChar();
    void SetStatus(const QString& text);

    TCardReaderSettings FSettings;
    std::unique_ptr<QSerialPort> FPort;
    std::unique_ptr<QSerialPort> FRetiredPort;
    TCardLineBuffer FLines;
    QString FStatusText;
    bool FInReceive = false;
};

} // namespace rudivi::registration
