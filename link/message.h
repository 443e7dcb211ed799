// Packed messages and their frames: the byte form of every exchange on the TCP
// link between a workstation and the Server.
//
// A packed message is a verb (UTF-16LE, with its unit count in front) and a
// list of typed values; a frame is the packed message with its total length
// (including the 4 length bytes) in front. All integers are little-endian.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace rudivi::link {

// The type codes a value can carry on the wire (OLE Automation numbering, and
// 0x0100 / 0x0102 for byte strings and texts). A received value keeps any
// other code as it came.
namespace VarType {
inline constexpr std::uint16_t Empty = 0x0000;
inline constexpr std::uint16_t Null = 0x0001;
inline constexpr std::uint16_t SmallInt = 0x0002;   // 16-bit signed
inline constexpr std::uint16_t Integer = 0x0003;    // 32-bit signed
inline constexpr std::uint16_t Single = 0x0004;     // 32-bit float
inline constexpr std::uint16_t Double = 0x0005;     // 64-bit float
inline constexpr std::uint16_t Currency = 0x0006;   // 64-bit, value * 10000
inline constexpr std::uint16_t Date = 0x0007;       // days since 1899-12-30
inline constexpr std::uint16_t OleStr = 0x0008;     // text, arrives as UString
inline constexpr std::uint16_t Boolean = 0x000B;    // 16-bit, True = 0xFFFF
inline constexpr std::uint16_t ShortInt = 0x0010;   // 8-bit signed
inline constexpr std::uint16_t Byte = 0x0011;       // 8-bit unsigned
inline constexpr std::uint16_t Word = 0x0012;       // 16-bit unsigned
inline constexpr std::uint16_t Cardinal = 0x0013;   // 32-bit unsigned
inline constexpr std::uint16_t Int64 = 0x0014;      // 64-bit signed
inline constexpr std::uint16_t UInt64 = 0x0015;     // 64-bit unsigned
inline constexpr std::uint16_t Bytes = 0x0100;      // raw bytes
inline constexpr std::uint16_t UString = 0x0102;    // text (UTF-16)
} // namespace VarType

// How a type code travels: as text, as bytes, as an 8-byte value, or alone.
enum class WireKind { TypeOnly, Fixed8, Text, Bytes };
WireKind WireKindOf(std::uint16_t type);

// The width in bytes of the value of a Fixed8 kind (0 for other kinds).
int ValueWidth(std::uint16_t type);

// One typed value. It keeps its type code end to end: Byte 0 is not
// Integer 0, and Cardinal 7 is not Integer 7.
class TVariant {
public:
    TVariant() = default; // Empty

    static TVariant Empty() { return TVariant(); }
    static TVariant Null() { return TypeOnly(VarType::Null); }
    static TVariant TypeOnly(std::uint16_t type);
    static TVariant SmallInt(std::int16_t v);
    static TVariant Integer(std::int32_t v);
    static TVariant Single(float v);
    static TVariant Double(double v);
    static TVariant CurrencyRaw(std::int64_t tenThousandths);
    static TVariant DateTime(double daysSince18991230);
    static TVariant Boolean(bool v);
    static TVariant ShortInt(std::int8_t v);
    static TVariant Byte(std::uint8_t v);
    static TVariant Word(std::uint16_t v);
    static TVariant Cardinal(std::uint32_t v);
    static TVariant Int64(std::int64_t v);
    static TVariant UInt64(std::uint64_t v);
    static TVariant Text(const QString& v);    // 0x0102
    static TVariant OleText(const QString& v); // 0x0008
    static TVariant Bytes(const QByteArray& v);
    // A Fixed8 kind from its 8 wire bytes: only the value's own width counts.
    static TVariant FromRaw(std::uint16_t type, std::uint64_t raw);

    std::uint16_t Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }
    bool IsText() const { return WireKindOf(type_) == WireKind::Text; }
    bool IsBytes() const { return type_ == VarType::Bytes; }

    // The 8 value bytes as they travel (zero beyond the value's width).
    std::uint64_t Raw() const { return raw_; }

    // Conversions in the manner of the original's variants: numbers convert
    // among themselves, Boolean True is -1 as a number, a text converts to a
    // number when it is one (else 0), Empty and Null give 0 or the empty text,
    // a byte string reads as Windows-1251 text.
    std::int64_t AsInt64() const;
    std::int32_t AsInteger() const { return static_cast<std::int32_t>(AsInt64()); }
    double AsDouble() const;
    bool AsBoolean() const;
    QString AsText() const;
    QByteArray AsBytes() const;

    friend bool operator==(const TVariant& a, const TVariant& b);

