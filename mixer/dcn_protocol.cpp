/*
 * Builds the Mixer's outgoing packets, converts parameter values to and from little-endian bytes,
 * and cuts the unit's byte stream into decoded messages. TDCNReader keeps one buffer with two
 * cursors, pos_ ≤ scan_: Append adds a block and CheckHeads moves scan_ past each whole message
 * whose Len passes the bounds, while Next takes messages from pos_ up to scan_. For each message
 * Next reads the reply's error word and hands the body to DecodeBody, which picks fixed word
 * offsets, a counted list or a field table by FnId and decodes through BytesToVariant.
 */
#include "mixer/dcn_protocol.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace rudivi::mixer {

namespace VT = link::VarType;

namespace {

// Callers check beforehand that two bytes are readable at `p`.
std::uint16_t Word16(const char* p)
{
    return qFromLittleEndian<std::uint16_t>(p);
}

void PutWord16(QByteArray& bytes, qsizetype at, std::uint16_t value)
{
    qToLittleEndian<std::uint16_t>(value, bytes.data() + at);
}

// The sizes add up to 13 bytes; each size equals the decoded width of its type, so DecodeFields
// never meets a field too short for BytesToVariant.
constexpr std::array<TFieldSpec, 9> kSettingsFields{{
    {VT::Word, 2},    // OperatingMode
    {VT::Word, 2},    // ActiveMics
    {VT::Word, 2},    // MaxRequests
    {VT::Boolean, 1}, // AllowCancelRequest
    {VT::Boolean, 1}, // AllowMicroOff
    {VT::Word, 2},    // AttentionTone
    {VT::Boolean, 1}, // AmbientMicCtrl
    {VT::Boolean, 1}, // AutoMicOff
    {VT::Boolean, 1}, // PrioCancelAll
}};

// The sizes add up to 150 bytes; the word and byte fields match their decoded widths, and the
// Bytes fields take their whole slice.
constexpr std::array<TFieldSpec, 10> kVersionFields{{
    {VT::Word, 2},
    {VT::Bytes, 50},
    {VT::Word, 2},
    {VT::Word, 2},
    {VT::Byte, 1},
    {VT::Bytes, 29},
    {VT::Word, 2},
    {VT::Byte, 1},
    {VT::Bytes, 50},
    {VT::Bytes, 11}, // the version text
}};

// A fixed width by the decoding rule: 2, 8, 1, or 4 for every other code.
int DecodedWidth(std::uint16_t type)
{
    // Only BytesToVariant uses this, and only for codes other than Bytes and the two text types,
    // so Integer, Cardinal and Single fall to the default of 4.
    switch (type) {
    case VT::SmallInt:
    case VT::Word:
        return 2;
    case VT::Double:
    case VT::Date:
    case VT::Int64:
    case VT::UInt64:
        return 8;
    case VT::Boolean:
    case VT::ShortInt:
    case VT::Byte:
        return 1;
    default:
        return 4;
    }
}

// A body of a count word followed by `count` entries of `entrySize` bytes,
// `skip` bytes after the optional lead-in. Each entry gives what `take` adds.
template <typename Take>
std::optional<TArrayOfVariant> DecodeList(QByteArrayView body, qsizetype leadIn, qsizetype entrySize, Take take)
{
    // The count word sits right after the lead-in, so a body too short to hold it cannot be read.
    if (body.size() < leadIn + 2)
        return std::nullopt;
    const qsizetype count = Word16(body.data() + leadIn);
    const qsizetype first = leadIn + 2;
    // For FnId 4147 (lead-in 4, entries of 5 bytes) with a 14-byte body, first is 6 and 8 bytes
    // remain: a count of 1 fits, a count of 2 needs 10 and gives nullopt. The count is at most
    // 65535, so the product cannot overflow.
    if (count * entrySize > body.size() - first)
        return std::nullopt;
    TArrayOfVariant values;
    // Two per entry covers the lists that add a word and a flag for each entry.
    values.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        take(body.data() + first + i * entrySize, values);
    return values;
}

TVariant WordAt(const char* p)
{
    return TVariant::Word(Word16(p));
}

} // namespace

const std::span<const TFieldSpec> kSettingsLayout{kSettingsFields};
const std::span<const TFieldSpec> kVersionLayout{kVersionFields};

TDCNHeader ReadHeader(const char* bytes)
{
    TDCNHeader h;
    h.MsgType = static_cast<std::uint8_t>(bytes[0]);
    h.FnId = Word16(bytes + 1);
    h._43 = static_cast<std::uint8_t>(bytes[3]);
    h.Len = qFromLittleEndian<std::uint32_t>(bytes + 4);
    h.Reserved1 = qFromLittleEndian<std::uint32_t>(bytes + 8);
    h.Reserved2 = qFromLittleEndian<std::uint32_t>(bytes + 12);
    return h;
}

