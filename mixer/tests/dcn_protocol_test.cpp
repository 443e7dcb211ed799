/*
 * Checks the unit protocol at three levels: the packets built for calls, the value codec with its
 * fixed layouts, and TDCNReader, which frames a byte stream into messages. Expected bytes are
 * written as hex and compared as spaced hex strings, so a failure prints both byte runs. Each
 * reader case is fed whole, one byte at a time and in 7-byte blocks, so a message split across
 * blocks must frame the same way.
 */
#include "mixer/dcn_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rudivi::mixer;
namespace VT = rudivi::link::VarType;

namespace {

QByteArray Hex(const char* text)
{
    // Spaces are removed first so the expected bytes can be written grouped.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::string PacketHex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// These are short builders for the types used most in the cases.
TVariant W(std::uint16_t v) { return TVariant::Word(v); }
TVariant B(bool v) { return TVariant::Boolean(v); }
TVariant Y(std::uint8_t v) { return TVariant::Byte(v); }

} // namespace

// ---- calls ----

TEST(DcnCalls, KeepAliveIsTheExactSixteenBytes)
{
    EXPECT_EQ(PacketHex(KeepAlivePacket()), PacketHex(Hex("27 70 44 00 10 00 00 00 00 00 00 00 00 00 00 00")));
}

struct TCallCase {
    const char* name;
    std::uint32_t fn;
    TArrayOfVariant params;
    const char* bytes;
};

TEST(DcnCalls, BuildPacketGivesTheCallsBytes)
{
    // FnId is passed as 32 bits, but the packet carries only the low 16, as the 0x12345 case
    // shows; Booleans and bytes take one byte each.
    const std::vector<TCallCase> cases = {
        {"speaker on 12", 48, {W(12)}, "03 30 00 43 14 00 00 00 00 00 00 00 00 00 00 00 30 00 0c 00"},
        {"notebook 5 and 7", 42, {W(2), W(5), W(2), W(7), W(2)},
         "03 2a 00 43 1c 00 00 00 00 00 00 00 00 00 00 00 2a 00 02 00 05 00 02 00 07 00 02 00"},
        {"no parameters", 30, {}, "03 1e 00 43 12 00 00 00 00 00 00 00 00 00 00 00 1e 00"},
        {"FnId above a byte", 4147, {W(0)}, "03 33 10 43 14 00 00 00 00 00 00 00 00 00 00 00 33 10 00 00"},
        {"only the low 16 bits", 0x12345, {}, "03 45 23 43 12 00 00 00 00 00 00 00 00 00 00 00 45 23"},
        {"settings: Booleans and a byte take one byte each", 33,
         {W(1), W(4), W(30), B(true), B(true), Y(1), B(false), B(false), B(false)},
         "03 21 00 43 1e 00 00 00 00 00 00 00 00 00 00 00 21 00 01 00 04 00 1e 00 ff ff 01 00 00 00"},
    };
    for (const TCallCase& c : cases)
        EXPECT_EQ(PacketHex(BuildPacket(c.fn, c.params)), PacketHex(Hex(c.bytes))) << c.name;
}

// ---- the codec ----

struct TEncodeCase {
    const char* name;
    TVariant value;
    const char* bytes;
};

TEST(DcnCodec, EachValueEncodesToItsWidth)
{
    // Values are written little-endian at their type's width; texts carry neither a length nor a
    // terminator, so an empty text writes nothing.
    const std::vector<TEncodeCase> cases = {
        {"word", W(0x1234), "34 12"},
        {"16-bit signed", TVariant::SmallInt(-2), "fe ff"},
        {"integer", TVariant::Integer(-2), "fe ff ff ff"},
        {"single", TVariant::Single(1.0f), "00 00 80 3f"},
        {"cardinal", TVariant::Cardinal(0x01020304), "04 03 02 01"},
        {"double", TVariant::Double(1.0), "00 00 00 00 00 00 f0 3f"},
        {"date", TVariant::DateTime(2.0), "00 00 00 00 00 00 00 40"},
        {"int64", TVariant::Int64(-1), "ff ff ff ff ff ff ff ff"},
        {"uint64", TVariant::UInt64(5), "05 00 00 00 00 00 00 00"},
        {"Boolean true", B(true), "ff"},
        {"Boolean false", B(false), "00"},
        {"byte", Y(7), "07"},
        {"8-bit signed", TVariant::ShortInt(-1), "ff"},
        {"byte string, no length, no terminator", TVariant::Bytes("ab"), "61 62"},
        {"text as UTF-16LE", TVariant::Text(QStringLiteral("Яa")), "2f 04 61 00"},
        {"OLE text", TVariant::OleText(QStringLiteral("b")), "62 00"},
        {"empty text", TVariant::Text(QString()), ""},
    };
    for (const TEncodeCase& c : cases) {
        EXPECT_EQ(PacketHex(VariantToBytes(c.value)), PacketHex(Hex(c.bytes))) << c.name;
        // VariantByteSize must agree with the encoded length in every case.
        EXPECT_EQ(VariantByteSize(c.value), Hex(c.bytes).size()) << c.name;
    }
}

// A value of std::nullopt means decoding must fail.
struct TDecodeCase {
    const char* name;
    const char* bytes;
    std::uint16_t type;
    std::optional<TVariant> value;
};

TEST(DcnCodec, DecodingGivesAValueOfExactlyTheWantedType)
{
    // Only the type's width is read from the front and trailing bytes are ignored; texts stop at
    // their first zero or at the end; too few bytes give no value.
    const std::vector<TDecodeCase> cases = {
        {"word", "34 12 ff", VT::Word, W(0x1234)},
        {"16-bit signed", "fe ff", VT::SmallInt, TVariant::SmallInt(-2)},
        {"any non-zero byte is true", "02", VT::Boolean, B(true)},
        {"zero is false", "00", VT::Boolean, B(false)},
        {"byte", "80", VT::Byte, Y(0x80)},
        {"integer reads 4", "01 00 00 00 09", VT::Integer, TVariant::Integer(1)},
        {"double reads 8", "00 00 00 00 00 00 f0 3f", VT::Double, TVariant::Double(1.0)},
        {"8-bit text to its first zero", "41 42 00 43", VT::Bytes, TVariant::Bytes("AB")},
        {"8-bit text filling its field", "41 42", VT::Bytes, TVariant::Bytes("AB")},
        {"UTF-16 text to its first zero unit", "41 00 42 00 00 00 43 00", VT::UString, TVariant::Text("AB")},
        {"UTF-16 text, an odd last byte ignored", "41 00 42", VT::UString, TVariant::Text("A")},
        {"a word cut short", "34", VT::Word, std::nullopt},
        {"an integer cut short", "01 02 03", VT::Integer, std::nullopt},
        {"nothing for a Boolean", "", VT::Boolean, std::nullopt},
    };
    for (const TDecodeCase& c : cases) {
        const std::optional<TVariant> got = BytesToVariant(Hex(c.bytes), c.type);
        // Presence is compared first, so type and value are checked only when both sides have one.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->Type(), c.type) << c.name;
            EXPECT_EQ(*got, *c.value) << c.name;
        }
    }
}

