#include "runtime/killhung.h"
#include "runtime/os/caption_lock.h"

#include "child_helper.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using rudivi::os::CloseProgramByCaption;
using rudivi::os::FindProgramByCaption;
using rudivi::os::HoldCaption;
using rudivi::os::Process;
using rudivi::os::RunProgram;
using rudivi::testing::kChild;
using rudivi::testing::WaitForFileText;

namespace {

// A service stand-in: a real process holding a caption until it is closed.
struct CaptionHolder {
    QTemporaryDir dir;
    QString marker = dir.filePath(QStringLiteral("state"));
    Process process;

    explicit CaptionHolder(const QString& caption)
        : process(RunProgram(kChild, {QStringLiteral("caption"), caption, marker}))
    {
    }
    ~CaptionHolder()
    {
        rudivi::KillProcess(process);
        process.WaitForEnd(-1);
    }
    bool Ready() { return WaitForFileText(marker, "ready"); }
};

} // namespace

TEST(CaptionLock, FindsTheHolderAndClosesItInOrder)
{
    CaptionHolder padmux(QStringLiteral("Padmux"));
    ASSERT_TRUE(padmux.Ready());

    Process found = FindProgramByCaption(QStringLiteral("Padmux"));
    ASSERT_TRUE(found.IsValid());
    EXPECT_EQ(found.Id(), padmux.process.Id());
    EXPECT_FALSE(FindProgramByCaption(QStringLiteral("Relayon")).IsValid());

    // The lock file carries the holder's id for people who look.
    QFile file(rudivi::os::CaptionLockPath(QStringLiteral("Padmux")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed().toInt(), padmux.process.Id());

    // "close" is the orderly close of the program, not a kill.
    ASSERT_TRUE(CloseProgramByCaption(QStringLiteral("Padmux")));
    ASSERT_TRUE(padmux.process.WaitForEnd(-1));
    EXPECT_EQ(padmux.process.ExitCode(), 0);
    EXPECT_TRUE(WaitForFileText(padmux.marker, "closed"));

    EXPECT_FALSE(FindProgramByCaption(QStringLiteral("Padmux")).IsValid());
    EXPECT_FALSE(CloseProgramByCaption(QStringLiteral("Padmux")));
}

TEST(CaptionLock, ASecondProgramCannotTakeAHeldCaption)
{
    CaptionHolder first(QStringLiteral("Relayon"));
    ASSERT_TRUE(first.Ready());
    CaptionHolder second(QStringLiteral("Relayon"));
    ASSERT_TRUE(second.process.WaitForEnd(-1));
    EXPECT_EQ(second.process.ExitCode(), 3);
    EXPECT_EQ(FindProgramByCaption(QStringLiteral("Relayon")).Id(), first.process.Id());
}

// The kernel drops the lock of a program that dies, so a killed service is no
// longer found, although its file with its old id stays behind.
TEST(CaptionLock, AKilledHolderIsNoLongerFound)
{
    CaptionHolder padmux(QStringLiteral("Padmux"));
    ASSERT_TRUE(padmux.Ready());
    Process found = FindProgramByCaption(QStringLiteral("Padmux"));
    ASSERT_TRUE(rudivi::KillProcess(found));
    ASSERT_TRUE(padmux.process.WaitForEnd(-1));
    EXPECT_EQ(padmux.process.ExitCode(), 128 + SIGKILL);
    EXPECT_TRUE(QFileInfo::exists(rudivi::os::CaptionLockPath(QStringLiteral("Padmux"))));
    EXPECT_FALSE(FindProgramByCaption(QStringLiteral("Padmux")).IsValid());
    EXPECT_FALSE(found.Signal(0));

    // The caption is free for a new start.
    CaptionHolder again(QStringLiteral("Padmux"));
    ASSERT_TRUE(again.Ready());
    EXPECT_EQ(FindProgramByCaption(QStringLiteral("Padmux")).Id(), again.process.Id());
}

// Within one process: the lock is held once, and looking for it (which must not
// open the file again, as closing it would drop the lock) finds this process.
TEST(CaptionLock, HeldInThisProcess)
{
    auto lock = HoldCaption(QStringLiteral("Padmux"));
    ASSERT_TRUE(lock);
    EXPECT_FALSE(HoldCaption(QStringLiteral("Padmux")));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(FindProgramByCaption(QStringLiteral("Padmux")).Id(), ::getpid());

    // Another process sees the lock still held after those lookups.
    CaptionHolder rival(QStringLiteral("Padmux"));
    ASSERT_TRUE(rival.process.WaitForEnd(-1));
    EXPECT_EQ(rival.process.ExitCode(), 3);

    lock.reset();
    EXPECT_FALSE(FindProgramByCaption(QStringLiteral("Padmux")).IsValid());
    EXPECT_TRUE(HoldCaption(QStringLiteral("Padmux")));
}

TEST(CaptionLock, AnyCaptionMakesOneFileInTheRuntimeFolder)
{
    const QString folder = rudivi::os::RuntimeFolder();
    for (const QString& caption : {QStringLiteral("../../etc/passwd"), QStringLiteral("a/b"), QStringLiteral("Выбор сервера"),
                                  QStringLiteral("%2F"), QString()}) {
        const QFileInfo info(rudivi::os::CaptionLockPath(caption));
        EXPECT_EQ(info.absolutePath(), QFileInfo(folder).absoluteFilePath()) << caption.toStdString();
    }
    EXPECT_NE(rudivi::os::CaptionLockPath(QStringLiteral("a/b")), rudivi::os::CaptionLockPath(QStringLiteral("a%2Fb")));
}
