/*
 * Turns text and scanned bytes into values for Guest. TextToBytes converts a textual list of byte
 * values, and ScannerProbe uses it to build the probe bytes. ReadPassLine cuts a line at its first
 * CR LF, deciphers it, checks the plain text with DecipheredTextProblem and splits it into fields.
 * Each failing step sets error and returns early, leaving ok false and the pass empty.
 */
#include "registration/guest/guest_pass.h"

#include "runtime/myfuncs.h"

namespace rudivi::guest {

namespace {

const QString kByteSeparators = QStringLiteral("\t !,.;?");

// The value of one TextToBytes item, or -1.
int ByteValue(const QString& item)
{
    // Items must have 1 to 3 characters. Three characters are read as decimal, fewer as
    // hexadecimal: "0D" gives 13 and "255" gives 255, while "256" and "1F0" give -1.
    if (item.isEmpty() || item.size() > 3)
        return -1;
    const bool decimal = item.size() == 3;
    // Checking the characters first keeps toInt from accepting signs, blanks or other characters.
    for (QChar c : item) {
        const char16_t u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool hexLetter = (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!digit && (decimal || !hexLetter))
            return -1;
    }
    bool ok = false;
    const int value = item.toInt(&ok, decimal ? 10 : 16);
    return ok && value < 256 ? value : -1;
}

} // namespace

QByteArray TextToBytes(QString s)
{
    QByteArray bytes;
    while (!s.isEmpty()) {
        // One bad item empties the whole result, not just that byte.
        const int value = ByteValue(CutFirstItemEx(s, kByteSeparators));
        if (value < 0)
            return {};
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

registration::TSerialProbe ScannerProbe()
{
    return {TextToBytes(QStringLiteral("16 54 0D 16 4D 0D")) + "REV_DR." + TextToBytes(QStringLiteral("16 55 0D")),
            QByteArray("REV_DR")};
}

QString ReceivedText(int n)
{
    return QStringLiteral("Принято ") + QString::number(n) + QStringLiteral(" симв.");
}

TPassRead ReadPassLine(registration::TCryptLib* crypt, const QByteArray& line, const QString& keyError)
{
    TPassRead read;
    const qsizetype end = line.indexOf("\r\n");
    // For "AB12\r\n", end is 4, so text is "AB12\r" and received is 5. A line without CR LF is
    // used whole.
    const QByteArray text = end < 0 ? line : line.first(end + 1); // with its CR, without the LF
    read.received = static_cast<int>(text.size());
    // A null crypt means no keys were read, so the key file's reason is reported.
    if (!crypt) {
        read.error = keyError;
        return read;
    }
    QString plain;
    try {
        plain = crypt->DecryptStr(text);
    } catch (const registration::ECryptLib& e) {
        read.error = e.Message();
        return read;
    }
    read.problem = registration::DecipheredTextProblem(plain);
    if (!read.problem.isEmpty()) {
        // The guard sees a fixed "not read" text, and the specific reason stays in problem for the
        // log.
        read.error = QString::fromUtf8(registration::kPassNotReadText);
        return read;
    }
    // Fields are read only from text that passed the check.
    read.pass = ReadPassFields(plain);
    read.ok = true;
    return read;
}

} // namespace rudivi::guest
