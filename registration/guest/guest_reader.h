#pragma once
// Guest's reading side: the barcode scanner on its serial line, found by its
// probe, and every complete line it types read as a pass. Lives on the main
// thread; the form shows what it reports.
#include "registration/cardreader/serial_line.h"
#include "registration/cipher/crypt_lib.h"
#include "registration/guest/guest_pass.h"

#include <QObject>

#include <memory>
#include <optional>

namespace rudivi {
class TMyIniFile;
}

namespace rudivi::guest {

// [Scanner] SystemPorts (1) and Ports (empty) of Guest.cfg.
registration::TSerialPortSettings ReadScannerSettings(TMyIniFile& ini);

class TGuestReader : public QObject {
    Q_OBJECT
public:
    // keys: the installation's keys, or nothing with the reason in keyError;
    // without keys every pass is refused with that reason.
    TGuestReader(registration::TSerialPortSettings scanner, std::optional<registration::TPassKeys> keys,
                 QString keyError, QObject* parent = nullptr);

    // Finds the scanner; the status text is its port or "Нет сканера".
    bool OpenPort() { return FScanner.OpenPort(); }
    void ClosePort() { FScanner.ClosePort(); }
    QString StatusText() const { return FScanner.StatusText(); }
    bool HasKeys() const { return FCrypt != nullptr; }
    QString KeyError() const { return FKeyError; }

    // One complete line read as a pass; a pass that cannot be read is logged.
    TPassRead ReadLine(const QByteArray& line);

signals:
    void PassRead(const rudivi::guest::TPassRead& read);
    void StatusChanged(const QString& text);

private:
    std::unique_ptr<registration::TCryptLib> FCrypt;
    QString FKeyError;
    registration::TSerialLineDevice FScanner;
};

} // namespace rudivi::guest
