#include "runtime/killhung.h"
#include "runtime/os/process.h"

#include "child_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

using rudivi::os::Process;
using rudivi::os::RunProgram;
using rudivi::testing::kChild;

TEST(Process, RunsTheProgramBesideTheExecutableAndReadsItsExitCode)
{
    Process child = RunProgram(kChild, {QStringLiteral("exit"), QStringLiteral("7")});
    ASSERT_TRUE(child.IsValid());
    EXPECT_GT(child.Id(), 0);
    ASSERT_TRUE(child.WaitForEnd(-1));
    EXPECT_EQ(child.ExitCode(), 7);
    EXPECT_TRUE(child.HasEnded());
}

TEST(Process, PassesEachArgumentAsItIsWithoutAShell)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("args"));
    const QStringList tricky = {QStringLiteral("two words"), QStringLiteral("\"quoted\""), QStringLiteral("$(id)"),
                                QStringLiteral("; rm -rf x"), QStringLiteral("Падмукс"), QString()};
    Process child = RunProgram(kChild, QStringList{QStringLiteral("args"), out} + tricky);
    ASSERT_TRUE(child.WaitForEnd(-1));
    ASSERT_EQ(child.ExitCode(), 0);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(file.readAll()), tricky.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST(Process, AStartThatFailsGivesNoHandleAndSaysWhy)
{
    QString error;
    Process none = RunProgram(QStringLiteral("no-such-program"), {}, &error);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Id(), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(none.HasEnded());
    EXPECT_FALSE(none.ExitCode().has_value());
    EXPECT_FALSE(rudivi::KillProcess(none));
    EXPECT_FALSE(Process::Open(0).IsValid());
    EXPECT_FALSE(Process::Open(-1).IsValid());
}

TEST(Process, AKilledChildEndsAndCannotBeKilledTwice)
{
    Process child = RunProgram(kChild, {QStringLiteral("sleep")});
    ASSERT_TRUE(child.IsValid());
    EXPECT_FALSE(child.HasEnded());
    EXPECT_FALSE(child.ExitCode().has_value());
    EXPECT_TRUE(rudivi::KillProcess(child));
    ASSERT_TRUE(child.WaitForEnd(-1));
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    EXPECT_FALSE(rudivi::KillProcess(child));
}

// What the Server sees of a service it watches through a handle of its own:
// stopped while SIGSTOP holds it, exiting from the moment it is killed.
TEST(Process, AStoppedProcessIsStoppedAndAKilledOneIsExiting)
{
    Process child = RunProgram(kChild, {QStringLiteral("sleep")});
    ASSERT_TRUE(child.IsValid());
    Process seen = Process::Open(child.Id());
    ASSERT_TRUE(seen.IsValid());
    const auto until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    EXPECT_FALSE(seen.IsStopped());
    EXPECT_FALSE(seen.IsExiting());
    ASSERT_TRUE(child.Signal(SIGSTOP));
    EXPECT_TRUE(until([&] { return seen.IsStopped(); }));
    EXPECT_FALSE(seen.IsExiting());
    ASSERT_TRUE(child.Signal(SIGCONT));
    EXPECT_TRUE(until([&] { return !seen.IsStopped(); }));
    EXPECT_TRUE(rudivi::KillProcess(child));
    EXPECT_TRUE(until([&] { return seen.IsExiting(); }));
    EXPECT_FALSE(seen.IsStopped());
    ASSERT_TRUE(child.WaitForEnd(-1));
    EXPECT_TRUE(seen.IsExiting());
}

// Once the child has ended and been reaped, its id is free for the system to
// give to any new process. The handle keeps naming the ended child, so no
// signal sent through it can reach whoever got the id.
TEST(Process, AHandleOnAnEndedProcessNeverReachesAReusedId)
{
    Process child = RunProgram(kChild, {QStringLiteral("exit"), QStringLiteral("0")});
    ASSERT_TRUE(child.WaitForEnd(-1));
    ASSERT_TRUE(child.ExitCode().has_value());
    EXPECT_FALSE(child.Signal(0));
    EXPECT_FALSE(rudivi::KillProcess(child));

    // The same for a process found by id that this one did not start: opened
    // while alive, killed by someone else, the handle refuses afterwards.
    Process other = RunProgram(kChild, {QStringLiteral("sleep")});
    Process found = Process::Open(other.Id());
    ASSERT_TRUE(found.IsValid());
    EXPECT_TRUE(found.Signal(0));
    ASSERT_TRUE(rudivi::KillProcess(other));
    ASSERT_TRUE(other.WaitForEnd(-1));
    EXPECT_TRUE(found.WaitForEnd(-1));
    EXPECT_FALSE(found.Signal(0));
    EXPECT_FALSE(found.ExitCode().has_value());
}

TEST(Process, PathsBesideTheProgram)
{
    EXPECT_EQ(rudivi::os::PathBesideProgram(QStringLiteral("/usr/bin/true")), QStringLiteral("/usr/bin/true"));
    EXPECT_EQ(rudivi::os::PathBesideProgram(QStringLiteral("Padmux")),
              rudivi::os::ProgramFolder() + QStringLiteral("/Padmux"));
    EXPECT_TRUE(QFile::exists(rudivi::os::PathBesideProgram(kChild)));
}
