#pragma once
// The desktop card reader on a serial line (a "USB Z-2" that presents itself
// as a serial port): the serial line device (serial_line.h) that answers "i"
// with CR LF and "USB Z-2". Every complete line it types becomes a CardRead
// signal, on the thread that owns the reader (the main thread in every
// program that uses it).
#include "registration/cardreader/card_code.h"
#include "registration/cardreader/serial_line.h"

#include <QObject>
#include <QString>

namespace rudivi::registration {

inline const QString kNoCardReader = QStringLiteral("Нет картридера");

using TCardReaderSettings = TSerialPortSettings;

// [CardReader] SystemPorts (1) and Ports (empty) of a program's settings file.
TCardReaderSettings ReadCardReaderSettings(TMyIniFile& ini);

// The reader's probe: "i", answered by CR LF and "USB Z-2".
TSerialProbe CardReaderProbe();

class TCardReader : public QObject {
    Q_OBJECT
public:
    explicit TCardReader(TCardReaderSettings settings, QObject* parent = nullptr);

    // Closes the port, then probes the candidates until one answers as the
    // reader. True when found; StatusText() then names its port, otherwise it
    // is "Нет картридера".
    bool OpenPort() { return FDevice.OpenPort(); }
    void ClosePort() { FDevice.ClosePort(); }

    bool IsOpen() const { return FDevice.IsOpen(); }
    QString StatusText() const { return FDevice.StatusText(); }
    // Bytes of an unfinished line waiting in the line buffer.
    qsizetype Buffered() const { return FDevice.Buffered(); }

signals:
    void CardRead(int card);
    void StatusChanged(const QString& text);

private:
    void LineRead(const QByteArray& line);

    TSerialLineDevice FDevice;
};

} // namespace rudivi::registration
