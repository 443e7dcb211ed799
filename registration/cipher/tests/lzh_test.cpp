// The compressor against an independent decoder written from the stream's
// description (lzss_reference.h), over a table of inputs, and its own edges:
// a lone flag byte at the end, a zero-filled ring, input past one 256 KB
// reader buffer, the rotation of deep insertions, and its memory.
#include "registration/cipher/lzh.h"
#include "registration/cipher/crypt_error.h"
#include "registration/cipher/tests/lzss_reference.h"
#include "registration/cipher/tests/sample_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace rudivi::registration {
namespace {

using testing::RandomBytes;
using testing::ReferenceDecode;
using testing::SampleText;
using testing::TLzssStream;

// Counts how often Code's reader and writer are called.
struct TCalls {
    int reads = 0;
    int writes = 0;
};

// Through the 256 KB buffers, the reader handing out at most `chunk` bytes a call.
QByteArray Code(TLzh& lzh, bool encode, const QByteArray& input, TCalls* calls = nullptr,
                std::size_t chunk = SIZE_MAX)
{
    // Runs the encoder or the decoder over input held in memory. The reader copies the next
    // min(size, chunk, remaining) bytes and returns 0 once everything is read; the writer appends
    // each block to output. For 600000 bytes asked for 262144 at a time, the reader hands out
    // 262144, 262144 and 75712, then 0.
    QByteArray output;
    qsizetype read = 0;
    const TLzhReader reader = [&](std::uint8_t* buffer, std::size_t size) {
        if (calls)
            ++calls->reads;
        // read never passes input.size(), so the subtraction is never negative before the cast to
        // size_t.
        const auto n = static_cast<qsizetype>(std::min({size, chunk, std::size_t(input.size() - read)}));
        if (n > 0)
            std::memcpy(buffer, input.constData() + read, static_cast<std::size_t>(n));
        read += n;
        return static_cast<std::size_t>(n);
    };
    const TLzhWriter writer = [&](const std::uint8_t* data, std::size_t size) {
        if (calls)
            ++calls->writes;
        output.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    };
    if (encode)
        lzh.LZHEncode(reader, writer);
    else
        lzh.LZHDecode(reader, writer);
    return output;
}

QByteArray Encode(TLzh& lzh, const QByteArray& plain, TCalls* calls = nullptr, std::size_t chunk = SIZE_MAX)
{
    return Code(lzh, true, plain, calls, chunk);
}

QByteArray Decode(TLzh& lzh, const QByteArray& packed, TCalls* calls = nullptr)
{
    return Code(lzh, false, packed, calls);
}

// Blocks of "a" and a 17-digit counter: the keys of the tree of "a" grow
// with every block, so each insertion walks the whole chain of its tree
// unless deep nodes are rotated up.
QByteArray GrowingKeys(int blocks)
{
    // Each block is 18 bytes: an 'a', then the counter padded to 17 digits. Block 42 is 'a',
    // fifteen zeros, then 42.
    QByteArray bytes;
    for (int i = 0; i < blocks; ++i)
        bytes += 'a' + QByteArray::number(i).rightJustified(17, '0');
    return bytes;
}

struct TCase {
    const char* what;
    QByteArray plain;
};

// The periods 4095, 4096 and 4097 sit at the 4096-byte ring size, so the repeats fall just inside,
// exactly at and just past the ring.
std::vector<TCase> Cases()
{
    return {
        {"one byte", "x"},
        {"two bytes", "xy"},
        {"three equal bytes", "zzz"},
        {"18 zero bytes match the ring's zero fill", QByteArray(18, '\0')},
        {"zeros", QByteArray(10000, '\0')},
        {"blanks", QByteArray(10000, ' ')},
        {"a run of one byte", QByteArray(5000, 'q')},
        {"text", SampleText(20000)},
        {"random", RandomBytes(20000, 7)},
        {"a period of 4095", RandomBytes(4095, 3).repeated(3)},
        {"a period of 4096", RandomBytes(4096, 4).repeated(3)},
        {"a period of 4097", RandomBytes(4097, 5).repeated(3)},
        {"growing keys", GrowingKeys(3000)},
        {"text past one reader buffer", SampleText(600000)},
    };
}

TEST(Lzh, TheIndependentDecoderReadsWhatTheEncoderWrites)
{
    TLzh lzh;
    lzh.LZHInit();
    // One TLzh serves every case after a single LZHInit, so no encoding may depend on the one
    // before it.
    for (const TCase& c : Cases()) {
        const QByteArray packed = Encode(lzh, c.plain);
        const TLzssStream stream = ReferenceDecode(packed);
        EXPECT_EQ(stream.plain, c.plain) << c.what;
        EXPECT_EQ(Decode(lzh, packed), c.plain) << c.what << ": our own decoder";
        for (const auto& item : stream.items) {
            // Every item is either a literal or a match of 3 to 18 bytes, the lengths that a 4-bit
            // field plus 3 can hold.
            ASSERT_TRUE(item.literal || (item.length >= 3 && item.length <= 18)) << c.what;
        }
        // With eight items per flag byte, n items take (n + 8) / 8 groups. Seven items take one
        // group; eight take two, the second a lone flag byte with nothing after it.
        EXPECT_EQ(stream.groups, (stream.items.size() + 8) / 8) << c.what << ": every group full but the last";
        EXPECT_EQ(stream.endsWithEmptyGroup, stream.items.size() % 8 == 0) << c.what;
    }
    lzh.LZHDone();
}

TEST(Lzh, CompressesWhatRepeats)
{
    TLzh lzh;
    lzh.LZHInit();
    // 10000 zero bytes must shrink below 1300, and 100000 text bytes below 60000.
    EXPECT_LT(Encode(lzh, QByteArray(10000, '\0')).size(), 1300);
    EXPECT_LT(Encode(lzh, SampleText(100000)).size(), 60000);
    const QByteArray random = RandomBytes(20000, 11);
    // For 20000 random bytes the bound is 20000 + 2500 + 2 = 22502.
    EXPECT_LE(Encode(lzh, random).size(), random.size() + random.size() / 8 + 2)
        << "incompressible bytes cost one flag byte per eight";
    // 18 zero bytes are one match into the ring's zero fill: a decoder that
    // fills its ring with blanks would read blanks.
    const QByteArray zeros = Encode(lzh, QByteArray(18, '\0'));
    ASSERT_FALSE(zeros.isEmpty());
    const TLzssStream stream = ReferenceDecode(zeros);
    ASSERT_EQ(stream.items.size(), 1);
    EXPECT_FALSE(stream.items[0].literal);
    EXPECT_EQ(stream.items[0].length, 18);
    lzh.LZHDone();
}

TEST(Lzh, EightItemsEndWithALoneFlagByteThatDecodes)
{
    TLzh lzh;
    lzh.LZHInit();
    const QByteArray packed = Encode(lzh, "abcdefgh");
    // Eight literals fill flag byte FF, and the encoder then writes a 00 flag byte with no items;
    // both decoders still return the eight bytes. Seven literals use only the seven low bits, 7F,
    // and need no trailing byte.
    EXPECT_EQ(packed.toHex(' '), QByteArray("\xFF" "abcdefgh" "\x00", 10).toHex(' '));
    EXPECT_EQ(Decode(lzh, packed), "abcdefgh");
    EXPECT_EQ(ReferenceDecode(packed).plain, "abcdefgh");

    const QByteArray seven = Encode(lzh, "abcdefg");
    EXPECT_EQ(seven.toHex(' '), QByteArray("\x7F" "abcdefg", 8).toHex(' '));
    EXPECT_EQ(Encode(lzh, QByteArray()), QByteArray()) << "nothing in, nothing out";
    EXPECT_EQ(Decode(lzh, QByteArray()), QByteArray());
    lzh.LZHDone();
}

TEST(Lzh, InputPastOneReaderBufferCrossesReaderCalls)
{
    TLzh lzh;
    lzh.LZHInit();
    // 262144 + 263144 + 5000 = 530288 bytes, more than two 256 KB buffers, so the reader calls
    // split the input inside both text and random bytes.
    const QByteArray plain = SampleText(262144) + RandomBytes(262144 + 1000, 9) + SampleText(5000);
    TCalls encoding;
    const QByteArray packed = Encode(lzh, plain, &encoding);
    EXPECT_GE(encoding.reads, 3) << "a full buffer, the rest, and the end";
    EXPECT_GE(encoding.writes, 2) << "a full output buffer, then the rest";
    TCalls decoding;
    EXPECT_EQ(Decode(lzh, packed, &decoding), plain);
    EXPECT_GE(decoding.reads, 3);
    EXPECT_EQ(ReferenceDecode(packed).plain, plain);

    // A reader that hands out little at a time gives the same stream.
    EXPECT_EQ(Encode(lzh, plain, nullptr, 1000), packed);
    lzh.LZHDone();
}

TEST(Lzh, DeepInsertionsAreRotatedToTheRootAndTheStreamStaysRight)
{
    TLzh lzh;
    lzh.LZHInit();
    const QByteArray plain = GrowingKeys(5000);
    const QByteArray packed = Encode(lzh, plain);
    // GrowingKeys(5000) must cause at least one rotation. The eight distinct bytes encoded next
    // leave Splays at zero, so the count covers only the latest encoding.
    EXPECT_GT(lzh.Splays(), 0);
    EXPECT_EQ(ReferenceDecode(packed).plain, plain);
    Encode(lzh, "abcdefgh");
    EXPECT_EQ(lzh.Splays(), 0) << "a shallow tree is left as it is";
    lzh.LZHDone();
}

TEST(Lzh, TruncatedOrHostileStreamsDecodeWithoutHarm)
{
    TLzh lzh;
    lzh.LZHInit();
    const QByteArray plain = SampleText(30000);
    const QByteArray packed = Encode(lzh, plain);
    // The cuts fall after 1 and 2 bytes, at half and one byte short. Our decoder must stop where
    // the reference does and return a prefix of the plain text.
    for (qsizetype cut : {qsizetype(1), qsizetype(2), packed.size() / 2, packed.size() - 1}) {
        const QByteArray part = Decode(lzh, packed.left(cut));
        EXPECT_EQ(part, ReferenceDecode(packed.left(cut)).plain) << "cut at " << cut;
        EXPECT_TRUE(plain.startsWith(part)) << "cut at " << cut;
    }
    // Twenty seeds of 3000 random bytes, read as a packed stream, must decode the same as with the
    // reference decoder.
    for (quint32 seed = 1; seed <= 20; ++seed) {
        const QByteArray noise = RandomBytes(3000, seed);
        EXPECT_EQ(Decode(lzh, noise), ReferenceDecode(noise).plain) << "seed " << seed;
    }
    lzh.LZHDone();
}

TEST(Lzh, MemoryThatCannotBeHadIsGivenBackAndTold)
{
    // failing picks which of the first three allocations returns nullptr. LZHInit must throw
    // kLzhInitError, every block it did get must be released, and encoding afterwards must throw
    // too.
    for (int failing = 1; failing <= 3; ++failing) {
        std::set<void*> held;
        int calls = 0;
        TLzhMemory memory;
        memory.allocate = [&](std::size_t size) -> void* {
            if (++calls == failing)
                return nullptr;
            void* block = std::malloc(size);
            held.insert(block);
            return block;
        };
        memory.release = [&](void* block) {
            held.erase(block);
            std::free(block);
        };
        TLzh lzh(memory);
        try {
            lzh.LZHInit();
            ADD_FAILURE() << "allocation " << failing << " failed: no error";
        } catch (const ECryptLib& e) {
            EXPECT_STREQ(e.what(), kLzhInitError);
        }
        EXPECT_TRUE(held.empty()) << "allocation " << failing << " failed: the others are given back";
        EXPECT_THROW(Encode(lzh, "abc"), ECryptLib) << "no coding without the buffers";
    }
}

TEST(CrcUpdate, StartedAtZeroWithoutTheFinalInversion)
{
    // The standard CRC-32 of "123456789" is CBF43926; started at 0 and left
    // uninverted, the same register gives 2DFD2D88.
    EXPECT_EQ(CrcUpdate(0, "123456789"), 0x2DFD2D88u);
    // Starting from all ones and inverting the result gives the standard value, so CrcUpdate is
    // the register update alone.
    EXPECT_EQ(CrcUpdate(0xFFFFFFFFu, "123456789") ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(CrcUpdate(0, ""), 0u);
    // Feeding "1234" and then "56789", starting from the first result, must equal one call over
    // all nine bytes.
    EXPECT_EQ(CrcUpdate(CrcUpdate(0, "1234"), "56789"), CrcUpdate(0, "123456789"));
}

} // namespace
} // namespace rudivi::registration
