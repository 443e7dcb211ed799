// Packed messages and frames, byte for byte, and the frame reader's handling
// of split, joined, malformed and oversized frames.
#include "link/message.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace rudivi::link {
namespace {

QByteArray Hex(const char* text)
{
    // Blanks only group the digits for the eye and are removed before decoding, so "0100 0000" and
    // "01000000" give the same four bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Five values of different kinds, shared by the byte-for-byte pack test and the frame tests, so
// that a payload holding a number, a flag, text, bytes and a payload-less Null (placed last)
// crosses the wire.
TArrayOfVariant FiveValues()
{
    return {TVariant::Integer(5), TVariant::Boolean(true), TVariant::Text(QStringLiteral("ab")),
            TVariant::Bytes(Hex("010203")), TVariant::Null()};
}

TEST(PackMessage, BareOkIsTwelveBytesAndSixteenFramed)
{
    // A message without values still carries its value count: a 4-byte header length, two UTF-16
    // units for "OK" and a 4-byte zero count make 4 + 4 + 4 = 12 bytes.
    const QByteArray packed = PackMessage(QStringLiteral("OK"));
    EXPECT_EQ(packed, Hex("02000000 4F004B00 00000000"));
    const QByteArray frame = FrameMessage(packed);
    // The frame length counts its own 4 bytes as well as the packed message: 12 + 4 = 16.
    EXPECT_EQ(frame.size(), 16);
    EXPECT_EQ(frame.left(4), Hex("10000000"));
    EXPECT_EQ(frame.mid(4), packed);
}

TEST(PackMessage, EmptyHeaderGivesNoBytes)
{
    // The values given are dropped along with the empty header.
    EXPECT_TRUE(PackMessage(QString(), FiveValues()).isEmpty());
}

TEST(PackMessage, FiveValuesByteForByte)
{
    // Header "X" of one unit and a count of 5, then each value as its 2-byte type code and its
    // payload: 8 bytes for the numeric kinds, a 4-byte length in units and the content for text
    // and bytes ("ab" is 2 units, 4 bytes), nothing for Null.
    const QByteArray expected = Hex("01000000 5800 05000000"
                                    "0300 0500000000000000"
                                    "0B00 FFFF000000000000"
                                    "0201 02000000 61006200"
                                    "0001 03000000 010203"
                                    "0100");
    EXPECT_EQ(PackMessage(QStringLiteral("X"), FiveValues()), expected);

    // UnpackMessage consumes from the buffer it is given, so it works on a copy; the emptied copy
    // afterwards shows the whole message was taken.
    QByteArray buffer = expected;
    QString header;
    TArrayOfVariant params;
    EXPECT_TRUE(UnpackMessage(buffer, header, params));
    EXPECT_EQ(header, QStringLiteral("X"));
    EXPECT_EQ(params, FiveValues());
    // Text made with TVariant::Text must come back with the UString type code, not merely as equal
    // text.
    EXPECT_EQ(params[2].Type(), VarType::UString);
    EXPECT_TRUE(buffer.isEmpty());
}

// Every type code of the table travels with its code and value; the numeric
// kinds take 8 bytes with the value in its own width at the front.
TEST(PackMessage, EveryTypeCodeRoundTrips)
{
    struct Case {
        TVariant value;
        // The payload as hex, with the 2-byte type code left out because the loop writes it from
        // the value itself.
        const char* wire; // after the type code
    };
    const Case cases[] = {
        {TVariant::Empty(), ""},
        {TVariant::Null(), ""},
        {TVariant::SmallInt(-2), "FEFF000000000000"},
        {TVariant::Integer(-1), "FFFFFFFF00000000"},
        {TVariant::Single(1.0f), "0000803F00000000"},
        {TVariant::Double(1.0), "000000000000F03F"},
        {TVariant::CurrencyRaw(12345), "3930000000000000"},
        {TVariant::DateTime(2.5), "0000000000000440"},
        {TVariant::Boolean(false), "0000000000000000"},
        {TVariant::ShortInt(-1), "FF00000000000000"},
        {TVariant::Byte(200), "C800000000000000"},
        {TVariant::Word(0xABCD), "CDAB000000000000"},
        {TVariant::Cardinal(0xFFFFFFFFu), "FFFFFFFF00000000"},
        {TVariant::Int64(-2), "FEFFFFFFFFFFFFFF"},
        {TVariant::UInt64(0x0102030405060708ull), "0807060504030201"},
        {TVariant::Bytes(QByteArray()), "00000000"},
        {TVariant::Text(QStringLiteral("Я")), "010000002F04"},
        {TVariant::TypeOnly(0x2003), ""}, // an array code: the code alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.Type());
        // Each case is packed as a one-value message with header "V": header length 1, the unit, a
        // count of 1, then the type code and payload appended below.
        QByteArray expected = Hex("01000000 5600 01000000");
        // The type code goes on the wire low byte first.
        char code[2] = {char(c.value.Type() & 0xFF), char(c.value.Type() >> 8)};
        expected.append(code, 2).append(Hex(c.wire));
        const QByteArray packed = PackMessage(QStringLiteral("V"), {c.value});
        // Comparing hex text rather than raw bytes makes a failure print readable digits.
        EXPECT_EQ(packed.toHex(), expected.toHex());
        const std::optional<TMessage> m = ParseMessage(packed);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->params.size(), 1);
        EXPECT_EQ(m->params[0], c.value);
        // The type code is checked on its own too, so a failure names the code that changed.
        EXPECT_EQ(m->params[0].Type(), c.value.Type());
    }
}

TEST(TVariant, KeepsItsTypeCode)
{
    // Equality includes the type code: Byte(0) and Integer(0) differ even though both convert to
    // the same integer.
    EXPECT_NE(TVariant::Byte(0), TVariant::Integer(0));
    EXPECT_NE(TVariant::Cardinal(7), TVariant::Integer(7));
    EXPECT_EQ(TVariant::Byte(0).AsInteger(), TVariant::Integer(0).AsInteger());
    EXPECT_EQ(TVariant::Cardinal(0xFFFFFFFFu).AsInt64(), 4294967295LL);
    EXPECT_EQ(TVariant::Integer(-1).AsInt64(), -1);
    // Boolean true converts to -1, all bits set, not to 1.
    EXPECT_EQ(TVariant::Boolean(true).AsInteger(), -1);
    EXPECT_EQ(TVariant::Text(QStringLiteral(" 42 ")).AsInteger(), 42);
    EXPECT_EQ(TVariant::Integer(42).AsText(), QStringLiteral("42"));
    EXPECT_EQ(TVariant::Null().AsText(), QString());
    // The raw currency value is scaled by 10000 on conversion: 15000 reads as 1.5.
    EXPECT_DOUBLE_EQ(TVariant::CurrencyRaw(15000).AsDouble(), 1.5);
}

// A value's meaningless trailing bytes do not survive: the writer sets them
// to zero, so a re-sent value is clean.
TEST(UnpackMessage, IgnoresBytesBeyondTheValueWidth)
{
    // The Byte value arrives with 8 payload bytes of which only the first holds its value; the
    // other seven are ignored on reading and packed again as zeros.
    const std::optional<TMessage> m = ParseMessage(Hex("01000000 5600 01000000 1100 07FFFFFFFFFFFFFF"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->params[0], TVariant::Byte(7));
    EXPECT_EQ(PackMessage(QStringLiteral("V"), m->params), Hex("01000000 5600 01000000 1100 0700000000000000"));
}

TEST(UnpackMessage, OleTextArrivesAsUString)
{
    const QByteArray packed = PackMessage(QStringLiteral("T"), {TVariant::OleText(QStringLiteral("привет"))});
    // After the 4-byte header length, the one unit of "T" and the 4-byte count, offset 10 holds
    // the type code; OleText keeps its own code on the wire yet reads back as Text.
    EXPECT_EQ(packed.mid(10, 2), Hex("0800"));
    const std::optional<TMessage> m = ParseMessage(packed);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->params[0], TVariant::Text(QStringLiteral("привет")));
}

TEST(UnpackMessage, NullInTheMiddleDisturbsNothing)
{
    const TArrayOfVariant params{TVariant::Integer(1), TVariant::Null(), TVariant::Text(QStringLiteral("z")),
                                 TVariant::Empty(), TVariant::Byte(3)};
    const std::optional<TMessage> m = ParseMessage(PackMessage(QStringLiteral("N"), params));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->params, params);
}

