// Our RIFF reader against files we make: what opens, and how many bytes a
// file that lies about its sizes leaves us holding.
#include "controls/lowfunc.h"
#include "testing/tones/wave_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace rudivi::controls {
namespace {

using rudivi::testing::MakeRiff;
using rudivi::testing::TRiffParts;

// Builds one RIFF chunk: the four-byte id, a 32-bit count of the content, the content, then a pad
// byte when that count is odd. For "abc" the result is 4 + 4 + 3 + 1 = 12 bytes, while the size
// field still says 3.
QByteArray Chunk(const char* id, const QByteArray& content)
{
    QByteArray out(id, 4);
    rudivi::testing::PutU32(out, std::uint32_t(content.size()));
    out += content;
    // The size field keeps the unpadded count, so a reader that skips only that many bytes lands
    // one byte short of the next chunk; the "odd chunk before data" case depends on this pad.
    if (content.size() & 1)
        out += '\0';
    return out;
}

TEST(WaveSoundRead, OpensOnlyWhatIsAWaveFileAndHoldsWhatTheFileHas)
{
    // A case holds a name, which is also its file name, the parts MakeRiff assembles, whether Open
    // must succeed, and the byte count DataSize and the first Read must report.
    struct Case {
        const char* name;
        TRiffParts parts;
        bool opens;
        qint64 held;
    };
    TRiffParts notWave;
    notWave.form = "AVI ";
    TRiffParts lower;
    lower.form = "wave";
    TRiffParts shortFmt;
    shortFmt.fmtSize = 14;
    TRiffParts extraInside;
    extraInside.formatTag = 2;
    // 22 bytes hold the 16 plain format bytes, the 2-byte extra count and the 4 extra bytes it
    // announces, so everything the count claims lies inside "fmt ".
    extraInside.fmtSize = 22;
    extraInside.extraCount = 4;
    extraInside.extraBytes = 4;
    TRiffParts extraPast;
    extraPast.formatTag = 2;
    // 20 bytes leave room for only 2 extra bytes, while the count asks for 60000, so Open must
    // refuse the file rather than read past the chunk.
    extraPast.fmtSize = 20;
    extraPast.extraCount = 60000;
    extraPast.extraBytes = 2;
    TRiffParts countPastFmt; // the count itself lies outside "fmt "
    countPastFmt.formatTag = 2;
    countPastFmt.fmtSize = 16;
    TRiffParts dataPast;
    // The data chunk claims far more than the 100 sample bytes written; the reader must hold only
    // what the file really has.
    dataPast.dataClaim = 0x7FFFFFF0;
    TRiffParts noData;
    noData.withData = false;
    TRiffParts noFmt;
    noFmt.withFmt = false;
    TRiffParts padded;
    // Three bytes of content make an odd chunk, so MakeRiff's file carries a pad byte before
    // "data".
    padded.before = Chunk("LIST", QByteArray("abc", 3));
    TRiffParts empty;
    empty.samples.clear();

    const Case cases[] = {
        {"plain PCM", {}, true, 100},
        {"not WAVE", notWave, false, 0},
        {"form type in lower case", lower, true, 100},
        {"fmt of 14 bytes", shortFmt, false, 0},
        {"extra bytes inside fmt", extraInside, true, 100},
        {"extra count past the chunk", extraPast, false, 0},
        {"extra count outside fmt", countPastFmt, false, 0},
        {"data past the end", dataPast, true, 100},
        {"no data", noData, false, 0},
        {"no fmt", noFmt, false, 0},
        {"odd chunk before data", padded, true, 100},
        {"empty data", empty, true, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        ASSERT_TRUE(rudivi::testing::WriteFile(file, MakeRiff(c.parts)));
        TWaveSoundRead reader;
        ASSERT_EQ(reader.Open(file), c.opens) << c.name;
        if (!c.opens)
            continue;
        EXPECT_EQ(reader.DataSize(), c.held) << c.name;
        // The 200-byte buffer is larger than any case holds (at most 100), so one Read takes the
        // whole chunk.
        QByteArray all(200, '\0');
        qint64 read = 0;
        ASSERT_TRUE(reader.Read(all.size(), all.data(), read)) << c.name;
        EXPECT_EQ(read, c.held) << c.name;
        // The chunk is used up; a reset reads it again.
        ASSERT_TRUE(reader.Read(all.size(), all.data(), read));
        EXPECT_EQ(read, 0) << c.name;
        ASSERT_TRUE(reader.Reset());
        // After Reset a 10-byte Read gives 10 for the 100-byte files and 0 for the empty one.
        ASSERT_TRUE(reader.Read(10, all.data(), read));
        EXPECT_EQ(read, std::min<qint64>(10, c.held)) << c.name;
    }
}

// With a format tag other than PCM, the bytes announced by the extra count are kept in
// Format().extra instead of being dropped.
TEST(WaveSoundRead, TheFormatOfAnotherTagKeepsItsExtraBytes)
{
    TRiffParts parts;
    parts.formatTag = 2;
    parts.channels = 2;
    parts.bits = 4;
    parts.fmtSize = 22;
    parts.extraCount = 4;
    parts.extraBytes = 4;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("adpcm.wav"));
    ASSERT_TRUE(rudivi::testing::WriteFile(file, MakeRiff(parts)));
    TWaveSoundRead reader;
    ASSERT_TRUE(reader.Open(file));
    ASSERT_TRUE(reader.Format().has_value());
    EXPECT_EQ(reader.Format()->wFormatTag, 2);
    EXPECT_EQ(reader.Format()->nChannels, 2);
    EXPECT_EQ(reader.Format()->extra.size(), 4);
}

TEST(WaveSoundRead, TruncatedAndMissingFilesDoNotOpen)
{
    QTemporaryDir dir;
    const QByteArray whole = MakeRiff({});
    // Each cut keeps only a prefix of a valid file: 0 is an empty file, 11 stops one byte short of
    // the 12-byte RIFF header, and the others end inside later parts.
    for (const int cut : {0, 4, 8, 11, 20, 30}) {
        const QString file = dir.filePath(QStringLiteral("cut%1.wav").arg(cut));
        ASSERT_TRUE(rudivi::testing::WriteFile(file, whole.left(cut)));
        TWaveSoundRead reader;
        EXPECT_FALSE(reader.Open(file)) << cut;
    }
    TWaveSoundRead reader;
    // A path that does not exist is refused the same way as a broken file.
    EXPECT_FALSE(reader.Open(dir.filePath(QStringLiteral("missing.wav"))));
}

} // namespace
} // namespace rudivi::controls