private:
    explicit TVariant(std::uint16_t type) : type_(type) {}

    std::uint16_t type_ = VarType::Empty;
    std::uint64_t raw_ = 0; // Fixed8 kinds
    QString text_;          // Text kinds
    QByteArray bytes_;      // Bytes
};

using TArrayOfVariant = QList<TVariant>;

// A verb with its parameters.
struct TMessage {
    QString header;
    TArrayOfVariant params;
    friend bool operator==(const TMessage&, const TMessage&) = default;
};

// Packs a message; an empty header gives an empty result (no bytes at all).
QByteArray PackMessage(const QString& header, const TArrayOfVariant& params = {});

// Unpacks the packed message at the front of the buffer and removes the bytes
// it read. It never fails: a buffer of at most 8 bytes is a bare header in
// Windows-1251; a buffer that ends inside a message yields what is complete so
// far (a value cut short is taken with the bytes present) and is consumed
// whole; a negative count or length, or more than kMaxMessageValues values,
// ends the message there and consumes the whole buffer. Returns whether the
// message was whole and well formed.
bool UnpackMessage(QByteArray& buffer, QString& header, TArrayOfVariant& params);

// More values than any message of the system carries (the clone's fullest
// "PING" reply holds 10 000): a message that announces more is malformed, so
// a frame of two-byte Nulls cannot make its reader build millions of values.
inline constexpr std::int32_t kMaxMessageValues = 65536;

// Reads exactly one packed message that fills `bytes` completely; nullopt when
// a count or length is negative, runs past the end, or bytes are left over, or
// when it announces more than kMaxMessageValues values.
// A payload of at most 8 bytes is a bare header in Windows-1251.
std::optional<TMessage> ParseMessage(QByteArrayView bytes);

// The frame of a packed message: its total length (message + 4) in front.
QByteArray FrameMessage(const QByteArray& packed);

// Shorthand for FrameMessage(PackMessage(header, params)).
QByteArray FramedMessage(const QString& header, const TArrayOfVariant& params = {});

// Takes the frames out of the byte stream of one connection.
//
// A frame's length delimits its message: the reader hands out the message of
// each frame and always moves on to the next frame, so a frame whose content
// and length disagree is dropped (and reported) instead of desynchronising the
// stream. A frame longer than the bound, or with a length below 4, ends the
// stream before its bytes are buffered: memory per connection stays within the
// bound plus one received chunk.
class TFrameReader {
public:
    static constexpr std::int64_t kDefaultMaxFrame = 64 * 1024 * 1024;
    using Reporter = std::function<void(const QString&)>;

    explicit TFrameReader(std::int64_t maxFrame = kDefaultMaxFrame, Reporter report = {});

    // Appends a received chunk. False once the stream has failed (then the
    // connection must end); a failed reader buffers nothing more.
    bool Append(QByteArrayView chunk);

    // The next message of a complete, well-formed frame, or nullopt when no
    // complete frame is buffered (or the stream has failed). Malformed frames
    // are skipped and reported.
    std::optional<TMessage> Next();

    bool Failed() const { return failed_; }
    // Bytes buffered and not yet taken.
    std::int64_t Pending() const { return buffer_.size() - pos_; }
    // Bytes the buffer holds in memory, taken or not.
    std::int64_t Held() const { return buffer_.capacity(); }
    // The bytes the buffer will need once `chunk` is appended: the bytes not
    // yet taken, the chunk, and the whole of every frame that has begun in
    // them (Append makes room for a frame as soon as its length is read).
    std::int64_t NeededFor(QByteArrayView chunk) const;
    std::int64_t MaxFrame() const { return maxFrame_; }
    // A new bound for the frames whose length has not been read yet.
    void SetMaxFrame(std::int64_t bytes) { maxFrame_ = bytes; }
    // The length of the frame Next handed out last.
    std::int64_t LastFrame() const { return lastFrame_; }
    // Gives the memory back that the bytes not yet taken do not need (after
    // a large frame).
    void Release();
    void Clear();

private:
    void Fail(const QString& why);
    bool CheckFrameHeads();
    void Compact();

    std::int64_t maxFrame_;
    Reporter report_;
    QByteArray buffer_;
    qsizetype pos_ = 0;  // start of the first frame not yet taken
    qsizetype scan_ = 0; // start of the first frame whose length is unchecked
    std::int64_t lastFrame_ = 0;
    bool failed_ = false;
};

} // namespace rudivi::link
