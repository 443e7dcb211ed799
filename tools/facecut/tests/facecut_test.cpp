/*
 * Tests the pure box arithmetic of FaceBox and CentredBox, the parsing of the command line, and
 * the built Facecut program run as a process at RUDIVI_FACECUT. The program tests use pictures
 * without a face, so Run takes the centred path and its results are exact.
 */
#include "tools/facecut/face_crop.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::facecut {
namespace {

// One FaceBox call: its arguments in order and the box expected back.
struct TBoxCase {
    const char* what;
    TBox face;
    int extendX, extendY, width, height, imageWidth, imageHeight;
    TBox expected;
};

TEST(FaceBox, WidenedToTheAspectAndKeptInside)
{
    // Worked cases. Extending a 100 box by 60/80 percent gives 160x180, widened to 180 for a
    // square target. In a 150x120 image a 300 box shrinks to 150 and then to 120 by height;
    // centred at 50 it is clamped to x 0. Centred at 75 it lands at x 15.
    const TBoxCase cases[] = {
        {"square face, square target", {100, 100, 100, 100}, 60, 80, 240, 240, 1000, 1000, {60, 60, 180, 180}},
        {"no extension", {10, 10, 50, 50}, 0, 0, 100, 100, 200, 200, {10, 10, 50, 50}},
        {"wide target grows the width", {100, 100, 100, 100}, 0, 0, 200, 100, 1000, 1000, {50, 100, 200, 100}},
        {"pushed back inside at the corner", {0, 0, 100, 100}, 100, 100, 100, 100, 1000, 1000, {0, 0, 200, 200}},
        {"shrunk to the image", {0, 0, 100, 100}, 200, 200, 100, 100, 150, 120, {0, 0, 120, 120}},
        {"shrunk and centred", {15, 0, 120, 120}, 200, 200, 100, 100, 150, 120, {15, 0, 120, 120}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FaceBox(c.face, c.extendX, c.extendY, c.width, c.height, c.imageWidth, c.imageHeight), c.expected)
            << c.what;
}

TEST(CentredBox, LargestBoxOfTheAspect)
{
    EXPECT_EQ(CentredBox(100, 100, 400, 100), (TBox{150, 0, 100, 100}));
    EXPECT_EQ(CentredBox(100, 100, 100, 400), (TBox{0, 150, 100, 100}));
    EXPECT_EQ(CentredBox(200, 100, 300, 300), (TBox{0, 75, 300, 150}));
}

TEST(FacecutOptions, TheCardFormsCommandLine)
{
    std::string error;
    const auto options = ParseOptions({"-d", "/tmp/x", "-f", "photo.tmp", "-ex", "60", "-ey", "80", "-noxml",
                                       "-w", "240", "-h", "240"},
                                      error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->Folder, "/tmp/x");
    EXPECT_EQ(options->File, "photo.tmp");
    EXPECT_EQ(options->ExtendX, 60);
    EXPECT_EQ(options->ExtendY, 80);
    EXPECT_FALSE(options->WriteXml);
    EXPECT_EQ(options->Width, 240);
    EXPECT_EQ(options->Height, 240);

    // In order: a width of 0, no -h, a non-numeric height, an unknown option, and -d without its
    // value.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"-d", "/tmp/x", "-f", "a", "-w", "0", "-h", "10"},
             {"-d", "/tmp/x", "-f", "a", "-w", "10"},
             {"-d", "/tmp/x", "-f", "a", "-w", "10", "-h", "x10"},
             {"-d", "/tmp/x", "-f", "a", "-w", "10", "-h", "10", "-z", "1"},
             {"-d"},
         })
        EXPECT_FALSE(ParseOptions(bad, error));
}

// A picture without a face: a white band between two black ones.
QImage BandPicture()
{
    // 400x100 with white only in columns 150..249. CentredBox for a square target picks exactly
    // the 100x100 square at x 150, which is the white band.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 150; x < 250; ++x)
            image.setPixelColor(x, y, Qt::white);
    return image;
}

// Returns -1 for a run over 120 s or an abnormal exit, so a crash never reads as an exit code.
// Merged channels put the error text into output for the assertion message.
int RunFacecut(const QStringList& args, QString* output = nullptr)
{
    QProcess facecut;
    facecut.setProcessChannelMode(QProcess::MergedChannels);
    facecut.start(RUDIVI_FACECUT, args);
    if (!facecut.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(facecut.readAll());
    return facecut.exitStatus() == QProcess::NormalExit ? facecut.exitCode() : -1;
}

TEST(FacecutProgram, WithoutAFaceCutsTheCentreToTheAskedSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No picture extension, as a temporary file has none.
    ASSERT_TRUE(BandPicture().save(dir.filePath("photo.tmp"), "PNG"));

    QString output;
    ASSERT_EQ(RunFacecut({"-d", dir.path(), "-f", "photo.tmp", "-ex", "60", "-ey", "80", "-noxml", "-w", "64",
                          "-h", "64"},
                         &output),
              0)
        << output.toStdString();

    const QStringList results = QDir(dir.filePath("cropped_faces")).entryList(QDir::Files);
    // Only the JPEG is written, since -noxml was given, and it is named after the stem "photo".
    ASSERT_EQ(results, QStringList{"photo.jpg"});
    const QImage cropped(dir.filePath("cropped_faces/photo.jpg"));
    ASSERT_FALSE(cropped.isNull());
    EXPECT_EQ(cropped.size(), QSize(64, 64));
    // The centre crop is the white band only, corners included.
    for (const QPoint p : {QPoint(32, 32), QPoint(2, 2), QPoint(61, 2), QPoint(2, 61), QPoint(61, 61)})
        EXPECT_GT(cropped.pixelColor(p).lightness(), 200) << p.x() << "," << p.y();
}

TEST(FacecutProgram, WritesTheBoxesUnlessToldNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(BandPicture().save(dir.filePath("band.png")));
    // A 50x100 target in 400x100 gives CentredBox 50x100 at x 175. Without -noxml the XML appears
    // beside the JPEG.
    ASSERT_EQ(RunFacecut({"-d", dir.path(), "-f", "band.png", "-w", "50", "-h", "100"}), 0);
    EXPECT_EQ(QDir(dir.filePath("cropped_faces")).entryList(QDir::Files), (QStringList{"band.jpg", "band.xml"}));
    EXPECT_EQ(QImage(dir.filePath("cropped_faces/band.jpg")).size(), QSize(50, 100));
}

TEST(FacecutProgram, UnreadablePictureFailsAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile junk(dir.filePath("junk.tmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    // The first two fail at imread with nothing written. The third lacks -d, -w and -h and is
    // rejected by ParseOptions.
    EXPECT_NE(RunFacecut({"-d", dir.path(), "-f", "junk.tmp", "-noxml", "-w", "10", "-h", "10"}), 0);
    EXPECT_NE(RunFacecut({"-d", dir.path(), "-f", "missing.png", "-w", "10", "-h", "10"}), 0);
    EXPECT_NE(RunFacecut({"-f", "junk.tmp"}), 0);
    // Every failure happens before create_directories, so no result folder exists.
    EXPECT_FALSE(QDir(dir.filePath("cropped_faces")).exists());
}

} // namespace
} // namespace rudivi::facecut
