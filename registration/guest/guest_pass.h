#pragma once
// What Guest does with a scanned line, without widgets: the scanner's probe
// bytes, TextToBytes, and a pass line deciphered into its seven fields.
#include "registration/cardreader/serial_line.h"
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/pass_text.h"

#include <QByteArray>
#include <QString>

namespace rudivi::guest {

inline const QString kNoScanner = QStringLiteral("Нет сканера");

// An 8-bit string of byte values written as text: items cut by TAB, blank,
// "!", ",", ".", ";" and "?"; an item of exactly 3 characters is decimal, a
// shorter one hexadecimal. A longer item, a value of 256 or more or an item
// that is no number makes the whole result empty.
QByteArray TextToBytes(QString s);

// The scanner's probe: TextToBytes("16 54 0D 16 4D 0D"), "REV_DR.",
// TextToBytes("16 55 0D"), answered by "REV_DR".
registration::TSerialProbe ScannerProbe();

using registration::ReadPassFields;
using registration::TGuestPass;

// "Принято " + n + " симв."
QString ReceivedText(int n);

// One scanned line read as a pass.
struct TPassRead {
    bool ok = false;
    TGuestPass pass;  // empty unless ok
    int received = 0; // the line's bytes without its final LF
    QString error;    // what the guard is told, when not ok
    QString problem;  // what the log is told besides
};

// A complete line (up to and including its first CR LF) deciphered with
// crypt; without a cipher (no valid key file) the pass is refused with
// keyError. A line that is no hexadecimal text gives the cipher's error; a
// text that does not decipher (DecipheredTextProblem: other keys, a code cut
// inside a letter, another code) is refused as "Пропуск не прочитан" with the
// reason in `problem`. Any other text is shown: fewer than seven fields leave
// the rest empty, and the dates are shown as they read.
TPassRead ReadPassLine(registration::TCryptLib* crypt, const QByteArray& line, const QString& keyError);

} // namespace rudivi::guest
