// The real Invite program in a folder of its own (offscreen, started from
// another current folder): its folders and database made beside it, the run
// log's lines, [Main] Bounds read at start and written at the orderly close,
// and the end when the database cannot be opened.
#include "registration/cipher/tests/key_file.h"
#include "runtime/tests/program_folder.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace rudivi::invite {
namespace {

using namespace std::chrono_literals;
using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;

class TInviteFolder : public rudivi::testing::TProgramFolder {
public:
    TInviteFolder() : TProgramFolder(QByteArray(RUDIVI_INVITE), "Invite") {}
    void Write(const QString& name, const QByteArray& text) const { ASSERT_TRUE(WriteFile(Path() + name, text)); }
    QString Log() const { return Read("Log/invite.log"); }
};

using rudivi::testing::StopProcess;
using rudivi::testing::WaitFor;

QString BoundsLine(const QString& cfg)
{
    return QRegularExpression(QStringLiteral("Bounds=([^\r\n]*)")).match(cfg).captured(1);
}

TEST(InviteProgram, StartsBesideItselfAndWritesItsBoundsAtTheClose)
{
    TInviteFolder folder;
    // A screen with room for the window where the bounds are moved to.
    folder.UseScreen({2560, 1440});
    ASSERT_TRUE(WriteKeyText(folder.Path() + "passes.key", KeyText(SampleKeys())));
    QProcess invite;
    folder.Start(invite);
    ASSERT_TRUE(invite.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return folder.Log().contains("Считана конфигурация"); })) << folder.Log().toStdString();
    std::this_thread::sleep_for(300ms);
    for (const char* made : {"SQL", "Log", "Reports", "Data"})
        EXPECT_TRUE(QFileInfo(folder.Path() + made).isDir()) << made;
    EXPECT_TRUE(QFileInfo::exists(folder.Path() + "Data/invite.db"));
    StopProcess(invite);
    EXPECT_EQ(invite.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(invite.exitCode(), 0);
    const QString log = folder.Log();
    EXPECT_TRUE(log.contains("Начало работы"));
    EXPECT_TRUE(log.contains("Остановка модуля")) << log.toStdString();
    const QString cfg = folder.Read("Invite.cfg");
    EXPECT_TRUE(cfg.contains("[Main]")) << cfg.toStdString();
    const QStringList first = BoundsLine(cfg).split(';');
    ASSERT_EQ(first.size(), 4) << cfg.toStdString();

    // Bounds moved in the file are read at the next start and written back.
    QStringList moved;
    for (int i = 0; i < 4; ++i)
        moved.append(QString::number(first[i].toInt() + (i % 2 == 0 ? 7 : 9)));
    folder.Write("Invite.cfg", ("[Main]\r\nBounds=" + moved.join(';') + "\r\n").toUtf8());
    QProcess again;
    folder.Start(again);
    ASSERT_TRUE(again.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return folder.Log().count("Считана конфигурация") == 2; }));
    std::this_thread::sleep_for(300ms);
    StopProcess(again);
    EXPECT_EQ(BoundsLine(folder.Read("Invite.cfg")), moved.join(';'));
    const QString output = QString::fromUtf8(invite.readAll() + again.readAll());
    EXPECT_FALSE(output.contains("314159")) << "the password is never shown";
}

TEST(InviteProgram, EndsWhenTheDatabaseCannotBeOpened)
{
    TInviteFolder folder;
    ASSERT_TRUE(WriteKeyText(folder.Path() + "passes.key", KeyText(SampleKeys())));
    folder.Write("Data", "a file where the folder should be");
    QProcess invite;
    folder.Start(invite);
    ASSERT_TRUE(invite.waitForStarted());
    ASSERT_TRUE(invite.waitForFinished(30000));
    EXPECT_EQ(invite.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(invite.exitCode(), 0);
    EXPECT_TRUE(folder.Log().contains("Невозможно открыть базу данных")) << folder.Log().toStdString();
}

} // namespace
} // namespace rudivi::invite