TEST(UnpackMessage, BufferEdgeCases)
{
    QString header;
    TArrayOfVariant params{TVariant::Integer(1)};

    // An empty buffer is a valid empty message: the call returns true and clears the header and
    // the params left from before.
    QByteArray empty;
    EXPECT_TRUE(UnpackMessage(empty, header, params));
    EXPECT_TRUE(header.isEmpty());
    EXPECT_TRUE(params.isEmpty());

    // Eight bytes are too short for a packed message and are taken whole as the header text, one
    // byte per character, with the buffer consumed.
    QByteArray eight("ABCDEFGH");
    UnpackMessage(eight, header, params);
    EXPECT_EQ(header, QStringLiteral("ABCDEFGH"));
    EXPECT_TRUE(params.isEmpty());
    EXPECT_TRUE(eight.isEmpty());

    // Nine bytes are a packed message: header of one unit "A", no count left.
    QByteArray nine = Hex("01000000 4100 000000");
    // The count is cut short, so the result is false, but the header read so far is kept and the
    // buffer is still consumed.
    EXPECT_FALSE(UnpackMessage(nine, header, params));
    EXPECT_EQ(header, QStringLiteral("A"));
    EXPECT_TRUE(params.isEmpty());
    EXPECT_TRUE(nine.isEmpty());

    // Bytes behind the message stay in the buffer.
    QByteArray two = PackMessage(QStringLiteral("OK")) + PackMessage(QStringLiteral("NO"));
    // Only the first message is taken; the second stays in the buffer for the next call.
    EXPECT_TRUE(UnpackMessage(two, header, params));
    EXPECT_EQ(header, QStringLiteral("OK"));
    EXPECT_EQ(two, PackMessage(QStringLiteral("NO")));
}

