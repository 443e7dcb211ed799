// Image sets: layout, frame decoding with both deltas, refused headers, the
// nine-slice copy, the "Size" property, the sets the build ships and the
// set maker run as a program.
#include "controls/dib_codec.h"
#include "controls/xdi.h"
#include "controls/xdimake/glass_sets.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <random>

using namespace rudivi::controls;

namespace {

// Reads a shipped set file and unwraps its Size property; on failure it records the test failure
// and returns an empty array, which Parse then refuses.
QByteArray ResourceSet(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const std::optional<QByteArray> set = ReadSizeProperty(file.readAll());
    EXPECT_TRUE(set.has_value());
    return set.value_or(QByteArray());
}

// Four little-endian bytes, the width of every header word and of every frame length.
QByteArray Int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds the 18-byte set header: a 16-bit magic, then width, height, frame count and coding as
// 32-bit words; the defaults give coding 0 and the expected magic.
QByteArray Header(qint32 w, qint32 h, qint32 count, qint32 coding = 0, quint16 magic = kXdiMagic)
{
    QByteArray b(2, '\0');
    qToLittleEndian(magic, b.data());
    return b + Int32(w) + Int32(h) + Int32(count) + Int32(coding);
}

QByteArray LzhStream(QByteArray raw) { return LzhCompressBytes(std::move(raw)); }

QByteArray LzhDecoded(QByteArray stream) { return LzhDecompressBytes(std::move(stream)); }

// Appends one frame as the set stores it: the stream's byte count as a 32-bit word, then the
// stream.
QByteArray WithFrame(const QByteArray& header, const QByteArray& stream)
{
    return header + Int32(static_cast<qint32>(stream.size())) + stream;
}

// w × h × 4 bytes from a seeded generator, so each seed gives the same frame on every run.
QByteArray RandomFrame(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray frame(qsizetype(w) * h * 4, '\0');
    for (char& c : frame)
        c = static_cast<char>(gen() & 0xFF);
    return frame;
}

TEST(XdiSet, ShippedSetsHoldFiveFramesOf160By60)
{
    for (const QString& path : {OperatorGlassSet(), MemberGlassSet()}) {
        const QByteArray bytes = ResourceSet(path);
        const std::optional<TXdiSet> set = TXdiSet::Parse(bytes);
        ASSERT_TRUE(set) << path.toStdString();
        EXPECT_EQ(set->Width(), 160);
        EXPECT_EQ(set->Height(), 60);
        ASSERT_EQ(set->FrameCount(), 5);
        qsizetype sum = kXdiHeaderSize;
        for (int k = 1; k <= 5; ++k) {
            const QByteArray stream = set->FrameStream(k);
            // Each frame stream opens with its decoded length, 160 × 60 × 4 = 38400 bytes.
            EXPECT_EQ(qFromLittleEndian<qint32>(stream.constData()), 38400) << k;
            sum += 4 + set->StoredSize(k);
        }
        // The header plus a 4-byte length and the stored stream for each frame covers the whole
        // file, with nothing left over.
        EXPECT_EQ(sum, bytes.size());
    }
}

TEST(XdiSet, ShippedButtonHasClearCornersAndFramesGrowDarker)
{
    const std::optional<TXdiSet> set = TXdiSet::Parse(ResourceSet(OperatorGlassSet()));
    ASSERT_TRUE(set);
    // Starts above the largest possible sum, 3 × 255 = 765, so the first frame always passes.
    int lastCentre = 256 * 3;
    for (int k = 1; k <= set->FrameCount(); ++k) {
        QByteArray frame;
        ASSERT_EQ(DecodeFrame(*set, k, frame), TFrameFault::None);
        const QImage picture = FramePicture(frame, 160, 60);
        for (QPoint corner : {QPoint(0, 0), QPoint(159, 0), QPoint(0, 59), QPoint(159, 59)}) {
            const QRgb p = picture.pixel(corner);
            // The fourth byte of a frame picture is transparency, so 255 here is a fully clear
            // corner, and the colour there must be zero.
            EXPECT_EQ(qAlpha(p), 255) << "transparency at a corner, frame " << k;
            EXPECT_EQ(qRed(p) + qGreen(p) + qBlue(p), 0) << "colour at a corner, frame " << k;
        }
        // Transparency 0 at the centre; its colour sum must fall from one frame to the next.
        const QRgb centre = picture.pixel(80, 40);
        EXPECT_EQ(qAlpha(centre), 0) << "the centre is opaque";
        const int light = qRed(centre) + qGreen(centre) + qBlue(centre);
        EXPECT_LT(light, lastCentre) << k;
        lastCentre = light;
    }
}

TEST(XdiSet, UniformColourIsStoredAsZeroDeltas)
{
    const int w = 7, h = 3;
    // A frame is stored as colour triples for all w × h pixels, then one transparency byte per
    // pixel; here the 63 colour bytes are set and the 21 transparency bytes stay 0.
    QByteArray frame(w * h * 4, '\0');
    for (int i = 0; i < w * h; ++i) {
        frame[3 * i] = char(0x40);
        frame[3 * i + 1] = char(0x80);
        frame[3 * i + 2] = char(0xC0);
    }
    // Decompressing the encoder's output exposes the coded bytes: the first pixel as it is, then
    // only zero deltas through both chains.
    const QByteArray coded = LzhDecoded(EncodeFrame(frame));
    ASSERT_EQ(coded.size(), frame.size());
    EXPECT_EQ(coded.left(3), frame.left(3));
    for (int i = 3; i < 3 * w * h; ++i)
        EXPECT_EQ(coded[i], 0) << i;
    const std::optional<TXdiSet> set = TXdiSet::Parse(EncodeXdi(w, h, {frame}));
    ASSERT_TRUE(set);
    QByteArray decoded;
    ASSERT_EQ(DecodeFrame(*set, 1, decoded), TFrameFault::None);
    EXPECT_TRUE(decoded == frame);
}

TEST(XdiSet, DeltasRunAcrossRowsAndThePictureIsBlueGreenRedTransparency)
{
    // 2 x 2 pixels as stored: the colour chain runs on from the first row
    // into the second; the transparency chain likewise.
    QByteArray coded;
    // After the first pixel 10,20,30, each colour byte adds to the same channel of the previous
    // pixel, and each transparency byte to the previous transparency, so 5,1,1,1 becomes 5,6,7,8.
    for (int v : {10, 20, 30, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 1, 1, 1})
        coded += static_cast<char>(v);
    const std::optional<TXdiSet> set = TXdiSet::Parse(WithFrame(Header(2, 2, 1), LzhStream(coded)));
    ASSERT_TRUE(set);
    QByteArray frame;
    ASSERT_EQ(DecodeFrame(*set, 1, frame), TFrameFault::None);
    QByteArray expected;
    for (int v : {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, 5, 6, 7, 8})
        expected += static_cast<char>(v);
    EXPECT_TRUE(frame == expected);

    const QImage picture = FramePicture(frame, 2, 2);
    // Row 1 holds pixels 2 and 3, each as blue, green, red, transparency: pixel 2 decodes to red
    // 12, green 22, blue 32 and transparency 7, and byte 7 is pixel 3's transparency 8.
    const auto* bytes = picture.constScanLine(1); // second row: pixels 2 and 3
    EXPECT_EQ(bytes[0], 32); // blue
    EXPECT_EQ(bytes[1], 22); // green
    EXPECT_EQ(bytes[2], 12); // red
    EXPECT_EQ(bytes[3], 7);  // transparency
    EXPECT_EQ(bytes[7], 8);
}

TEST(XdiSet, FramesRoundTripThroughASet)
{
    // Odd sides and a third all-zero frame check that row ends and empty data survive encoding.
    const std::vector<QByteArray> frames{RandomFrame(33, 17, 1), RandomFrame(33, 17, 2),
                                         QByteArray(33 * 17 * 4, '\0')};
    const QByteArray bytes = EncodeXdi(33, 17, frames);
    const std::optional<TXdiSet> set = TXdiSet::Parse(bytes);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->FrameCount(), 3);
    for (int k = 1; k <= 3; ++k) {
        QByteArray frame;
        ASSERT_EQ(DecodeFrame(*set, k, frame), TFrameFault::None);
        EXPECT_TRUE(frame == frames[static_cast<std::size_t>(k - 1)]) << k;
    }
}

