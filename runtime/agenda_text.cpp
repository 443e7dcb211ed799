#include "runtime/agenda_text.h"

#include "runtime/cp1251.h"
#include "runtime/text_file.h"


namespace rudivi {

namespace {

// What the bytes of a supposed UTF-8 text are.
enum class TUtf8 {
    Ascii,     // valid, one byte a character
    Multibyte, // valid, with at least one character of several bytes
    CutShort,  // valid up to a character cut at the very end
    Invalid,
};

// A lead byte: the length of the sequence it opens and the smallest code
// point that sequence may carry (a smaller one is an overlong form).
struct TLead {
    int length = 0; // 0: not a lead byte
    char32_t least = 0;
};

TLead LeadOf(unsigned char b)
{
    if (b < 0x80)
        return {1, 0};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80};
    if (b >= 0xE0 && b <= 0xEF)
        return {3, 0x800};
    if (b >= 0xF0 && b <= 0xF4)
        return {4, 0x10000};
    return {};
}

TUtf8 CheckUtf8(QByteArrayView bytes)
{
    bool multibyte = false;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto [length, least] = LeadOf(lead);
        if (length == 0)
            return TUtf8::Invalid;
        if (length == 1) {
            ++i;
            continue;
        }
        char32_t code = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return TUtf8::CutShort;
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return TUtf8::Invalid;
            code = code << 6 | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return TUtf8::Invalid;
        multibyte = true;
        i += length;
    }
    return multibyte ? TUtf8::Multibyte : TUtf8::Ascii;
}

// Characters that texts in Russian and the region's language do not hold,
// but that bytes read in the wrong encoding give in plenty: controls (other
// than TAB, CR and LF), the scripts between Cyrillic and the Latin
// supplement, and everything from U+2C00 up (the far East, private use,
// surrogates, specials).
bool Foreign(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\r' || u == u'\n')
        return false;
    return u < 0x20 || (u >= 0x7F && u < 0xA0) || (u >= 0x0530 && u < 0x1E00) || u >= 0x2C00;
}

// A text is taken for what it seems when at most one character in ten is
// foreign: a wrong encoding makes most of them foreign, while a real text
// holds at most a stray symbol.
bool Plausible(const QString& text)
{
    qsizetype foreign = 0;
    for (const QChar c : text)
        foreign += Foreign(c) ? 1 : 0;
    return foreign * 10 <= text.size();
}

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] = QChar(static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    return text;
}

// The bytes the Server read the text from: each character low byte first.
QByteArray StoredBytes(const QString& text)
{
    return EncodeText(text, TextEncoding::Utf16LE, false);
}

QString Swapped(const QString& text)
{
    QString swapped(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        swapped[i] = QChar(static_cast<char16_t>(u << 8 | u >> 8));
    }
    return swapped;
}

bool StartsWith(QByteArrayView bytes, const char* signature)
{
    return bytes.startsWith(QByteArrayView(signature));
}

const char* const kOddBytes = "нечётное число байтов";
const char* const kBadUtf8 = "ошибки в тексте UTF-8";
const char* const kNoText = "байты не читаются как текст ни в UTF-16, ни в UTF-8, ни в Windows-1251";
// A stored text is most often unreadable because a stray byte shifted it.
const char* const kNoStoredText = "байты не читаются как текст (сдвиг на нечётный байт или другая кодировка)";

// One reading of the bytes: the text, or why there is none.
struct TDecoded {
    QString text;
    QString failure;           // empty when decoded
    QString otherEncoding;     // the encoding read, when not the expected one
};

TDecoded Failed(const char* why) { return {{}, QString::fromUtf8(why), {}}; }

TDecoded Decoded(QString text, const char* otherEncoding = nullptr)
{
    if (!Plausible(text))
        return Failed(kNoText);
    return {std::move(text), {}, otherEncoding ? QString::fromUtf8(otherEncoding) : QString()};
}

