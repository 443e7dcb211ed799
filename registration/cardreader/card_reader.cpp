/*
 * Binds the generic serial line device to the card reader's probe and status text, and turns each
 * line it reads into a card, skipping lines whose raw code is 0.
 */
#include "registration/cardreader/card_reader.h"

#include "runtime/myinifiles.h"

namespace rudivi::registration {

TCardReaderSettings ReadCardReaderSettings(TMyIniFile& ini)
{
    return ReadSerialPortSettings(ini, QStringLiteral("CardReader"));
}

TSerialProbe CardReaderProbe()
{
    // The probe compares exactly as many bytes as this answer holds, so a longer banner still
    // matches, and the rest of it is drained.
    return {QByteArray("i"), QByteArray("\r\nUSB Z-2")};
}

TCardReader::TCardReader(TCardReaderSettings settings, QObject* parent)
    : QObject(parent), FDevice(std::move(settings), CardReaderProbe(), kNoCardReader)
{
    connect(&FDevice, &TSerialLineDevice::LineRead, this, &TCardReader::LineRead);
    connect(&FDevice, &TSerialLineDevice::StatusChanged, this, &TCardReader::StatusChanged);
}

void TCardReader::LineRead(const QByteArray& line)
{
    // Only a nonzero raw code emits CardRead.
    const int raw = CardRawCode(line);
    if (raw != 0)
        emit CardRead(DecodeCardBits(raw));
}

} // namespace rudivi::registration
