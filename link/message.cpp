/*
 * Packs and reads the link's messages and splits a byte stream into framed messages. A packed
 * message is an int32 header length and UTF-16 header, an int32 value count, then for each value a
 * 2-byte type code and a payload chosen by WireKindOf; all numbers are little-endian. A frame
 * prefixes the packed bytes with an int32 length that counts itself. ParseMessage reads frames
 * strictly, and UnpackMessage reads a buffer leniently. TFrameReader buffers chunks, checks each
 * frame length as its four bytes arrive, and hands out messages from Next.
 */
#include "link/message.h"

#include "runtime/cp1251.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace rudivi::link {

namespace {

// Payloads this short are read whole as a bare Windows-1251 header. A packed message with a
// one-unit header already takes 4 + 2 + 4 = 10 bytes, so packing always exceeds this bound.
constexpr qsizetype kBareHeaderMax = 8;

void PutInt32(QByteArray& out, std::int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void PutUInt16(QByteArray& out, std::uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void PutUtf16(QByteArray& out, const QString& text)
{
    // The count is in UTF-16 code units, so a surrogate pair counts as two and is written as two
    // units.
    PutInt32(out, static_cast<std::int32_t>(text.size()));
    for (QChar c : text)
        PutUInt16(out, c.unicode());
}

QString Utf16FromLe(const char* p, qsizetype units)
{
    QString s(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        s[i] = QChar(qFromLittleEndian<std::uint16_t>(p + 2 * i));
    return s;
}

std::uint64_t WidthMask(std::uint16_t type)
{
    const int w = ValueWidth(type);
    // The mask covers the value's width in bytes: Byte gives 0xFF and Integer gives 0xFFFFFFFF. A
    // type-only width of 0 gives 0. Width 8 is handled apart, since shifting a 64-bit value by 64
    // is undefined.
    return w >= 8 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (8 * w)) - 1);
}

// Reads a packed message from a byte range. In strict mode every count and
// length must fit inside the range; otherwise a range that ends inside the
// message yields what is complete so far. A negative count or length is
// malformed in both modes.
class MessageParser {
public:
    MessageParser(const char* data, qsizetype size, bool strict)
        : p_(data), size_(size), strict_(strict) {}

    // False when the message is malformed or (in strict mode) cut short.
    bool Parse(QString& header, TArrayOfVariant& params)
    {
        header.clear();
        params.clear();
        std::int32_t n = 0;
        if (!ReadCount(n))
            return false;
        // Fit caps the units at what the range holds, so reading never runs past it. In lenient
        // mode a cut-short header keeps the units present.
        const qsizetype units = Fit(n, 2);
        header = Utf16FromLe(p_ + pos_, units);
        pos_ += 2 * units;
        if (units < n)
            return Short();
        std::int32_t c = 0;
        // ReadCount runs before the limit check, so a negative, missing (strict) or oversized
        // count ends the parse before any value is read.
        if (!ReadCount(c) || c > kMaxMessageValues)
            return false;
        for (std::int32_t i = 0; i < c; ++i) {
            if (Left() == 0)
                return Short();
            // Each value takes at least its 2-byte type code.
            if (strict_ && Left() / 2 < c - i)
                return false;
            if (!ReadValue(params))
                return false;
        }
        // Any truncation makes the result false even in lenient mode, though what was read stays
        // in header and params. Strict mode also rejects trailing bytes; lenient mode leaves them
        // for Consumed to report.
        return !truncated_ && (!strict_ || Left() == 0);
    }

    qsizetype Consumed() const { return pos_; }

private:
    qsizetype Left() const { return size_ - pos_; }

    // A missing or cut-short field ends the message: what was read so far
    // stands (lenient mode) and the whole range counts as read.
    bool Short()
    {
        // Moving pos_ to the end makes Consumed cover the whole range.
        pos_ = size_;
        truncated_ = true;
        return false;
    }

    // Reads a count; a negative one is malformed, a missing one counts as
    // zero (lenient) or is malformed (strict).
    bool ReadCount(std::int32_t& out)
    {
        out = 0;
        if (Left() < 4) {
            Short();
            // Lenient mode returns true with a zero count so the caller goes on, but truncated_
            // still makes Parse return false.
            return !strict_;
        }
        out = qFromLittleEndian<std::int32_t>(p_ + pos_);
        pos_ += 4;
        // A negative count is rejected in both modes; pos_ has already moved past it.
        return out >= 0;
    }

    // How many items of `width` bytes of the `count` asked for are present.
    qsizetype Fit(std::int32_t count, qsizetype width) const
    {
        // Count 5 of width 2 with 7 bytes left gives 7 / 2 = 3, so 3.
        const qsizetype present = Left() / width;
        return count < present ? count : present;
    }

    bool ReadValue(TArrayOfVariant& params)
    {
        if (Left() < 2)
            return Short();
        const std::uint16_t type = qFromLittleEndian<std::uint16_t>(p_ + pos_);
        pos_ += 2;
        switch (WireKindOf(type)) {
        case WireKind::TypeOnly:
            params.append(TVariant::TypeOnly(type));
            return true;
        case WireKind::Fixed8: {
            // Zero-filled, so a short tail read in lenient mode fills only the low bytes of the
            // raw value.
            char b[8] = {};
            const qsizetype have = Left() < 8 ? Left() : 8;
            if (have < 8 && strict_)
                return false;
            std::memcpy(b, p_ + pos_, static_cast<size_t>(have));
            pos_ += have;
            // FromRaw masks to the type's width, so a Byte keeps only the first of the eight
            // bytes.
            params.append(TVariant::FromRaw(type, qFromLittleEndian<std::uint64_t>(b)));
            if (have < 8)
                Short();
            return true;
        }
        case WireKind::Text: {
            std::int32_t m = 0;
            if (!ReadCount(m))
                return false;
            const qsizetype units = Fit(m, 2);
            if (units < m && strict_)
                return false;
            params.append(TVariant::Text(Utf16FromLe(p_ + pos_, units)));
            pos_ += 2 * units;
            if (units < m)
                Short();
            return true;
        }
        case WireKind::Bytes: {
            std::int32_t m = 0;
            if (!ReadCount(m))
                return false;
            const qsizetype bytes = Fit(m, 1);
            if (bytes < m && strict_)
                return false;
            params.append(TVariant::Bytes(QByteArray(p_ + pos_, bytes)));
            pos_ += bytes;
            if (bytes < m)
                Short();
            return true;
        }
        }
        return false;
    }

    const char* p_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool strict_;
    bool truncated_ = false;
};

} // namespace

WireKind WireKindOf(std::uint16_t type)
{
    // Codes not listed here, unknown ones included, are type-only: they are written as the code
    // alone with no payload.
    switch (type) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Boolean:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::Cardinal:
    case VarType::Int64:
    case VarType::UInt64:
        return WireKind::Fixed8;
    case VarType::OleStr:
    case VarType::UString:
        return WireKind::Text;
    case VarType::Bytes:
        return WireKind::Bytes;
    default:
        return WireKind::TypeOnly;
    }
}