TDecoded DecodeFile(QByteArrayView bytes)
{
    const TextSignature sig = DetectSignature(bytes);
    const QByteArrayView body = bytes.sliced(sig.length);
    switch (sig.encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        if (body.size() % 2 != 0)
            return Failed(kOddBytes);
        return Decoded(DecodeText(bytes));
    case TextEncoding::Utf8: {
        const TUtf8 check = CheckUtf8(body);
        if (check == TUtf8::Invalid || check == TUtf8::CutShort)
            return Failed(kBadUtf8);
        return Decoded(QString::fromUtf8(body));
    }
    case TextEncoding::Ansi:
        break;
    }
    // Windows-1251 never holds a zero byte; a UTF-16 text of any Latin
    // letter, digit or line break does.
    if (!bytes.contains('\0')) {
        if (CheckUtf8(bytes) == TUtf8::Multibyte) {
            const QString utf8 = QString::fromUtf8(bytes);
            if (Plausible(utf8))
                return Decoded(utf8, "UTF-8");
        }
        const QString ansi = FromCp1251(bytes);
        if (Plausible(ansi))
            return Decoded(ansi);
    }
    if (bytes.size() % 2 != 0)
        return bytes.contains('\0') ? Failed(kOddBytes) : Failed(kNoText);
    const QString little = DecodeUtf16(bytes, false);
    if (Plausible(little))
        return Decoded(little, "UTF-16LE");
    const QString big = DecodeUtf16(bytes, true);
    if (Plausible(big))
        return Decoded(big, "UTF-16BE");
    return Failed(kNoText);
}

TDecoded DecodeStored(const QString& text)
{
    if (text.startsWith(QChar(0xFEFF)))
        return Decoded(text.mid(1), "UTF-16LE с подписью");
    if (Plausible(text))
        return {text, {}, {}};
    const QByteArray bytes = StoredBytes(text);
    if (StartsWith(bytes, "\xFE\xFF"))
        return Decoded(Swapped(text.mid(1)), "UTF-16BE с подписью");
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(3);
        const TUtf8 check = CheckUtf8(body);
        if (check == TUtf8::CutShort)
            return Failed(kOddBytes);
        if (check == TUtf8::Invalid)
            return Failed(kBadUtf8);
        return Decoded(QString::fromUtf8(body), "UTF-8 с подписью");
    }
    switch (CheckUtf8(bytes)) {
    case TUtf8::Multibyte:
        return Decoded(QString::fromUtf8(bytes), "UTF-8");
    case TUtf8::CutShort:
        // The Server drops the last byte of an odd count: a UTF-8 text cut
        // inside its last character.
        return Failed(kOddBytes);
    case TUtf8::Ascii:
    case TUtf8::Invalid:
        break;
    }
    // UTF-16BE without its signature is not read: UTF-16LE shifted by a
    // stray first byte reads as UTF-16BE of the right letters one place on.
    if (!bytes.contains('\0')) {
        const QString ansi = FromCp1251(bytes);
        if (Plausible(ansi))
            return Decoded(ansi, "Windows-1251");
    }
    return Failed(kNoStoredText);
}

QString Quoted(const QString& name) { return u'"' + name + u'"'; }

// The items of a decoded text within their bounds; each kind of cut is noted
// once.
TAgendaText Bounded(const QString& name, const TDecoded& decoded, const QString& refusalLead)
{
    TAgendaText read;
    if (!decoded.failure.isEmpty()) {
        read.refusal = refusalLead + Quoted(name) + QStringLiteral(" не прочитан: ") + decoded.failure;
        return read;
    }
    if (!decoded.otherEncoding.isEmpty())
        read.notes << Quoted(name) + QStringLiteral(": прочитан в кодировке ") + decoded.otherEncoding;
    read.items = SplitLines(decoded.text);
    if (read.items.size() > kMaxAgendaItems) {
        read.notes << Quoted(name) + QStringLiteral(": строк %1, после %2-й отброшены")
                                         .arg(read.items.size())
                                         .arg(kMaxAgendaItems);
        read.items.erase(read.items.begin() + kMaxAgendaItems, read.items.end());
    }
    qsizetype cut = 0, first = -1;
    for (qsizetype i = 0; i < read.items.size(); ++i) {
        QString& item = read.items[i];
        if (item.size() <= kMaxAgendaLineLength)
            continue;
        // A cut never splits a surrogate pair.
        item.truncate(item[kMaxAgendaLineLength - 1].isHighSurrogate() ? kMaxAgendaLineLength - 1
                                                                       : kMaxAgendaLineLength);
        item.squeeze();
        if (first < 0)
            first = i;
        ++cut;
    }
    if (cut > 0)
        read.notes << Quoted(name) + QStringLiteral(": строк длиннее %1 символов: %2 (первая %3-я), обрезаны")
                                         .arg(kMaxAgendaLineLength)
                                         .arg(cut)
                                         .arg(first + 1);
    return read;
}

} // namespace

TAgendaText ReadAgendaFile(const QString& name, QByteArrayView bytes)
{
    return Bounded(name, DecodeFile(bytes), QStringLiteral("Файл "));
}

TAgendaText ReadStoredAgendaText(const QString& name, const QString& text)
{
    return Bounded(name, DecodeStored(text), QStringLiteral("Текст "));
}

} // namespace rudivi
