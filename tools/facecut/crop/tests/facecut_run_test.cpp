/*
 * Tests CropWithFacecut against the scripted Facecut of StubFacecut. The scripts record what the
 * tool was given: its arguments, the mode of its folder, or the path of that folder. They write
 * these into files outside the private folder, so the test can read them after the folder has been
 * removed and check that it is gone. The cases cover the exact argument list, a folder mode of
 * 700, the source picture being left in place, and failures that return nothing with a reason.
 */
#include "tools/facecut/crop/facecut_run.h"
#include "tools/facecut/crop/tests/stub_facecut.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::facecut {
namespace {

using testing::StubFacecut;
using testing::WritePictureFile;

constexpr int kPortraitSize = 240;
constexpr int kBigPortraitSize = 700;

TEST(CropWithFacecut, ExactArgumentsPrivateFolderAndNothingLeft)
{
    StubFacecut stub;
    QTemporaryDir source;
    const QString photo = source.filePath("deputy.png");
    ASSERT_TRUE(WritePictureFile(photo, 500, 400, Qt::blue));

    QString error;
    const auto cropped = CropWithFacecut({stub.Program(), 60000}, photo, kPortraitSize, error);
    ASSERT_TRUE(cropped) << error.toStdString();
    EXPECT_EQ(QImage::fromData(*cropped).size(), QSize(240, 240));

    const QStringList args = stub.Arguments();
    // Thirteen arguments: -d folder -f photo -ex 60 -ey 80 -noxml -w 240 -h 240. The folder is
    // random, so it is taken from the recorded list itself. The file is "photo" whatever the
    // chosen picture was called.
    ASSERT_EQ(args.size(), 13);
    const QString folder = args[1];
    EXPECT_EQ(args, (QStringList{"-d", folder, "-f", "photo", "-ex", "60", "-ey", "80", "-noxml", "-w", "240", "-h",
                                 "240"}));
    // stat -c %a prints the octal mode without its leading zero, so 0700 reads back as "700".
    EXPECT_EQ(stub.FolderMode(), "700");
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the private folder is removed";
    EXPECT_TRUE(QFileInfo::exists(photo)) << "the chosen picture is left alone";
}

TEST(CropWithFacecut, LargePortraitSize)
{
    StubFacecut stub;
    QTemporaryDir source;
    const QString photo = source.filePath("p.png");
    ASSERT_TRUE(WritePictureFile(photo, 50, 50, Qt::red));
    QString error;
    ASSERT_TRUE(CropWithFacecut({stub.Program(), 60000}, photo, kBigPortraitSize, error));
    // mid(9) skips -d folder -f photo -ex 60 -ey 80 -noxml, leaving only the size pair, which must
    // follow the asked size of 700.
    EXPECT_EQ(stub.Arguments().mid(9), (QStringList{"-w", "700", "-h", "700"}));
}

TEST(CropWithFacecut, FailuresLeaveNothingBehind)
{
    QTemporaryDir source;
    const QString photo = source.filePath("p.png");
    ASSERT_TRUE(WritePictureFile(photo, 50, 50, Qt::red));

    struct TCase {
        const char* what;
        const char* script; // body after the shebang; "$2" is the folder
        int limitMs;
    };
    // Each script first writes "$2", the private folder, into a note outside it. The third uses
    // exec, so the sleeping process is the very one started, and it is the one that runs over the
    // 300 ms limit.
    const TCase cases[] = {
        {"no picture left", "printf '%s' \"$2\" > FOLDER\n", 60000},
        {"failing tool", "printf '%s' \"$2\" > FOLDER\nexit 3\n", 60000},
        {"over its time", "printf '%s' \"$2\" > FOLDER\nexec sleep 600\n", 300},
    };
    for (const auto& c : cases) {
        StubFacecut stub;
        QTemporaryDir notes;
        const QString folderNote = notes.filePath("folder.txt");
        stub.Write(QString("#!/bin/sh\n") + QString(c.script).replace("FOLDER", folderNote));
        QString error;
        EXPECT_FALSE(CropWithFacecut({stub.Program(), c.limitMs}, photo, kPortraitSize, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        QFile note(folderNote);
        ASSERT_TRUE(note.open(QIODevice::ReadOnly)) << c.what;
        const QString folder = QString::fromUtf8(note.readAll());
        // An empty note means the script never ran, and that counts as a failure here just as a
        // folder still on disk does.
        EXPECT_FALSE(folder.isEmpty() || QFileInfo::exists(folder)) << c.what;
    }

    QString error;
    // Both calls name a tool path that does not exist. The second also names a picture that does
    // not exist.
    EXPECT_FALSE(CropWithFacecut({source.filePath("missing/Facecut"), 1000}, photo, kPortraitSize, error));
    EXPECT_FALSE(CropWithFacecut({source.filePath("missing/Facecut"), 1000}, source.filePath("none.png"),
                                 kPortraitSize, error));
}

} // namespace
} // namespace rudivi::facecut