std::uint32_t MinimumLen(const TDCNHeader& header)
{
    // Gives 16 for the keep-alive FnId, whatever its type, 20 for a reply and 18 for any other
    // message.
    if (header.FnId == kFnKeepAlive)
        return kHeaderSize;
    return header.MsgType == kMsgReply ? kHeaderSize + 4 : kHeaderSize + 2;
}

// ---- the codec ----

int VariantByteSize(const TVariant& value)
{
    switch (value.Type()) {
    case VT::Bytes:
        return static_cast<int>(value.AsBytes().size());
    case VT::OleStr:
    case VT::UString:
        // Each UTF-16 unit of the text gives two bytes, for both text codes.
        return static_cast<int>(value.AsText().size()) * 2;
    case VT::SmallInt:
    case VT::Word:
        return 2;
    case VT::Integer:
    case VT::Single:
    case VT::Cardinal:
        return 4;
    case VT::Double:
    case VT::Date:
    case VT::Int64:
    case VT::UInt64:
        return 8;
    default:
        return 1;
    }
}

QByteArray VariantToBytes(const TVariant& value)
{
    switch (value.Type()) {
    case VT::Bytes:
        return value.AsBytes();
    case VT::OleStr:
    case VT::UString: {
        const QString text = value.AsText();
        QByteArray bytes(text.size() * 2, '\0');
        for (qsizetype i = 0; i < text.size(); ++i)
            PutWord16(bytes, i * 2, text[i].unicode());
        return bytes;
    }
    default: {
        QByteArray bytes(VariantByteSize(value), '\0');
        char raw[8];
        // The value's raw bits are laid out little-endian and the first VariantByteSize bytes are
        // kept, so a Word 0x1234 gives 34 12.
        qToLittleEndian<std::uint64_t>(value.Raw(), raw);
        std::memcpy(bytes.data(), raw, static_cast<size_t>(bytes.size()));
        return bytes;
    }
    }
}

std::optional<TVariant> BytesToVariant(QByteArrayView field, std::uint16_t type)
{
    if (type == VT::Bytes) {
        // A Bytes field stops at its first zero byte, or takes the whole field when it has none.
        const qsizetype end = field.indexOf('\0');
        return TVariant::Bytes(QByteArray(field.first(end < 0 ? field.size() : end).toByteArray()));
    }
    if (type == VT::OleStr || type == VT::UString) {
        QString text;
        // A trailing odd byte is ignored, as is everything after the first zero unit.
        for (qsizetype i = 0; i + 1 < field.size(); i += 2) {
            const char16_t unit = Word16(field.data() + i);
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
        return type == VT::OleStr ? TVariant::OleText(text) : TVariant::Text(text);
    }
    const int width = DecodedWidth(type);
    if (field.size() < width)
        return std::nullopt;
    char raw[8] = {};
    std::memcpy(raw, field.data(), static_cast<size_t>(width));
    std::uint64_t value = qFromLittleEndian<std::uint64_t>(raw);
    // Any nonzero byte becomes 0xFFFF, so true is stored the same way whichever byte the unit
    // sent.
    if (type == VT::Boolean)
        value = value != 0 ? 0xFFFFu : 0u;
    return TVariant::FromRaw(type, value);
}

int LayoutSize(std::span<const TFieldSpec> layout)
{
    int size = 0;
    for (const TFieldSpec& f : layout)
        size += f.size;
    return size;
}

bool DecodeFields(QByteArrayView body, std::span<const TFieldSpec> layout, TArrayOfVariant& values)
{
    // Checking the layout's total first means a short body appends nothing at all.
    if (body.size() < LayoutSize(layout))
        return false;
    qsizetype at = 0;
    for (const TFieldSpec& f : layout) {
        values.append(*BytesToVariant(body.sliced(at, f.size), f.type));
        at += f.size;
    }
    return true;
}

std::optional<TArrayOfVariant> DecodeBody(std::uint16_t FnId, QByteArrayView body)
{
    // Fixed words at given offsets: the body must hold `size` bytes.
    auto words = [&](qsizetype size, std::initializer_list<qsizetype> at) -> std::optional<TArrayOfVariant> {
        if (body.size() < size)
            return std::nullopt;
        TArrayOfVariant values;
        for (qsizetype offset : at)
            values.append(WordAt(body.data() + offset));
        return values;
    };
    switch (FnId) {
    case 1:
        // FnId 1 needs 6 bytes for three words at offsets 0, 2 and 4.
        return words(6, {0, 2, 4});
    case 4:
    case 37:
        return DecodeList(body, 0, 4, [](const char* e, TArrayOfVariant& v) { v.append(WordAt(e)); });
    case 6:
    case 11:
        return words(4, {0});
    case 7:
        // Only the word at offset 4 is taken, though 8 bytes are required.
        return words(8, {4});
    case 9:
    case 43:
        // Each 5-byte entry gives a word from its first two bytes and a flag from its last byte.
        return DecodeList(body, 0, 5, [](const char* e, TArrayOfVariant& v) {
            v.append(WordAt(e));
            v.append(TVariant::Boolean(e[4] != 0));
        });
    case 14:
    case 15:
    case 18:
    case 19:
        return words(2, {0});
    case 21:
    case 32:
    case 4102: {
        TArrayOfVariant values;
        if (!DecodeFields(body, FnId == 4102 ? kVersionLayout : kSettingsLayout, values))
            return std::nullopt;
        return values;
    }
    case 46:
        return DecodeList(body, 0, 3, [](const char* e, TArrayOfVariant& v) { v.append(WordAt(e)); });
    case 4147:
        return DecodeList(body, 4, 5, [](const char* e, TArrayOfVariant& v) {
            v.append(WordAt(e));
            v.append(TVariant::Byte(static_cast<std::uint8_t>(e[2])));
        });
    default:
        // An FnId without a layout gives an empty list, not nullopt, so Next still hands the
        // message on.
        return TArrayOfVariant{};
    }
}

// ---- calls ----

QByteArray BuildPacket(std::uint32_t FnId, const TArrayOfVariant& params)
{
    // The 18 zero bytes hold the header and the repeated FnId; the parameters follow from offset
    // 18. A call of FnId 14 with one Word is 20 bytes, and 20 is written at offset 4.
    QByteArray packet(kHeaderSize + 2, '\0');
    packet[0] = static_cast<char>(kMsgCall);
    packet[3] = static_cast<char>(kCallMark);
    for (const TVariant& v : params)
        packet += VariantToBytes(v);
    const auto fn = static_cast<std::uint16_t>(FnId & 0xFFFFu);
    PutWord16(packet, 1, fn);
    PutWord16(packet, 16, fn);
    qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(packet.size()), packet.data() + 4);
    return packet;
}