int ValueWidth(std::uint16_t type)
{
    // This is the width in bytes that the value fills inside its 8-byte slot. Text, byte and
    // type-only kinds give 0.
    switch (type) {
    case VarType::ShortInt:
    case VarType::Byte:
        return 1;
    case VarType::SmallInt:
    case VarType::Boolean:
    case VarType::Word:
        return 2;
    case VarType::Integer:
    case VarType::Single:
    case VarType::Cardinal:
        return 4;
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Int64:
    case VarType::UInt64:
        return 8;
    default:
        return 0;
    }
}

// ---- TVariant ----

TVariant TVariant::TypeOnly(std::uint16_t type)
{
    return TVariant(type);
}

TVariant TVariant::FromRaw(std::uint16_t type, std::uint64_t raw)
{
    TVariant v(type);
    // Masking keeps equality exact: Integer(-1) is stored as 0xFFFFFFFF no matter which high bits
    // came in.
    v.raw_ = raw & WidthMask(type);
    return v;
}

TVariant TVariant::SmallInt(std::int16_t v) { return FromRaw(VarType::SmallInt, static_cast<std::uint16_t>(v)); }
TVariant TVariant::Integer(std::int32_t v) { return FromRaw(VarType::Integer, static_cast<std::uint32_t>(v)); }
TVariant TVariant::ShortInt(std::int8_t v) { return FromRaw(VarType::ShortInt, static_cast<std::uint8_t>(v)); }
TVariant TVariant::Byte(std::uint8_t v) { return FromRaw(VarType::Byte, v); }
TVariant TVariant::Word(std::uint16_t v) { return FromRaw(VarType::Word, v); }
TVariant TVariant::Cardinal(std::uint32_t v) { return FromRaw(VarType::Cardinal, v); }
TVariant TVariant::Int64(std::int64_t v) { return FromRaw(VarType::Int64, static_cast<std::uint64_t>(v)); }
TVariant TVariant::UInt64(std::uint64_t v) { return FromRaw(VarType::UInt64, v); }
TVariant TVariant::CurrencyRaw(std::int64_t v) { return FromRaw(VarType::Currency, static_cast<std::uint64_t>(v)); }
// True is stored as 0xFFFF, all ones across the Boolean's 2-byte width.
TVariant TVariant::Boolean(bool v) { return FromRaw(VarType::Boolean, v ? 0xFFFFu : 0u); }

