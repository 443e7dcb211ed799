// The frames' codec: round trips, the length word, the derived position code,
// hostile and truncated streams, and a cross-check with an independent LHA
// extractor whose "-lh1-" method is the same code family.
#include "controls/dib_codec.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <random>

using namespace rudivi::controls;

namespace {

// The byte-array forms of the codec. A null codec leaves the choice of codec object to
// LzhCompressBytes, and written receives the number of stream bytes produced.
QByteArray Compress(const QByteArray& input, int* written = nullptr, TLZH* codec = nullptr)
{
    return LzhCompressBytes(input, codec, written);
}

QByteArray Decompress(QByteArray stream, int* written = nullptr) { return LzhDecompressBytes(std::move(stream), written); }

QByteArray RandomBytes(qsizetype n, unsigned seed)
{
    // Seeded engines make each named input the same bytes on every run, so a failure can be
    // reproduced.
    std::mt19937 gen(seed);
    QByteArray bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// Bytes whose values are spread very unevenly (value k about 2^-(k+1) of the
// time), so that rare literals get long codes.
QByteArray SkewedBytes(qsizetype n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::geometric_distribution<int> dist(0.5);
    QByteArray bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(std::min(dist(gen), 255));
    return bytes;
}

// A period that does not divide the ring, so that matches run across its wrap.
QByteArray Periodic(qsizetype n, int period)
{
    QByteArray bytes(n, '\0');
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i % period) * 7 + (i / 5000));
    return bytes;
}

// One named input for the parameterised suites; the name becomes the test's suffix through the
// lambda given to INSTANTIATE_TEST_SUITE_P.
struct TRoundTrip {
    const char* name;
    std::function<QByteArray()> input;
};

class RoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTrip, DecodesToTheInputAndStartsWithItsSize)
{
    const QByteArray input = GetParam().input();
    int written = 0;
    const QByteArray stream = Compress(input, &written);
    // The count the codec reports must match the bytes it actually wrote.
    EXPECT_EQ(written, stream.size());
    // An empty input gives an empty stream, not a length word of zero.
    if (input.isEmpty()) {
        EXPECT_EQ(written, 0);
        EXPECT_TRUE(stream.isEmpty());
        return;
    }
    ASSERT_GE(stream.size(), 4);
    // The first four bytes hold the input's size as a little-endian 32-bit integer.
    EXPECT_EQ(qFromLittleEndian<qint32>(stream.constData()), input.size());
    int decodedCount = 0;
    const QByteArray decoded = Decompress(stream, &decodedCount);
    EXPECT_EQ(decodedCount, input.size());
    EXPECT_TRUE(decoded == input);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundTrip,
    ::testing::Values(TRoundTrip{"empty", [] { return QByteArray(); }},
                      TRoundTrip{"one_byte", [] { return QByteArray(1, 'A'); }},
                      TRoundTrip{"one_space", [] { return QByteArray(1, ' '); }},
                      TRoundTrip{"equal_38400", [] { return QByteArray(38400, '\x5a'); }},
                      TRoundTrip{"random_200k", [] { return RandomBytes(200 * 1024, 7); }},
                      TRoundTrip{"across_the_wrap", [] { return Periodic(20000, 97); }},
                      TRoundTrip{"shorter_than_lookahead", [] { return QByteArray("abcabcabcab"); }},
                      TRoundTrip{"spaces_like_the_ring", [] { return QByteArray(5000, ' '); }},
                      TRoundTrip{"skewed_300k", [] { return SkewedBytes(300 * 1024, 3); }},
                      TRoundTrip{"larger_than_io_buffer", [] { return Periodic(100000, 4095); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LzhCodec, EqualBytesShrink)
{
    // 38400 equal bytes must shrink to under 1200, so long matches really are found and coded.
    const QByteArray stream = Compress(QByteArray(38400, '\x5a'));
    EXPECT_LT(stream.size(), 1200);
}

TEST(LzhCodec, EveryRunStartsAfresh)
{
    // One codec object is reused for three runs; getting the first run's bytes again shows that no
    // state carries over from one run to the next.
    TLZH lzh;
    const QByteArray a = RandomBytes(5000, 1);
    const QByteArray first = Compress(a, nullptr, &lzh);
    Compress(RandomBytes(7000, 2), nullptr, &lzh);
    EXPECT_TRUE(Compress(a, nullptr, &lzh) == first);
}

TEST(LzhCodec, CompressesFromTheInputsPosition)
{
    QByteArray data = "header" + Periodic(3000, 31);
    QByteArray stream;
    QBuffer in(&data);
    QBuffer out(&stream);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    // Seeking past "header" checks that compression starts where the input device stands, not at
    // its beginning; 3000 is exactly the bytes left.
    in.seek(6);
    TLZH lzh;
    lzh.SetInputStream(&in);
    lzh.SetOutputStream(&out);
    lzh.Compress(3000);
    EXPECT_TRUE(Decompress(stream) == data.mid(6));
}

TEST(LzhCodec, SizeThatIsNotTheBytesLeftIsRefused)
{
    // Each size is one off, or negative, against the 10 bytes available; every one must be
    // refused.
    for (int size : {-1, 9, 11}) {
        QByteArray data(10, 'x');
        QByteArray stream;
        QBuffer in(&data);
        QBuffer out(&stream);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        TLZH lzh;
        lzh.SetInputStream(&in);
        lzh.SetOutputStream(&out);
        try {
            lzh.Compress(size);
            ADD_FAILURE() << "Size " << size << " was taken";
        } catch (const ELzrw1Exception& e) {
            EXPECT_STREQ(e.what(), lzh_text::kSizeMismatch);
        }
        // A refused size must write nothing, not even the length word.
        EXPECT_TRUE(stream.isEmpty()) << size;
    }
}

TEST(LzhCodec, StreamsThatCannotServeAreRefused)
{
    QByteArray data(10, 'x');
    QByteArray sink;
    QBuffer in(&data);
    QBuffer out(&sink);
    in.open(QIODevice::ReadOnly);
    TLZH lzh;
    auto textOf = [&](const std::function<void()>& run) -> std::string {
        try {
            run();
        } catch (const ELzrw1Exception& e) {
            return e.what();
        }
        return "no exception";
    };
    lzh.SetOutputStream(&out);
    // The checks run in a fixed order: with no input set, the input fault is reported even though
    // the output is not open either.
    EXPECT_EQ(textOf([&] { lzh.Compress(10); }), lzh_text::kBadInput); // no input
    lzh.SetInputStream(&in);
    EXPECT_EQ(textOf([&] { lzh.Compress(10); }), lzh_text::kBadOutput); // output not open
    // Decompress checks its output before it looks at whether the input device can report its
    // position.
    EXPECT_EQ(textOf([&] { lzh.Decompress(); }), lzh_text::kBadOutput);
    // A QProcess that was never started is a sequential device, so Decompress refuses it as input.
    QProcess sequential; // a device that cannot say where it is
    lzh.SetInputStream(&sequential);
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(textOf([&] { lzh.Decompress(); }), lzh_text::kBadInput);
}

TEST(LzhCodec, TruncatedStreamReadsAsZeroBitsAndStopsAtItsLength)
{
    const QByteArray input = RandomBytes(4000, 11);
    const QByteArray stream = Compress(input);
    const QByteArray cut = stream.left(stream.size() / 2);
    int written = 0;
    // Half the stream still decodes to the full declared length: bits missing past the end read as
    // zero.
    const QByteArray decoded = Decompress(cut, &written);
    EXPECT_EQ(written, input.size());
    EXPECT_EQ(decoded.size(), input.size());
    // What the kept half encodes comes out unchanged.
    EXPECT_TRUE(decoded.left(1000) == input.left(1000));

    // A bare length word: everything after it is zero bits.
    QByteArray word(4, '\0');
    qToLittleEndian<qint32>(777, word.data());
    // A stream holding only the length word gives 777 bytes decoded from zero bits.
    EXPECT_EQ(Decompress(word).size(), 777);
    // Extra zero bytes after the word change nothing, since they are the same bits the decoder
    // would read anyway.
    EXPECT_TRUE(Decompress(word) == Decompress(word + QByteArray(2, '\0')));
    // Less than a length word.
    EXPECT_EQ(Decompress(QByteArray()).size(), 0);
    // A single byte 5 reads as a length word whose missing high bytes are zero, so the length is
    // 5.
    EXPECT_EQ(Decompress(QByteArray(1, '\x05')).size(), 5);
}

TEST(LzhCodec, NegativeLengthDecodesNothing)
{
    // All ones read as the length -1, which decodes to nothing whatever follows it.
    QByteArray word(4, '\xff');
    int written = -1;
    EXPECT_TRUE(Decompress(word + RandomBytes(100, 5), &written).isEmpty());
    EXPECT_EQ(written, 0);
}

TEST(PositionCode, CountsPerLengthInIncreasingOrder)
{
    const TPositionCode& pc = PositionCode();
    // Pairs of (code length, how many positions have it): 1 + 3 + 8 + 12 + 24 + 16 = 64 codes.
    const std::vector<std::pair<int, int>> expected{{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}};
    std::size_t at = 0;
    for (const auto& [length, count] : expected)
        for (int i = 0; i < count; ++i, ++at)
            EXPECT_EQ(pc.length[at], length) << at;
    // Codes are aligned to the top of 8 bits, so each step adds 2 to the power (8 - previous
    // length): 32 after a 3-bit code, and 1 after an 8-bit one. The lengths fill the whole code
    // space, since 1/8 + 3/16 + 8/32 + 12/64 + 24/128 + 16/256 = 1.
    EXPECT_EQ(at, 64u);
    // The codes are prefix-free and in increasing order.
    for (std::size_t u = 1; u < 64; ++u)
        EXPECT_EQ(pc.code[u], pc.code[u - 1] + (1 << (8 - pc.length[u - 1]))) << u;
}

TEST(PositionCode, DecodeTableInvertsTheCode)
{
    const TPositionCode& pc = PositionCode();
    // Every one of the 256 possible byte values must map to a position whose code matches the top
    // bits of that byte.
    for (int b = 0; b < 256; ++b) {
        const int u = pc.decode[static_cast<std::size_t>(b)];
        const int length = pc.length[static_cast<std::size_t>(u)];
        EXPECT_EQ(pc.decodeLength[static_cast<std::size_t>(b)], length);
        // For example, any byte whose top 3 bits equal the first 3-bit code decodes to that
        // position with decodeLength 3, whatever its low 5 bits are.
        EXPECT_EQ(b >> (8 - length), pc.code[static_cast<std::size_t>(u)] >> (8 - length)) << b;
    }
}

// ---- cross-check with the system's LHA extractor ----------------------------

quint16 Crc16(const QByteArray& bytes)
{
    // The CRC-16 with the reflected polynomial 0xA001 and a start value of 0, computed over the
    // original bytes for the archive header.
    quint16 crc = 0;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

// A one-member level-0 archive holding `code` (our stream without its length
// word) as method "-lh1-".
QByteArray LhaArchive(const QByteArray& original, const QByteArray& code, const QByteArray& name)
{
    // The header's 32-bit fields are little-endian.
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    QByteArray body = "-lh1-";
    // The packed size counts only the code, and the original size lets the extractor know when to
    // stop, which is why the stream's own length word is left out.
    body += u32(static_cast<quint32>(code.size()));
    body += u32(static_cast<quint32>(original.size()));
    body += u32(0x5A210000); // a DOS date and time
    body += '\x20';          // attribute
    body += '\0';            // header level
    body += static_cast<char>(name.size());
    body += name;
    QByteArray crc(2, '\0');
    qToLittleEndian(Crc16(original), crc.data());
    body += crc;
    // The header checksum is the sum of the body bytes modulo 256, and the body's length goes in
    // the byte just before it.
    quint8 sum = 0;
    for (char c : body)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    QByteArray archive;
    archive += static_cast<char>(body.size());
    archive += static_cast<char>(sum);
    archive += body;
    archive += code;
    // A zero header-size byte ends the archive after its one member.
    archive += '\0'; // end of archive
    return archive;
}

class LhaCrossCheck : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(LhaCrossCheck, ExtractorReadsOurStream)
{
    // The test fails rather than skips when the extractor is missing.
    const QString lha = QStandardPaths::findExecutable(QStringLiteral("lha"));
    ASSERT_FALSE(lha.isEmpty()) << "lha (package lhasa) is not installed";
    const QByteArray input = GetParam().input();
    const QByteArray stream = Compress(input);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString archive = dir.filePath(QStringLiteral("set.lzh"));
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length word is cut off with mid(4), since the archive header carries the original
        // size instead.
        f.write(LhaArchive(input, stream.mid(4), "frame.bin"));
    }
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(lha, {QStringLiteral("xqf"), archive});
    // The wait is bounded at 30 seconds, so a hung extractor fails the test instead of blocking
    // the run.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile extracted(dir.filePath(QStringLiteral("frame.bin")));
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    // A byte-for-byte match, with the CRC check passed, shows that the extractor decodes our bit
    // stream as its own method.
    EXPECT_TRUE(extracted.readAll() == input);
}

// A subset of the round-trip inputs, which includes the wrap-around and skewed-literal cases.
INSTANTIATE_TEST_SUITE_P(
    Inputs, LhaCrossCheck,
    ::testing::Values(TRoundTrip{"one_byte", [] { return QByteArray(1, 'A'); }},
                      TRoundTrip{"equal_38400", [] { return QByteArray(38400, '\x5a'); }},
                      TRoundTrip{"random_200k", [] { return RandomBytes(200 * 1024, 7); }},
                      TRoundTrip{"across_the_wrap", [] { return Periodic(20000, 97); }},
                      TRoundTrip{"spaces_like_the_ring", [] { return QByteArray(5000, ' '); }},
                      TRoundTrip{"skewed_300k", [] { return SkewedBytes(300 * 1024, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
