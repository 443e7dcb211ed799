// The Agenda program itself, started as a process while another instance
// holds its lock: it ends at once, leaving no trace beside it.
#include "runtime/program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace rudivi::agenda {
namespace {

TEST(AgendaProcessTest, ASecondInstanceEndsAtOnceWithoutTrace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    const QString from = QStringLiteral(RUDIVI_BIN_DIR "/Agenda");
    const QString program = folder + u"Agenda"_qs;
    if (::link(from.toLocal8Bit().constData(), program.toLocal8Bit().constData()) != 0) {
        ASSERT_TRUE(QFile::copy(from, program));
    }
    ASSERT_EQ(AlreadyRunning(TProgram::Agenda), 0);

    QProcess agenda;
    agenda.setProcessChannelMode(QProcess::MergedChannels);
    agenda.start(program, {u"--unattended"_qs});
    ASSERT_TRUE(agenda.waitForStarted());
    const bool ended = agenda.waitForFinished(60000);
    if (!ended)
        agenda.kill();
    ReleaseProgramLocks();
    ASSERT_TRUE(ended);
    EXPECT_EQ(agenda.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agenda.exitCode(), 0);
    EXPECT_TRUE(agenda.readAll().isEmpty());
    EXPECT_FALSE(QDir(folder + u"Log"_qs).exists());
    EXPECT_FALSE(QFile::exists(folder + u"Agenda.cfg"_qs));
}

} // namespace
} // namespace rudivi::agenda