TEST(UnpackMessage, CutShortValueIsTakenWithTheBytesPresent)
{
    QByteArray packed = PackMessage(QStringLiteral("C"), {TVariant::Integer(1), TVariant::Text(QStringLiteral("abc"))});
    // Removing 2 bytes takes away the last UTF-16 unit of "abc"; unpacking then keeps what is
    // present, text "ab", returns false and empties the buffer.
    packed.chop(2); // the last unit of the text
    QString header;
    TArrayOfVariant params;
    EXPECT_FALSE(UnpackMessage(packed, header, params));
    EXPECT_EQ(header, QStringLiteral("C"));
    EXPECT_EQ(params, (TArrayOfVariant{TVariant::Integer(1), TVariant::Text(QStringLiteral("ab"))}));
    EXPECT_TRUE(packed.isEmpty());
}

TEST(UnpackMessage, EveryByteValueSurvives)
{
    // All 256 byte values, zero and the high bytes included.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const std::optional<TMessage> m = ParseMessage(PackMessage(QStringLiteral("B"), {TVariant::Bytes(all)}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->params[0].AsBytes(), all);
}

// A packed message that its frame does not hold exactly is refused.
TEST(ParseMessage, RefusesMalformedContent)
{
    // Each case breaks one length or count. ParseMessage refuses every one, while UnpackMessage
    // must still shrink the buffer, so that a loop calling it always moves forward.
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"negative header length", "FFFFFFFF 4100 00000000"},
        {"header past the end", "05000000 4100 00000000"},
        {"negative count", "01000000 4100 FFFFFFFF"},
        {"count past the end", "01000000 4100 03000000 0100"},
        {"huge count", "01000000 4100 FFFFFF7F 0100"},
        {"negative text length", "01000000 4100 01000000 0201 FEFFFFFF"},
        {"text past the end", "01000000 4100 01000000 0201 09000000 6100"},
        {"negative byte count", "01000000 4100 01000000 0001 FFFFFFFF 00"},
        {"bytes past the end", "01000000 4100 01000000 0001 05000000 0102"},
        {"value cut short", "01000000 4100 01000000 0300 050000"},
        {"bytes left over", "01000000 4100 00000000 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseMessage(Hex(c.hex)));
        QByteArray buffer = Hex(c.hex);
        QString header;
        TArrayOfVariant params;
        UnpackMessage(buffer, header, params); // never crashes, always moves on
        EXPECT_LT(buffer.size(), Hex(c.hex).size());
    }
}

