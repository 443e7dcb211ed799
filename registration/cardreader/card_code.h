#pragma once
// Card numbers from the desktop card reader's lines. The reader types one line
// per card: its own prefix, a blank, the facility, a comma, the number, CR LF.
// The bit table turns the reader's code into the number the seat consoles
// report for the same card, the one the whole system stores.
#include "registration/cardreader/serial_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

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

    // Takes received bytes and returns the card numbers of every line they
    // complete, in order (a line whose raw code is 0 gives none). Bytes after
    // the last CR LF wait for the rest of their line. A full buffer without a
    // CR LF holds no line the reader could ever finish: it is cleared.
    QList<int> Receive(QByteArrayView bytes);

    qsizetype Buffered() const { return FLines.Buffered(); }
    void Clear() { FLines.Clear(); }

private:
    TLineBuffer FLines;
};

} // namespace rudivi::registration
