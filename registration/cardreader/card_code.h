#pragma once
// Card numbers from the desktop card reader's lines. The reader types one line
// per card: its own prefix, a blank, the facility, a comma, the number, CR LF.
// The bit table turns the reader's code into the number the seat consoles
// report for the same card, the one the whole system stores.
#include "registration/cardreader/serial_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace rudivi::registration {

// The raw code's bits 0..23 re-ordered by the card bit table; bits 24..31 are
// ignored.
int DecodeCardBits(int rawCode);

// number + facility * 65536 in 32-bit arithmetic, from one reader line (up to
// its CR LF): the facility is the text after the first blank up to the next
// comma, the number the text after the first comma up to the next CR; each is
// 0 when missing or not an integer.
int CardRawCode(QByteArrayView line);

// The line buffer of the reader: received bytes are gathered here until a line
// is complete. Never holds more than kSize bytes.
class TCardLineBuffer {
public:
    static constexpr qsizetype kSize = TLineBuffer::kSize;

    // Takes the bytes of one read and returns the card of the line they
    // complete (none for a raw code of 0); the rest of that read is dropped
    // with the buffer (TLineBuffer).
    std::optional<int> Receive(QByteArrayView bytes);

    qsizetype Buffered() const { return FLines.Buffered(); }
    void Clear() { FLines.Clear(); }

private:
    TLineBuffer FLines;
};

} // namespace rudivi::registration