TVariant TVariant::Single(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return FromRaw(VarType::Single, bits);
}

TVariant TVariant::Double(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return FromRaw(VarType::Double, bits);
}

TVariant TVariant::DateTime(double days)
{
    TVariant v = Double(days);
    // Date shares Double's bit layout; only the type code differs.
    v.type_ = VarType::Date;
    return v;
}

TVariant TVariant::Text(const QString& s)
{
    TVariant v(VarType::UString);
    v.text_ = s;
    return v;
}

TVariant TVariant::OleText(const QString& s)
{
    TVariant v(VarType::OleStr);
    v.text_ = s;
    return v;
}

TVariant TVariant::Bytes(const QByteArray& b)
{
    TVariant v(VarType::Bytes);
    v.bytes_ = b;
    return v;
}

namespace {

double BitsToDouble(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

float BitsToSingle(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::int64_t Saturate(double d)
{
    // NaN is the only value that is not equal to itself, and it maps to 0. The ±9.2e18 bounds lie
    // inside the int64 range (about ±9.22e18), so the cast below cannot overflow.
    if (!(d == d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

} // namespace

std::int64_t TVariant::AsInt64() const
{
    switch (type_) {
    // Signed kinds are sign-extended from their stored width: a SmallInt raw of 0xFFFF gives -1.
    case VarType::SmallInt: return static_cast<std::int16_t>(raw_);
    case VarType::Integer: return static_cast<std::int32_t>(raw_);
    case VarType::ShortInt: return static_cast<std::int8_t>(raw_);
    case VarType::Byte:
    case VarType::Word:
    case VarType::Cardinal:
    case VarType::UInt64: return static_cast<std::int64_t>(raw_);
    case VarType::Int64: return static_cast<std::int64_t>(raw_);
    case VarType::Boolean: return raw_ != 0 ? -1 : 0;
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::Currency: return Saturate(AsDouble());
    case VarType::OleStr:
    // Text is trimmed and parsed as a decimal integer. toLongLong gives 0 on failure, so "12x"
    // gives 0.
    case VarType::UString: return text_.trimmed().toLongLong();
    default: return 0;
    }
}

double TVariant::AsDouble() const
{
    switch (type_) {
    case VarType::Single: return BitsToSingle(static_cast<std::uint32_t>(raw_));
    case VarType::Double:
    case VarType::Date: return BitsToDouble(raw_);
    // Currency is a fixed-point count of ten-thousandths: a raw of 12345 gives 1.2345.
    case VarType::Currency: return static_cast<double>(static_cast<std::int64_t>(raw_)) / 10000.0;
    case VarType::UInt64: return static_cast<double>(raw_);
    case VarType::OleStr:
    case VarType::UString: return text_.trimmed().toDouble();
    default: return static_cast<double>(AsInt64());
    }
}

bool TVariant::AsBoolean() const
{
    switch (type_) {
    case VarType::Boolean: return raw_ != 0;
    case VarType::OleStr:
    case VarType::UString: {
        const QString t = text_.trimmed();
        // "true" in any case counts as true, and so does a nonzero integer. "1.5" fails toLongLong
        // and counts as false.
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0;
    }
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::Currency: return AsDouble() != 0.0;
    default: return AsInt64() != 0;
    }
}

QString TVariant::AsText() const
{
    // The first switch settles the text, byte and type-only kinds by wire kind; only Fixed8 values
    // fall through to be formatted by type.
    switch (WireKindOf(type_)) {
    case WireKind::Text: return text_;
    case WireKind::Bytes: return FromCp1251(bytes_);
    case WireKind::TypeOnly: return QString();
    case WireKind::Fixed8: break;
    }
    switch (type_) {
    case VarType::Boolean: return raw_ != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::UInt64: return QString::number(raw_);
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::Currency: return QString::number(AsDouble(), 'g', 15);
    default: return QString::number(AsInt64());
    }
}

QByteArray TVariant::AsBytes() const
{
    // Any other kind is sent as its AsText form, encoded in Windows-1251.
    return type_ == VarType::Bytes ? bytes_ : ToCp1251(AsText());
}

bool operator==(const TVariant& a, const TVariant& b)
{
    // All four fields are compared, so Text and OleText holding the same string are not equal.
    return a.type_ == b.type_ && a.raw_ == b.raw_ && a.text_ == b.text_ && a.bytes_ == b.bytes_;
}

// ---- packing ----

QByteArray PackMessage(const QString& header, const TArrayOfVariant& params)
{
    QByteArray out;
    // An empty header packs to no bytes at all, not even the value count.
    if (header.isEmpty())
        return out;
    PutUtf16(out, header);
    PutInt32(out, static_cast<std::int32_t>(params.size()));
    for (const TVariant& v : params) {
        PutUInt16(out, v.Type());
        switch (WireKindOf(v.Type())) {
        case WireKind::Text:
            PutUtf16(out, v.AsText());
            break;
        case WireKind::Bytes: {
            const QByteArray b = v.AsBytes();
            PutInt32(out, static_cast<std::int32_t>(b.size()));
            out.append(b);
            break;
        }
        case WireKind::Fixed8: {
            char b[8];
            // All eight raw bytes are written whatever the width. The high bytes are zero from
            // FromRaw's mask.
            qToLittleEndian(v.Raw(), b);
            out.append(b, 8);
            break;
        }
        case WireKind::TypeOnly:
            break;
        }
    }
    return out;
}

bool UnpackMessage(QByteArray& buffer, QString& header, TArrayOfVariant& params)
{
    header.clear();
    params.clear();
    if (buffer.isEmpty())
        return true;
    // A buffer this short is taken whole as a bare header; see kBareHeaderMax.
    if (buffer.size() <= kBareHeaderMax) {
        header = FromCp1251(buffer);
        buffer.clear();
        return true;
    }
    MessageParser parser(buffer.constData(), buffer.size(), false);
    const bool ok = parser.Parse(header, params);
    // On failure the whole buffer is dropped, so a caller looping until the buffer is empty always
    // makes progress. On success only this message's bytes go, and the next message stays.
    buffer.remove(0, ok ? parser.Consumed() : buffer.size());
    return ok;
}

std::optional<TMessage> ParseMessage(QByteArrayView bytes)
{
    TMessage m;
    if (bytes.size() <= kBareHeaderMax) {
        m.header = FromCp1251(bytes);
        return m;
    }
    MessageParser parser(bytes.data(), bytes.size(), true);
    // The strict parse rejects a payload with trailing bytes or any cut-short field.
    if (!parser.Parse(m.header, m.params))
        return std::nullopt;
    return m;
}

QByteArray FrameMessage(const QByteArray& packed)
{
    QByteArray out;
    out.reserve(packed.size() + 4);
    // The length counts its own 4 bytes: a 10-byte payload is framed as 14.
    PutInt32(out, static_cast<std::int32_t>(packed.size() + 4));
    out.append(packed);
    return out;
}

QByteArray FramedMessage(const QString& header, const TArrayOfVariant& params)
{
    return FrameMessage(PackMessage(header, params));
}

// ---- frame reader ----

TFrameReader::TFrameReader(std::int64_t maxFrame, Reporter report)
    : maxFrame_(maxFrame), report_(std::move(report))
{
}

void TFrameReader::Clear()
{
    buffer_.clear();
    pos_ = scan_ = 0;
    failed_ = false;
}

void TFrameReader::Release()
{
    // Frees memory. If nothing is pending, the buffer is dropped. If the capacity is more than
    // twice the pending bytes, those bytes move to a fresh buffer. Otherwise nothing changes.
    if (Pending() == 0) {
        buffer_ = QByteArray();
    } else if (buffer_.capacity() > 2 * Pending()) {
        buffer_ = buffer_.sliced(pos_); // a copy of the pending bytes alone
        // scan_ shifts by the same amount, so it still marks the next unchecked frame head.
        scan_ -= pos_;
    } else {
        return;
    }
    if (Pending() == 0)
        scan_ = 0;
    pos_ = 0;
}

void TFrameReader::Fail(const QString& why)
{
    // After Fail, Append returns false and Next returns nothing until Clear resets the reader.
    failed_ = true;
    buffer_.clear();
    pos_ = scan_ = 0;
    if (report_)
        report_(why);
}

void TFrameReader::Compact()
{
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        scan_ -= pos_;
        pos_ = 0;
    } else if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.remove(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
    }
}

// Checks the length of every frame that has begun in the buffer, so that an
// impossible or oversized frame ends the stream before its bytes pile up.
bool TFrameReader::CheckFrameHeads()
{
    while (buffer_.size() - scan_ >= 4) {
        const std::int32_t length = qFromLittleEndian<std::int32_t>(buffer_.constData() + scan_);
        // The length counts its own 4-byte prefix, so anything below 4 cannot be a frame.
        if (length < 4 || length > maxFrame_) {
            Fail(QStringLiteral("длина кадра %1 вне 4..%2: связь разорвана").arg(length).arg(maxFrame_));
            return false;
        }
        // A large frame gets its room at once, not by doubling as it comes.
        if (scan_ + length > buffer_.capacity())
            buffer_.reserve(scan_ + length);
        // scan_ jumps to the next frame's start and may lie past the buffer's end until those
        // bytes arrive. The loop resumes only once 4 bytes exist there.
        scan_ += length;
    }
    return true;
}

// Predicts the buffer size that Append(chunk) would reach: the start left by compaction plus the
// furthest frame end known from heads read across the pending and new bytes. With nothing pending
// and a 10-byte chunk whose head says 100, the result is 100.
std::int64_t TFrameReader::NeededFor(QByteArrayView chunk) const
{
    // Where Append's compaction leaves the bytes not yet taken.
    const std::int64_t start = pos_ < buffer_.size() / 2 ? pos_ : 0;
    const std::int64_t pending = Pending();
    const std::int64_t total = pending + chunk.size();
    std::int64_t at = scan_ - pos_; // the first frame whose length is unread
    std::int64_t needed = std::max(total, at);
    while (at + 4 <= total) {
        char head[4];
        for (int k = 0; k < 4; ++k) {
            const std::int64_t i = at + k;
            // A head may straddle the pending bytes and the chunk, so each byte is taken from
            // whichever side holds it.
            head[k] = i < pending ? buffer_.constData()[pos_ + i] : chunk.data()[i - pending];
        }
        const std::int32_t length = qFromLittleEndian<std::int32_t>(head);
        if (length < 4 || length > maxFrame_)
            break; // Append ends the stream at this frame
        at += length;
        needed = std::max(needed, at);
    }
    return start + needed;
}

bool TFrameReader::Append(QByteArrayView chunk)
{
    if (failed_)
        return false;
    // Compacting first keeps bytes already taken from the front from growing the buffer.
    Compact();
    buffer_.append(chunk.data(), chunk.size());
    return CheckFrameHeads();
}

std::optional<TMessage> TFrameReader::Next()
{
    // Every frame that starts before scan_ has a checked length.
    while (!failed_ && Pending() >= 4 && pos_ < scan_) {
        const std::int32_t length = qFromLittleEndian<std::int32_t>(buffer_.constData() + pos_);
        // The frame is not complete yet. pos_ stays on it so a later call retries once more bytes
        // arrive.
        if (Pending() < length)
            return std::nullopt;
        const QByteArrayView payload(buffer_.constData() + pos_ + 4, length - 4);
        std::optional<TMessage> m = ParseMessage(payload);
        // pos_ moves past the frame whether or not it parses, so a malformed frame is reported and
        // skipped without ending the stream.
        pos_ += length;
        lastFrame_ = length;
        if (m) {
            Compact();
            return m;
        }
        if (report_)
            report_(QStringLiteral("сбойный кадр длиной %1 байт отброшен").arg(length));
    }
    Compact();
    return std::nullopt;
}

} // namespace rudivi::link