// Values cost far more in memory than their two wire bytes: a message may
// announce at most kMaxMessageValues of them.
TEST(ParseMessage, TakesAtMostTheValueBound)
{
    const auto nulls = [](std::int32_t n) {
        // Each Null costs only its 2-byte code on the wire, which makes a message at the bound
        // cheap to build.
        return PackMessage(QStringLiteral("N"), TArrayOfVariant(n, TVariant::Null()));
    };
    const std::optional<TMessage> full = ParseMessage(nulls(kMaxMessageValues));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->params.size(), kMaxMessageValues);
    EXPECT_FALSE(ParseMessage(nulls(kMaxMessageValues + 1)));
    QByteArray buffer = nulls(kMaxMessageValues + 1);
    QString header;
    TArrayOfVariant params;
    // One value over the bound is refused outright: no values at all are taken, not the first
    // kMaxMessageValues.
    EXPECT_FALSE(UnpackMessage(buffer, header, params));
    EXPECT_TRUE(params.isEmpty());
}

class FrameReaderTest : public ::testing::Test {
protected:
    QStringList reports;
    // Reports are collected in a list so the tests can count how many malformed frames were
    // noticed.
    TFrameReader reader{TFrameReader::kDefaultMaxFrame, [this](const QString& s) { reports << s; }};

    // Drains every message the reader can give from the bytes appended so far.
    QStringList Headers()
    {
        QStringList out;
        while (std::optional<TMessage> m = reader.Next())
            out << m->header;
        return out;
    }
};

TEST_F(FrameReaderTest, FrameSplitOverTwoChunksIsReadOnceWhole)
{
    const QByteArray frame = FramedMessage(QStringLiteral("PING"), FiveValues());
    // The first 7 bytes cover the 4-byte length and part of the payload; no message appears until
    // the rest arrives.
    ASSERT_TRUE(reader.Append(frame.left(7)));
    EXPECT_TRUE(Headers().isEmpty());
    ASSERT_TRUE(reader.Append(frame.mid(7)));
    const std::optional<TMessage> m = reader.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (TMessage{QStringLiteral("PING"), FiveValues()}));
    EXPECT_FALSE(reader.Next());
}

TEST_F(FrameReaderTest, TwoFramesInOneChunkAndAPartialThird)
{
    const QByteArray third = FramedMessage(QStringLiteral("BYE"));
    ASSERT_TRUE(reader.Append(FramedMessage(QStringLiteral("LOGIN"), {TVariant::Text(QStringLiteral("Mixer"))}) +
                              FramedMessage(QStringLiteral("PING")) + third.left(3)));
    EXPECT_EQ(Headers(), (QStringList{QStringLiteral("LOGIN"), QStringLiteral("PING")}));
    // Pending counts the bytes held for a frame not yet complete: here the 3 bytes of "BYE"
    // already appended.
    EXPECT_EQ(reader.Pending(), 3);
    ASSERT_TRUE(reader.Append(third.mid(3)));
    EXPECT_EQ(Headers(), QStringList{QStringLiteral("BYE")});
    EXPECT_EQ(reader.Pending(), 0);
    EXPECT_TRUE(reports.isEmpty());
}

