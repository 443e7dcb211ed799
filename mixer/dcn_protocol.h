// The conference central unit's messages as the Mixer speaks them over TCP
// port 9451: the 16-byte header, the calls the Mixer sends, the exact
// keep-alive, the byte codec of parameters, and the reader that cuts the
// unit's byte stream into messages and decodes each body by its FnId.
//
// All integers are little-endian. A call is the header, the FnId once more,
// then the parameters back to back (no count, length or type tag). An
// incoming message is the header, then (unless it is the unit's own
// keep-alive traffic, FnId 17520) the repeated FnId, then for a reply the
// error word, then the body.
#pragma once

#include "link/message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace rudivi::mixer {

using link::TArrayOfVariant;
using link::TVariant;

inline constexpr int kDCNPort = 9451;

inline constexpr std::uint8_t kMsgCall = 3;
inline constexpr std::uint8_t kMsgReply = 4;
inline constexpr std::uint8_t kMsgKeepAlive = 0x27;
inline constexpr std::uint8_t kCallMark = 0x43; // byte 3 of every call
inline constexpr std::uint16_t kFnKeepAlive = 17520;

inline constexpr int kHeaderSize = 16;
// No message of the unit is longer; a longer Len means the stream is lost.
inline constexpr std::uint32_t kMaxMessageLen = 64 * 1024;

struct TDCNHeader {
    std::uint8_t MsgType = 0;
    std::uint16_t FnId = 0;
    std::uint8_t _43 = 0;
    std::uint32_t Len = 0;
    std::uint32_t Reserved1 = 0;
    std::uint32_t Reserved2 = 0;
};

// Reads a header from 16 bytes.
TDCNHeader ReadHeader(const char* bytes);

// The smallest Len a message with this header can have: 16 for the unit's
// keep-alive traffic, 20 for a reply (repeated FnId and error word), else 18.
std::uint32_t MinimumLen(const TDCNHeader& header);

// ---- the codec ----

// The number of bytes a value encodes to.
int VariantByteSize(const TVariant& value);
// The bytes of a value: a text's characters (8-bit or UTF-16LE), or the first
// bytes of the value (a Boolean true gives 0xFF).
QByteArray VariantToBytes(const TVariant& value);
// A value of exactly `type` from the front of `field`; nullopt when a fixed
// width does not fit. An 8-bit text (0x0100) runs to the first zero byte or
// the end of the field, a UTF-16 text to the first zero unit or the end.
std::optional<TVariant> BytesToVariant(QByteArrayView field, std::uint16_t type);

// One field of a constant layout: its type code and its size in bytes.
struct TFieldSpec {
    std::uint16_t type;
    int size;
};
// The 13 bytes of the settings (FnIds 21 and 32), in TMMSettings order.
extern const std::span<const TFieldSpec> kSettingsLayout;
// The 150 bytes of the version reply (FnId 4102).
extern const std::span<const TFieldSpec> kVersionLayout;
// The bytes a layout covers.
int LayoutSize(std::span<const TFieldSpec> layout);

// Decodes the fields of a layout from the front of `body`, moving on by each
// field's size; false (and nothing appended) when the body is shorter.
bool DecodeFields(QByteArrayView body, std::span<const TFieldSpec> layout, TArrayOfVariant& values);

// The values of an incoming body by its FnId; nullopt when the body does not
// fit the FnId's layout (a count past its end, a fixed layout cut short).
// An FnId without a layout gives no values.
std::optional<TArrayOfVariant> DecodeBody(std::uint16_t FnId, QByteArrayView body);

// ---- calls ----

// The bytes of one call: header with type 3 and 0x43, the FnId (low 16 bits)
// at offsets 1 and 16, the total length at 4, then the parameters.
QByteArray BuildPacket(std::uint32_t FnId, const TArrayOfVariant& params);
// The Mixer's 16-byte keep-alive: 27 70 44 00 10 00 00 00, eight zeros.
QByteArray KeepAlivePacket();

// ---- the reader ----

struct TDCNMessage {
    TDCNHeader header;
    std::uint16_t Err = 0;
    TArrayOfVariant params;
};

// Takes the unit's messages out of its byte stream. Len delimits every
// message: a message whose body does not fit its layout is dropped (and
// reported), and the next one is read where Len says, also behind an error
// reply that carries a body. A Len below the header and its prefix or above
// kMaxMessageLen cannot be framed: the stream fails (reported once) and the
// link must end. A message split across blocks waits until it is whole, so
// at most one message plus one block is ever buffered.
class TDCNReader {
public:
    using Reporter = std::function<void(const QString&)>;

    explicit TDCNReader(Reporter report = {});

    // Appends a received block. False once the stream has failed; the
    // messages framed before the failure can still be taken.
    bool Append(QByteArrayView block);
    // The next whole message to hand on (the unit's keep-alive traffic is
    // never handed on), or nullopt when none is buffered.
    std::optional<TDCNMessage> Next();

    bool Failed() const { return failed_; }
    qsizetype Pending() const { return buffer_.size() - pos_; }

private:
    void Fail(const QString& why);
    void CheckHeads();

    Reporter report_;
    QByteArray buffer_;
    qsizetype pos_ = 0;  // the first message not yet taken
    qsizetype scan_ = 0; // the first message whose Len is not yet checked
    bool failed_ = false;
};

} // namespace rudivi::mixer
