// The real Invite program in a folder of its own (offscreen, started from
// another current folder): its folders and database made beside it, the run
// log's lines, [Main] Bounds read at start and written at the orderly close,
// and the end when the database cannot be opened.
#include "registration/cipher/tests/key_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace rudivi::invite {
namespace {

using namespace std::chrono_literals;
using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;

class TInviteFolder {
public:
    TInviteFolder()
    {
        FPath = FDir.path() + QLatin1Char('/');
        const QByteArray from = QByteArray(RUDIVI_INVITE);
        const QString to = FPath + QStringLiteral("Invite");
        // A hard link or a copy: a symbolic link would lead back to build/bin.
        if (::link(from.constData(), to.toLocal8Bit().constData()) != 0)
            QFile::copy(QString::fromLocal8Bit(from), to);
        QDir().mkpath(FPath + "run");
        QFile::setPermissions(FPath + "run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Path() const { return FPath; }
    QString Read(const QString& name) const
    {
        QFile file(FPath + name);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    void Write(const QString& name, const QByteArray& text) const
    {
        QFile file(FPath + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QString Log() const { return Read("Log/invite.log"); }

    void Start(QProcess& invite) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", FPath + "run");
        invite.setProcessEnvironment(environment);
        invite.setWorkingDirectory(FElsewhere.path());
        invite.setProcessChannelMode(QProcess::MergedChannels);
        invite.start(FPath + "Invite", {});
    }

private:
    QTemporaryDir FDir;
    QTemporaryDir FElsewhere;
    QString FPath;
};

template <typename Pred>
bool WaitFor(Pred done)
{
    const auto end = std::chrono::steady_clock::now() + 40s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void Stop(QProcess& invite)
{
    invite.terminate(); // SIGTERM: the program's orderly close
    if (!invite.waitForFinished(20000)) {
        invite.kill();
        invite.waitForFinished();
    }
}

QString BoundsLine(const QString& cfg)
{
    return QRegularExpression(QStringLiteral("Bounds=([^\r\n]*)")).match(cfg).captured(1);
}

TEST(InviteProgram, StartsBesideItselfAndWritesItsBoundsAtTheClose)
{
    TInviteFolder folder;
    ASSERT_TRUE(WriteKeyText(folder.Path() + "passes.key", KeyText(SampleKeys())));
    QProcess invite;
    folder.Start(invite);
    ASSERT_TRUE(invite.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return folder.Log().contains("Считана конфигурация"); })) << folder.Log().toStdString();
    std::this_thread::sleep_for(300ms);
    for (const char* made : {"SQL", "Log", "Reports", "Data"})
        EXPECT_TRUE(QFileInfo(folder.Path() + made).isDir()) << made;
    EXPECT_TRUE(QFileInfo::exists(folder.Path() + "Data/invite.db"));
    Stop(invite);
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
    Stop(again);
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