// One refused input: its name becomes the test name's suffix, and its bytes are built when the
// test runs.
struct TBadSet {
    const char* name;
    std::function<QByteArray()> bytes;
};

class RefusedSet : public ::testing::TestWithParam<TBadSet> {};

TEST_P(RefusedSet, IsNotTaken)
{
    EXPECT_FALSE(TXdiSet::Parse(GetParam().bytes()).has_value());
}

// 16 compressed zero bytes, the decoded size of a 2 × 2 frame; Parse does not decode frames, so it
// also serves headers of other sizes.
const QByteArray kStream = LzhStream(QByteArray(16, '\0')); // a 2 x 2 frame

// Sides must lie in 1..4096, the count must be at least 1 and no more than the frames present, and
// each length word must be whole, at least 4 and within the bytes left; the 17-byte header is one
// byte short.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedSet,
    ::testing::Values(
        TBadSet{"empty", [] { return QByteArray(); }},
        TBadSet{"short_header", [] { return Header(2, 2, 1).left(17); }},
        TBadSet{"wrong_magic", [] { return WithFrame(Header(2, 2, 1, 0, 0x4D59), kStream); }},
        TBadSet{"magic_reversed", [] { return WithFrame(Header(2, 2, 1, 0, 0x584D), kStream); }},
        TBadSet{"width_0", [] { return WithFrame(Header(0, 2, 1), kStream); }},
        TBadSet{"width_4097", [] { return WithFrame(Header(4097, 2, 1), kStream); }},
        TBadSet{"height_negative", [] { return WithFrame(Header(2, -1, 1), kStream); }},
        TBadSet{"height_4097", [] { return WithFrame(Header(2, 4097, 1), kStream); }},
        TBadSet{"no_frames", [] { return Header(2, 2, 0); }},
        TBadSet{"negative_count", [] { return WithFrame(Header(2, 2, -3), kStream); }},
        TBadSet{"count_past_the_bytes", [] { return WithFrame(Header(2, 2, 2), kStream); }},
        TBadSet{"huge_count", [] { return WithFrame(Header(2, 2, 0x7FFFFFFF), kStream); }},
        TBadSet{"size_below_4", [] { return Header(2, 2, 1) + Int32(3) + QByteArray(3, '\0'); }},
        TBadSet{"negative_size", [] { return Header(2, 2, 1) + Int32(-8) + kStream; }},
        TBadSet{"size_past_the_end", [] { return Header(2, 2, 1) + Int32(kStream.size() + 1) + kStream; }},
        TBadSet{"size_word_cut", [] { return Header(2, 2, 1) + QByteArray(2, '\x10'); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XdiSet, LargestSidesAreTaken)
{
    // 4096 is the largest side taken, against 4097 refused above; the stream's 16 bytes only
    // matter once a frame is decoded.
    EXPECT_TRUE(TXdiSet::Parse(WithFrame(Header(4096, 1, 1), kStream)));
    EXPECT_TRUE(TXdiSet::Parse(WithFrame(Header(1, 4096, 1), kStream)));
}

TEST(XdiSet, FrameOfTheWrongLengthIsNotDecoded)
{
    // The stream says 16 bytes, the header 3 x 2 pixels (24 bytes).
    const std::optional<TXdiSet> set = TXdiSet::Parse(WithFrame(Header(3, 2, 1), kStream));
    ASSERT_TRUE(set);
    QByteArray frame("kept");
    // A decoded length other than w × h × 4 is reported as WrongLength and leaves the caller's
    // array as it was.
    EXPECT_EQ(DecodeFrame(*set, 1, frame), TFrameFault::WrongLength);
    EXPECT_EQ(frame, QByteArray("kept"));
    // A length word that claims a huge frame reserves nothing.
    const std::optional<TXdiSet> huge =
        TXdiSet::Parse(WithFrame(Header(2, 2, 1), Int32(0x7FFFFFF0) + QByteArray(8, '\0')));
    ASSERT_TRUE(huge);
    EXPECT_EQ(DecodeFrame(*huge, 1, frame), TFrameFault::WrongLength);
}

TEST(XdiSet, OtherCodingIsNotDecoded)
{
    // Coding word 1 passes Parse, but DecodeFrame decodes only coding 0.
    const std::optional<TXdiSet> set = TXdiSet::Parse(WithFrame(Header(2, 2, 1, 1), kStream));
    ASSERT_TRUE(set);
    QByteArray frame;
    EXPECT_EQ(DecodeFrame(*set, 1, frame), TFrameFault::UnknownCoding);
}

TEST(XdiSet, TruncatedFrameStreamStillGivesAWholeFrame)
{
    // Only the first 50 bytes of the stream are kept, yet decoding still returns 10 × 10 × 4 = 400
    // bytes and no fault.
    const QByteArray stream = LzhStream(RandomFrame(10, 10, 4)).left(50);
    const std::optional<TXdiSet> set = TXdiSet::Parse(WithFrame(Header(10, 10, 1), stream));
    ASSERT_TRUE(set);
    QByteArray frame;
    EXPECT_EQ(DecodeFrame(*set, 1, frame), TFrameFault::None);
    EXPECT_EQ(frame.size(), 400);
}

TEST(GlassPicture, OpacityIsTheInverseOfTransparencyAndColoursStayBelowIt)
{
    QImage picture(4, 1, QImage::Format_ARGB32);
    // Input alpha is read as transparency, so 0 here becomes full opacity with the colour
    // unchanged.
    picture.setPixel(0, 0, qRgba(200, 100, 50, 0));    // opaque
    picture.setPixel(1, 0, qRgba(0, 0, 0, 255));       // clear
    picture.setPixel(2, 0, qRgba(90, 10, 200, 128));   // half, blue above the opacity
    picture.setPixel(3, 0, qRgba(255, 255, 255, 255)); // clear, but colour stored
    const QImage glass = GlassPicture(picture);
    EXPECT_EQ(glass.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(glass.pixel(0, 0), qRgba(200, 100, 50, 255));
    EXPECT_EQ(qAlpha(glass.pixel(1, 0)), 0);
    const QRgb half = reinterpret_cast<const QRgb*>(glass.constScanLine(0))[2];
    // Transparency 128 gives opacity 255 − 128 = 127; red 90 fits below it, while blue 200 is cut
    // to 127 to stay a valid premultiplied value.
    EXPECT_EQ(qAlpha(half), 127);
    EXPECT_EQ(qRed(half), 90);
    EXPECT_EQ(qBlue(half), 127);
    // A fully clear pixel drops its stored colour and comes out as all zero.
    EXPECT_EQ(reinterpret_cast<const QRgb*>(glass.constScanLine(0))[3], 0u);
}

// Red is the column and green the row, so each output pixel tells which source pixel it came from.
QImage Numbered(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(x, y, (x * 7 + y) & 0xFF, 255);
    return image;
}

// Compares `count` columns from ax in a with those from bx in b, over every row of a.
bool SameColumns(const QImage& a, int ax, const QImage& b, int bx, int count)
{
    for (int y = 0; y < a.height(); ++y)
        for (int i = 0; i < count; ++i)
            if (a.pixel(ax + i, y) != b.pixel(bx + i, y))
                return false;
    return true;
}

TEST(NineSlice, WithoutMarginsTheSameSizeIsACopy)
{
    const QImage source = Numbered(160, 60);
    // At the same size and with no margins, the result equals the source pixel for pixel.
    EXPECT_EQ(NineSlice(source, {160, 60}, 0, 0), source);
}

TEST(NineSlice, HorizontalMarginsKeepTheirBandsAndTheCentreStretches)
{
    const QImage source = Numbered(160, 60);
    const QImage wide = NineSlice(source, {300, 60}, 16, 0);
    ASSERT_EQ(wide.size(), QSize(300, 60));
    EXPECT_TRUE(SameColumns(wide, 0, source, 0, 16));
    // The right band ends at column 300, so output column 284 shows source column 160 − 16 = 144.
    EXPECT_TRUE(SameColumns(wide, 284, source, 144, 16));
    // The centre copies source columns 16..143 onto 268 columns.
    for (int x = 16; x < 284; ++x)
        EXPECT_EQ(qRed(wide.pixel(x, 30)), 16 + (x - 16) * 128 / 268) << x;
}

TEST(NineSlice, VerticalMarginsCopyTheTopAndBottomBands)
{
    const QImage source = Numbered(160, 60);
    const QImage tall = NineSlice(source, {160, 100}, 0, 16);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(tall.pixel(5, y), source.pixel(5, y)) << y;
        // The bottom band fills the output's last 16 rows, 84..99, copied from source rows 44..59.
        EXPECT_EQ(tall.pixel(150, 84 + y), source.pixel(150, 44 + y)) << y;
    }
}

TEST(NineSlice, MarginsLargerThanHalfTheFrameSkipTheNegativeBands)
{
    const QImage source = Numbered(20, 10);
    // Against a 20 × 10 source, each case has a margin over half a side (12 > 10, 6 > 5, 25 > 10),
    // and the result still has the asked size.
    for (auto [mh, mv] : {std::pair{12, 0}, {0, 6}, {15, 8}, {25, 12}}) {
        const QImage out = NineSlice(source, {30, 14}, mh, mv);
        EXPECT_EQ(out.size(), QSize(30, 14)) << mh << "," << mv;
    }
    // The corners still come through where they fit.
    const QImage out = NineSlice(source, {30, 10}, 12, 0);
    // With a 12-column margin, the left band holds source columns 0..11 intact.
    EXPECT_TRUE(SameColumns(out, 0, source, 0, 12));
}

TEST(SizePropertyBytes, HoldTheSetBehindItsLength)
{
    const QByteArray set = EncodeXdi(2, 2, {QByteArray(16, '\x11')});
    const QByteArray property = SizeProperty(set);
    // The property is a 32-bit byte count followed by the set itself.
    EXPECT_EQ(qFromLittleEndian<qint32>(property.constData()), set.size());
    EXPECT_EQ(ReadSizeProperty(property), set);
    // A zero count gives an empty set that is present; fewer than 4 bytes, a negative count, a
    // count past the bytes or a shortened property give nothing.
    EXPECT_EQ(ReadSizeProperty(Int32(0)), QByteArray());
    EXPECT_FALSE(ReadSizeProperty(QByteArray(3, '\0')));
    EXPECT_FALSE(ReadSizeProperty(Int32(-1) + set));
    EXPECT_FALSE(ReadSizeProperty(Int32(static_cast<qint32>(set.size() + 1)) + set));
    EXPECT_FALSE(ReadSizeProperty(property.left(property.size() - 1)));
}

// ---- the set maker --------------------------------------------------------------

int RunXdimake(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Leak detection is off in the child, so a leak report at exit cannot change the exit code the
    // tests check.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RUDIVI_XDIMAKE), args);
    // Returns -1 when the maker runs past 60 seconds and -2 when it crashes, so neither reads as
    // success.
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

TEST(Xdimake, PngFramesGoInAndComeBackOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage first(8, 4, QImage::Format_RGBA8888);
    first.fill(QColor(200, 40, 10, 255));
    first.setPixelColor(0, 0, QColor(255, 255, 255, 0));   // clear
    first.setPixelColor(1, 0, QColor(100, 200, 50, 128));  // half
    QImage second(8, 4, QImage::Format_RGBA8888);
    second.fill(QColor(0, 0, 255, 255));
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png");
    ASSERT_TRUE(first.save(a) && second.save(b));
    const QString set = dir.filePath("set.xdi");
    // The output set comes first, then one PNG per frame in order.
    ASSERT_EQ(RunXdimake({set, a, b}), 0);

    QFile file(set);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<TXdiSet> parsed = TXdiSet::Parse(file.readAll());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->FrameCount(), 2);
    QByteArray frame;
    ASSERT_EQ(DecodeFrame(*parsed, 1, frame), TFrameFault::None);
    // Alpha 0 is stored as transparency 255 with the colour zeroed; alpha 128 scales the colour by
    // 128/255, so 100, 200, 50 becomes 50, 100, 25 with transparency 127.
    const QImage picture = FramePicture(frame, 8, 4);
    EXPECT_EQ(picture.pixel(0, 0), qRgba(0, 0, 0, 255));         // t 255, colour 0
    EXPECT_EQ(picture.pixel(1, 0), qRgba(50, 100, 25, 127));     // colour x 128 / 255
    EXPECT_EQ(picture.pixel(3, 3), qRgba(200, 40, 10, 0));

    const QString out = dir.filePath("out");
    // --extract writes frameN.png for each frame, numbered from 1, with straight alpha again.
    ASSERT_EQ(RunXdimake({"--extract", set, out}), 0);
    const QImage back1(QDir(out).filePath("frame1.png"));
    const QImage back2(QDir(out).filePath("frame2.png"));
    EXPECT_EQ(back1.pixelColor(3, 3), QColor(200, 40, 10, 255));
    EXPECT_EQ(back1.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(back1.pixelColor(1, 0).alpha(), 128);
    // Undoing the scaling of 200 down to 100 loses a little, hence a tolerance of 2.
    EXPECT_NEAR(back1.pixelColor(1, 0).green(), 200, 2);
    EXPECT_EQ(back2.pixelColor(7, 3), QColor(0, 0, 255, 255));
}

TEST(Xdimake, MakesTheButtonAsAFormProperty)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("b.size");
    // --form writes the set wrapped in its Size property; --button takes width, height, frame
    // count and a colour.
    ASSERT_EQ(RunXdimake({"--form", out, "--button", "120", "40", "3", "#884422"}), 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QByteArray> set = ReadSizeProperty(file.readAll());
    ASSERT_TRUE(set);
    const std::optional<TXdiSet> parsed = TXdiSet::Parse(*set);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Width(), 120);
    EXPECT_EQ(parsed->Height(), 40);
    EXPECT_EQ(parsed->FrameCount(), 3);
    ASSERT_EQ(RunXdimake({"--extract", out, dir.filePath("x")}), 0);
    // Extraction takes the property file too and gives one PNG per frame, the third included.
    EXPECT_TRUE(QFile::exists(dir.filePath("x/frame3.png")));
}

TEST(Xdimake, RefusesWhatItCannotMake)
{
    QTemporaryDir dir;
    QImage small(4, 4, QImage::Format_RGBA8888), big(5, 4, QImage::Format_RGBA8888);
    small.fill(Qt::red);
    big.fill(Qt::red);
    ASSERT_TRUE(small.save(dir.filePath("s.png")) && big.save(dir.filePath("b.png")));
    QFile junk(dir.filePath("junk.xdi"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("XM not a set");
    junk.close();
    const QString out = dir.filePath("o.xdi");
    // Frames of unequal size, a missing file, a zero width, an unreadable colour, extracting a
    // file that is not a set, and no frames at all each fail.
    for (const QStringList& args : {QStringList{out, dir.filePath("s.png"), dir.filePath("b.png")},
                                    QStringList{out, dir.filePath("missing.png")},
                                    QStringList{out, "--button", "0", "60", "5", "#ffffff"},
                                    QStringList{out, "--button", "160", "60", "5", "no colour"},
                                    QStringList{"--extract", junk.fileName(), dir.filePath("e")},
                                    QStringList{out}})
        EXPECT_NE(RunXdimake(args), 0) << args.join(' ').toStdString();
    // No failing run leaves the output file behind.
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