QByteArray KeepAlivePacket()
{
    QByteArray packet(kHeaderSize, '\0');
    packet[0] = static_cast<char>(kMsgKeepAlive);
    PutWord16(packet, 1, kFnKeepAlive);
    // The length 16 fits in the low byte, so the other three length bytes stay zero.
    packet[4] = static_cast<char>(kHeaderSize);
    return packet;
}

// ---- the reader ----

TDCNReader::TDCNReader(Reporter report) : report_(std::move(report)) {}

void TDCNReader::Fail(const QString& why)
{
    // The messages framed before the bad one are still handed on.
    failed_ = true;
    // Cutting at scan_ throws away only the unchecked bytes; messages between pos_ and scan_ can
    // still be taken.
    buffer_.truncate(scan_);
    if (report_)
        report_(why);
}

void TDCNReader::CheckHeads()
{
    while (!failed_ && buffer_.size() - scan_ >= kHeaderSize) {
        const TDCNHeader h = ReadHeader(buffer_.constData() + scan_);
        if (h.Len < MinimumLen(h) || h.Len > kMaxMessageLen) {
            Fail(QStringLiteral("central unit stream lost: message type %1, FnId %2 with length %3")
                     .arg(h.MsgType)
                     .arg(h.FnId)
                     .arg(h.Len));
            return;
        }
        // A message not yet whole stops the scan until the next block arrives.
        if (buffer_.size() - scan_ < static_cast<qsizetype>(h.Len))
            return;
        scan_ += h.Len;
    }
}

bool TDCNReader::Append(QByteArrayView block)
{
    if (failed_)
        return false;
    // When every message has been taken, the buffer is emptied instead of kept growing.
    if (pos_ > 0 && pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = scan_ = 0;
    } else if (pos_ > kMaxMessageLen) {
        buffer_.remove(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
    }
    buffer_.append(block.data(), block.size());
    CheckHeads();
    return !failed_;
}

std::optional<TDCNMessage> TDCNReader::Next()
{
    while (pos_ < scan_) {
        const char* start = buffer_.constData() + pos_;
        TDCNMessage m;
        m.header = ReadHeader(start);
        // pos_ moves on before any skip or drop, so a keep-alive or a message that does not fit
        // cannot stall the reader.
        pos_ += m.header.Len;
        if (m.header.FnId == kFnKeepAlive)
            continue;
        // Every checked Len is at least this prefix (MinimumLen), so the body's length is never
        // negative.
        qsizetype prefix = kHeaderSize + 2;
        if (m.header.MsgType == kMsgReply) {
            m.Err = Word16(start + prefix);
            prefix += 2;
        }
        const QByteArrayView body(start + prefix, m.header.Len - prefix);
        // A reply with a nonzero error word keeps its params empty even when it carries a body.
        if (!body.isEmpty() && m.Err == 0) {
            std::optional<TArrayOfVariant> values = DecodeBody(m.header.FnId, body);
            if (!values) {
                if (report_)
                    report_(QStringLiteral("central unit message dropped: FnId %1, a body of %2 bytes does not fit its layout")
                                .arg(m.header.FnId)
                                .arg(body.size()));
                continue;
            }
            m.params = std::move(*values);
        }
        return m;
    }
    return std::nullopt;
}

} // namespace rudivi::mixer