// The frame's length, not its content, says where the next frame begins.
TEST_F(FrameReaderTest, MalformedFrameIsDroppedAndTheStreamGoesOn)
{
    QByteArray shortLength = FramedMessage(QStringLiteral("FIRST"), {TVariant::Integer(1)});
    // The length's low byte is lowered by 4, and the stream is cut to that claimed length. The
    // content then runs past its frame, so the frame is dropped with one report, and reading goes
    // on at "AFTER" where the length says the next frame starts.
    shortLength[0] = char(shortLength.size() - 4); // claims 4 bytes less than it holds
    const QByteArray after = FramedMessage(QStringLiteral("AFTER"));
    QByteArray stream = shortLength.left(shortLength.size() - 4) + after;
    ASSERT_TRUE(reader.Append(stream));
    EXPECT_EQ(Headers(), QStringList{QStringLiteral("AFTER")});
    EXPECT_EQ(reports.size(), 1);

    // Content that ends before its frame does is dropped too.
    reports.clear();
    // Five zero bytes behind the packed message make its content end before the frame does.
    QByteArray padded = PackMessage(QStringLiteral("PAD")) + QByteArray(5, '\0');
    ASSERT_TRUE(reader.Append(FrameMessage(padded) + after));
    EXPECT_EQ(Headers(), QStringList{QStringLiteral("AFTER")});
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(FrameReaderTest, ShortPayloadIsABareHeaderAndEmptyFrameAnEmptyMessage)
{
    // A 2-byte payload is read as the bare header "OK", and a frame holding only its length yields
    // a message with an empty header.
    ASSERT_TRUE(reader.Append(Hex("06000000 4F4B") + FrameMessage(QByteArray())));
    EXPECT_EQ(Headers(), (QStringList{QStringLiteral("OK"), QString()}));
}

TEST(FrameReader, OversizedOrImpossibleLengthEndsTheStream)
{
    const struct {
        const char* name;
        QByteArray head;
    } cases[] = {
        {"over the bound", Hex("01100000") /* 4097 */},
        {"negative", Hex("FFFFFFFF")},
        {"below its own 4 bytes", Hex("03000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reports = 0;
        // A bound of 4096 makes the 4097 length of the first case just over it.
        TFrameReader reader(4096, [&](const QString&) { ++reports; });
        ASSERT_TRUE(reader.Append(FramedMessage(QStringLiteral("OK"))));
        // After a good frame, a bad length makes Append return false and marks the reader failed.
        // It sends one report and keeps none of the bytes, and every later frame, even a good one,
        // is refused.
        EXPECT_FALSE(reader.Append(c.head + QByteArray(100, 'x')));
        EXPECT_TRUE(reader.Failed());
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(reader.Pending(), 0); // nothing of it is kept
        EXPECT_FALSE(reader.Next());
        EXPECT_FALSE(reader.Append(FramedMessage(QStringLiteral("OK"))));
    }
}

TEST(FrameReader, FrameAtTheBoundIsRead)
{
    const QByteArray packed = PackMessage(QStringLiteral("F"), {TVariant::Bytes(QByteArray(4000, 'p'))});
    // The bound equals the frame size including its 4-byte length, so a frame exactly at the bound
    // is accepted.
    TFrameReader reader(packed.size() + 4);
    ASSERT_TRUE(reader.Append(FrameMessage(packed)));
    const std::optional<TMessage> m = reader.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->params[0].AsBytes().size(), 4000);
}

} // namespace
} // namespace rudivi::link
