#include "registration/cardreader/card_code.h"

#include <gtest/gtest.h>

namespace rudivi::registration {
namespace {

struct TDecodeCase {
    int raw;
    int card;
};

TEST(DecodeCardBits, WorkedValues)
{
    const TDecodeCase cases[] = {
        {65537, 131584},          // facility 1, number 1
        {820999, 336566},         // facility 12, number 34567
        {128, 1},                 // facility 0, number 128
        {16777215, 16777215},     // facility 255, number 65535
        {0, 0},
        {static_cast<int>(0xFF000000u), 0}, // bits 24..31 are ignored
        {16777216 + 128, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeCardBits(c.raw), c.card) << "raw " << c.raw;
}

TEST(DecodeCardBits, EverySingleBitMovesToItsPlace)
{
    const int target[24] = {9, 5, 4, 10, 3, 11, 8, 0, 1, 7, 2, 6,
                            14, 12, 15, 13, 17, 19, 16, 18, 22, 20, 23, 21};
    for (int bit = 0; bit < 24; ++bit)
        EXPECT_EQ(DecodeCardBits(1 << bit), 1 << target[bit]) << "raw bit " << bit;
}

struct TLineCase {
    const char* line;
    int raw;
};

TEST(CardRawCode, ReaderLines)
{
    const TLineCase cases[] = {
        {"Z2 12,34567\r\n", 820999},
        {"12,34567\r\n", 34567},              // no blank: facility 0
        {"Z2 0,128\r\n", 128},
        {"Z2 255,65535\r\n", 16777215},
        {"Z2 1,65536\r\n", 2 * 65536},        // the number carries into the facility
        {"Z2 256,1\r\n", 16777217},           // bits above 23 stay in the raw code
        {"Z2 ,\r\n", 0},
        {"Z2 x,y\r\n", 0},
        {"Z2 3,\r\n", 3 * 65536},
        {"Z2 70000,70000\r\n", static_cast<int>(70000u + 70000u * 65536u)}, // 32-bit wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardRawCode(QByteArrayView(c.line)), c.raw) << c.line;
}

TEST(CardLineBuffer, LineSplitOverSeveralReadsIsDeliveredOnceComplete)
{
    TCardLineBuffer lines;
    EXPECT_EQ(lines.Receive("Z2 12,"), std::nullopt);
    EXPECT_EQ(lines.Receive("345"), std::nullopt);
    EXPECT_EQ(lines.Receive("67\r"), std::nullopt);
    EXPECT_EQ(lines.Receive("\n"), 336566);
    EXPECT_EQ(lines.Buffered(), 0);
}

TEST(CardLineBuffer, TwoLinesInOneReadGiveTheFirstCardOnly)
{
    TCardLineBuffer lines;
    EXPECT_EQ(lines.Receive("Z2 1,1\r\nZ2 12,34567\r\nZ2 0,"), 131584);
    EXPECT_EQ(lines.Buffered(), 0) << "the bytes after the first line end go with the buffer";
    EXPECT_EQ(lines.Receive("128\r\n"), std::nullopt) << "the dropped start is not joined to a later read";
    EXPECT_EQ(lines.Receive("Z2 0,128\r\n"), 1);

    // A line begun in an earlier read is finished by the next one, whose
    // own second line is dropped.
    EXPECT_EQ(lines.Receive("Z2 12,345"), std::nullopt);
    EXPECT_EQ(lines.Receive("67\r\nZ2 1,1\r\n"), 336566);
    EXPECT_EQ(lines.Buffered(), 0);
}

TEST(CardLineBuffer, ZeroCodeDeliversNothing)
{
    TCardLineBuffer lines;
    EXPECT_EQ(lines.Receive("Z2 0,0\r\n"), std::nullopt);
    EXPECT_EQ(lines.Receive("noise\r\n"), std::nullopt);
    EXPECT_EQ(lines.Receive("Z2 0,128\r\n"), 1);
}

TEST(CardLineBuffer, FullBufferWithoutLineEndIsCleared)
{
    TCardLineBuffer lines;
    EXPECT_EQ(lines.Receive(QByteArray(TCardLineBuffer::kSize, 'x')), std::nullopt);
    EXPECT_EQ(lines.Buffered(), 0);
    EXPECT_EQ(lines.Receive("Z2 12,34567\r\n"), 336566);

    // A long run of noise in one read never grows the buffer past its size,
    // and the line after it still arrives.
    QByteArray noise(3 * TCardLineBuffer::kSize + 17, '7');
    EXPECT_EQ(lines.Receive(noise), std::nullopt);
    EXPECT_LT(lines.Buffered(), TCardLineBuffer::kSize);
    EXPECT_EQ(lines.Receive("Z2 1,1\r\n"), 131584);
    // Noise and a line end in the same read: the line is what the buffer held.
    EXPECT_EQ(lines.Receive(QByteArray(TCardLineBuffer::kSize + 5, '7') + "\r\n"), std::nullopt);
    EXPECT_EQ(lines.Buffered(), 0);
}

} // namespace
} // namespace rudivi::registration
