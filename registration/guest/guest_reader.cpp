/*
 * Connects the serial scanner to pass reading. Each complete line the scanner reports goes through
 * ReadLine, and the result is emitted as PassRead. Scanner status changes are forwarded unchanged.
 * The cipher exists only when keys were given.
 */
#include "registration/guest/guest_reader.h"

#include "runtime/runlog.h"

namespace rudivi::guest {

registration::TSerialPortSettings ReadScannerSettings(TMyIniFile& ini)
{
    return registration::ReadSerialPortSettings(ini, QStringLiteral("Scanner"));
}

TGuestReader::TGuestReader(registration::TSerialPortSettings scanner, std::optional<registration::TPassKeys> keys,
                           QString keyError, QObject* parent)
    : QObject(parent), FKeyError(std::move(keyError)), FScanner(std::move(scanner), ScannerProbe(), kNoScanner)
{
    // Without keys FCrypt stays null, which makes ReadPassLine refuse every pass with FKeyError.
    if (keys)
        FCrypt = std::make_unique<registration::TCryptLib>(*keys);
    connect(&FScanner, &registration::TSerialLineDevice::StatusChanged, this, &TGuestReader::StatusChanged);
    connect(&FScanner, &registration::TSerialLineDevice::LineRead, this,
            [this](const QByteArray& line) { emit PassRead(ReadLine(line)); });
}

TPassRead TGuestReader::ReadLine(const QByteArray& line)
{
    TPassRead read = ReadPassLine(FCrypt.get(), line, FKeyError);
    // The log gives the specific problem when there is one, and the guard's error otherwise.
    if (!read.ok)
        WriteLog(QStringLiteral("Пропуск не прочитан (") + ReceivedText(read.received) + QStringLiteral("): ") +
                 (read.problem.isEmpty() ? read.error : read.problem));
    return read;
}

} // namespace rudivi::guest