TEST(DcnCodec, EightBitTextReadsThroughTheCodePage)
{
    // AsText reads 8-bit text through the code page, so these bytes give Cyrillic letters.
    const std::optional<TVariant> v = BytesToVariant(Hex("c0 e1 00"), VT::Bytes);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->AsText(), QStringLiteral("Аб"));
}

TEST(DcnCodec, TheConstantLayoutsCoverTheirBodies)
{
    // The version layout's 150 bytes match VersionBody: 2+50+4+1+29+2+1+50+11.
    EXPECT_EQ(LayoutSize(kSettingsLayout), 13);
    EXPECT_EQ(kSettingsLayout.size(), 9u);
    EXPECT_EQ(LayoutSize(kVersionLayout), 150);
    EXPECT_EQ(kVersionLayout.size(), 10u);
}

// ---- the reader ----

namespace {

struct TExpected {
    std::uint8_t type;
    std::uint16_t fn;
    std::uint16_t err;
    TArrayOfVariant values;
};

// A message of the unit, written out here byte by byte so that the test does
// not lean on the code it tests.
QByteArray Incoming(std::uint8_t type, std::uint16_t fn, const QByteArray& body, int err = -1, int len = -1)
{
    QByteArray m;
    m.append(static_cast<char>(type));
    m.append(static_cast<char>(fn & 0xFF));
    m.append(static_cast<char>(fn >> 8));
    m.append('\0');
    m.append(QByteArray(12, '\0'));
    // FnId 17520, the keep-alive, gets no second FnId copy after the 16-byte header.
    if (fn != 17520) {
        m.append(static_cast<char>(fn & 0xFF));
        m.append(static_cast<char>(fn >> 8));
    }
    // The error word is written only when err >= 0, which Reply always passes.
    if (err >= 0) {
        m.append(static_cast<char>(err & 0xFF));
        m.append(static_cast<char>(err >> 8));
    }
    m.append(body);
    // Passing len overrides the true size, to build messages whose Len lies.
    const std::uint32_t total = len >= 0 ? static_cast<std::uint32_t>(len) : static_cast<std::uint32_t>(m.size());
    // Len goes little-endian into header bytes 4..7 over the zero placeholders; mic14 below is 16
    // + 2 + 2 = 20 bytes with Len 20.
    for (int i = 0; i < 4; ++i)
        m[4 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
    return m;
}

QByteArray Reply(std::uint16_t fn, const char* body, int err = 0)
{
    return Incoming(4, fn, Hex(body), err);
}

QByteArray Field(const char* text, int size)
{
    QByteArray f(text);
    // Pads with zeros to size, or cuts a longer text.
    f.resize(size, '\0');
    return f;
}

QByteArray VersionBody()
{
    QByteArray b = Hex("03 00") + Field("unit", 50) + Hex("01 00 02 00") + Hex("03") + Field("name", 29) +
                   Hex("04 00") + Hex("05") + Field("more", 50) + Field("4.10.1", 11);
    return b;
}

struct TStreamCase {
    const char* name;
    QByteArray stream;
    std::vector<TExpected> delivered;
    bool fails = false;
};

std::vector<TDCNMessage> Feed(const QByteArray& stream, qsizetype block, bool& failed, int& reports)
{
    reports = 0;
    // reports counts every call of the reader's report callback.
    TDCNReader reader([&](const QString&) { ++reports; });
    std::vector<TDCNMessage> out;
    for (qsizetype at = 0; at < stream.size(); at += block) {
        // The last block may be shorter than block.
        const bool ok = reader.Append(QByteArrayView(stream).sliced(at, std::min(block, stream.size() - at)));
        while (std::optional<TDCNMessage> m = reader.Next())
            out.push_back(*m);
        if (!ok)
            break;
    }
    failed = reader.Failed();
    return out;
}

void ExpectDelivered(const std::vector<TDCNMessage>& got, const std::vector<TExpected>& want, const std::string& name)
{
    // Sizes are asserted first, so the loop indexes only within both vectors.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].header.MsgType, want[i].type) << name << " #" << i;
        EXPECT_EQ(got[i].header.FnId, want[i].fn) << name << " #" << i;
        EXPECT_EQ(got[i].Err, want[i].err) << name << " #" << i;
        EXPECT_EQ(got[i].params, want[i].values) << name << " #" << i;
    }
}

// mic14 decodes to this; placed after a bad message, it shows reading resumed where Len says.
const TExpected kMic14{3, 14, 0, {W(12)}};

std::vector<TStreamCase> StreamCases()
{
    const QByteArray mic14 = Incoming(3, 14, Hex("0c 00"));
    const QByteArray unitAlive = Incoming(0x27, 17520, {});
    // Failure cases by Len: 17 is below header plus FnId (18), 19 is below a reply's error word
    // (20), 15 is below a keep-alive's header (16), and 65537 is above 64 KiB.
    return {
        {"two messages in one block, in order", Reply(46, "02 00 05 00 00 07 00 00") + mic14,
         {{4, 46, 0, {W(5), W(7)}}, kMic14}},
        {"only the unit's keep-alives", unitAlive + unitAlive, {}},
        {"a unit keep-alive with bytes behind its header", Incoming(0x27, 17520, Hex("01 02 03 04")) + mic14,
         {kMic14}},
        {"an error reply without a body, the next read after its error word", Reply(39, "", 9) + mic14,
         {{4, 39, 9, {}}, kMic14}},
        {"an error reply with a body: no values, the next where Len says", Reply(46, "01 00 05 00 00", 6) + mic14,
         {{4, 46, 6, {}}, kMic14}},
        {"an FnId without a layout skips its body", Reply(2, "01 02 03 04 05 06") + mic14, {{4, 2, 0, {}}, kMic14}},
        {"FnId 12 arrives without values", Incoming(3, 12, Hex("01 00 05 00 00")), {{3, 12, 0, {}}}},
        {"a body longer than its layout: the rest skipped", Incoming(3, 15, Hex("0c 00 ff ff")) + mic14,
         {{3, 15, 0, {W(12)}}, kMic14}},
        {"an empty body delivers no values", Reply(46, ""), {{4, 46, 0, {}}}},
        {"notebook microphone", Incoming(3, 1, Hex("05 00 01 00 02 00")), {{3, 1, 0, {W(5), W(1), W(2)}}}},
        {"request list", Reply(37, "02 00 05 00 ff ff 07 00 ff ff"), {{4, 37, 0, {W(5), W(7)}}}},
        {"request withdrawn", Incoming(3, 6, Hex("09 00 ff ff")), {{3, 6, 0, {W(9)}}}},
        {"request added", Incoming(3, 7, Hex("aa aa aa aa 09 00 ff ff")), {{3, 7, 0, {W(9)}}}},
        {"notebook list", Reply(43, "02 00 05 00 00 00 ff 07 00 00 00 00"),
         {{4, 43, 0, {W(5), B(true), W(7), B(false)}}}},
        {"settings", Reply(32, "01 00 02 00 00 00 01 00 03 00 00 01 00"),
         {{4, 32, 0, {W(1), W(2), W(0), B(true), B(false), W(3), B(false), B(true), B(false)}}}},
        {"connected microphones", Reply(4147, "ff ff ff ff 02 00 05 00 01 00 00 09 00 02 00 00"),
         {{4, 4147, 0, {W(5), Y(1), W(9), Y(2)}}}},
        {"version: the tenth value is the last 11 bytes", Incoming(4, 4102, VersionBody(), 0),
         {{4, 4102, 0,
           {W(3), TVariant::Bytes("unit"), W(1), W(2), Y(3), TVariant::Bytes("name"), W(4), Y(5),
            TVariant::Bytes("more"), TVariant::Bytes("4.10.1")}}}},
        // Malformed bodies: dropped, and the next message read where Len says.
        {"a count past Len", Reply(46, "05 00 05 00 00 07 00 00") + mic14, {kMic14}},
        {"a notebook entry cut short", Reply(43, "01 00 05 00 00 00") + mic14, {kMic14}},
        {"settings cut short", Reply(32, "01 00 02 00 00 00 01 00 03 00 00 01") + mic14, {kMic14}},
        {"a version cut short", Incoming(4, 4102, VersionBody().left(149), 0) + mic14, {kMic14}},
        {"a word cut short", Incoming(3, 14, Hex("0c")) + mic14, {kMic14}},
        // Streams that cannot be framed end the link.
        {"Len below header and FnId", Incoming(3, 14, {}, -1, 17) + mic14, {}, true},
        {"a reply's Len below its error word", Incoming(4, 14, Hex("00"), -1, 19) + mic14, {}, true},
        {"a keep-alive's Len below its header", Incoming(0x27, 17520, {}, -1, 15), {}, true},
        {"Len above 64 KiB", Incoming(3, 14, Hex("0c 00"), -1, 65537), {}, true},
        {"messages before the bad one are delivered", mic14 + Incoming(3, 14, {}, -1, 0), {kMic14}, true},
    };
}

} // namespace

TEST(DcnReader, EachStreamDeliversItsMessages)
{
    for (const TStreamCase& c : StreamCases()) {
        for (qsizetype block : {c.stream.size(), qsizetype(1), qsizetype(7)}) {
            bool failed = false;
            int reports = 0;
            // max keeps the step at least 1 even for an empty stream.
            const std::vector<TDCNMessage> got = Feed(c.stream, std::max<qsizetype>(block, 1), failed, reports);
            const std::string name = std::string(c.name) + " (blocks of " + std::to_string(block) + ")";
            ExpectDelivered(got, c.delivered, name);
            EXPECT_EQ(failed, c.fails) << name;
        }
    }
}

TEST(DcnReader, AFailedStreamIsReportedOnceAndTakesNothingMore)
{
    int reports = 0;
    TDCNReader reader([&](const QString&) { ++reports; });
    // Len 3 fails framing at once; later appends are refused, only one report is made, and the
    // buffer is emptied.
    EXPECT_FALSE(reader.Append(Incoming(3, 14, {}, -1, 3)));
    EXPECT_FALSE(reader.Append(Incoming(3, 14, Hex("0c 00"))));
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(reader.Pending(), 0);
}

TEST(DcnReader, ADroppedBodyIsReported)
{
    bool failed = false;
    int reports = 0;
    // The count asks for entries that the body lacks: the body is dropped and reported once, and
    // the stream goes on.
    Feed(Reply(46, "05 00"), 64, failed, reports);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(failed);
}

TEST(DcnReader, ALongMessageWaitsUntilItIsWhole)
{
    // 16 header + 2 FnId + 2 error word + body gives exactly 65536, the largest Len accepted.
    QByteArray body(65536 - 20, '\0');
    const QByteArray big = Incoming(4, 2, body, 0);
    ASSERT_EQ(big.size(), 65536);
    TDCNReader reader;
    // The reader holds all 40000 bytes pending until the rest arrives.
    ASSERT_TRUE(reader.Append(QByteArrayView(big).first(40000)));
    EXPECT_FALSE(reader.Next());
    EXPECT_EQ(reader.Pending(), 40000);
    ASSERT_TRUE(reader.Append(QByteArrayView(big).sliced(40000)));
    const std::optional<TDCNMessage> m = reader.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.FnId, 2);
    EXPECT_EQ(reader.Pending(), 0);
}
