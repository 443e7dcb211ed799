// The real Guest program in a folder of its own: its Guest.cfg and key file
// beside it, the scanner on a socat pair, its run log read back.
#include "registration/guest/tests/scanner_device.h"

#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/tests/key_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace rudivi::guest {
namespace {

using namespace std::chrono_literals;
using registration::TCryptLib;
using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;
using testing::TScannerDevice;

class TGuestFolder {
public:
    explicit TGuestFolder(const QString& scannerPath)
    {
        FPath = FDir.path() + QLatin1Char('/');
        const QByteArray from = QByteArray(RUDIVI_GUEST);
        const QString to = FPath + QStringLiteral("Guest");
        // A hard link or a copy: a symbolic link would lead back to build/bin.
        if (::link(from.constData(), to.toLocal8Bit().constData()) != 0)
            QFile::copy(QString::fromLocal8Bit(from), to);
        WriteFile(FPath + "Guest.cfg", "[Scanner]\r\nSystemPorts=0\r\nPorts=" + scannerPath.toUtf8() + "\r\n");
        QDir().mkpath(FPath + "run");
        QFile::setPermissions(FPath + "run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static void WriteFile(const QString& name, const QByteArray& text)
    {
        QFile file(name);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }
    QString Path() const { return FPath; }
    QString Log() const
    {
        QFile file(FPath + "Log/guest.log");
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Starts Guest from another current folder, whose own Guest.cfg names
    // no scanner: the program must read the one beside itself.
    void Start(QProcess& guest) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", FPath + "run");
        guest.setProcessEnvironment(environment);
        guest.setWorkingDirectory(FElsewhere.path());
        WriteFile(FElsewhere.filePath("Guest.cfg"), "[Scanner]\r\nSystemPorts=0\r\nPorts=/nonexistent\r\n");
        guest.setProcessChannelMode(QProcess::MergedChannels);
        guest.start(FPath + "Guest", {});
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

void Stop(QProcess& guest)
{
    guest.terminate(); // SIGTERM: the program's orderly close
    if (!guest.waitForFinished(20000)) {
        guest.kill();
        guest.waitForFinished();
    }
}

TEST(GuestProgram, ProbesTheScannerBesideItsSettingsAndLogsWithoutTheKeys)
{
    TScannerDevice scanner;
    ASSERT_TRUE(scanner.Ok());
    TGuestFolder folder(scanner.Path());
    const registration::TPassKeys keys = SampleKeys("573902");
    ASSERT_TRUE(WriteKeyText(folder.Path() + "passes.key", KeyText(keys)));

    QProcess guest;
    folder.Start(guest);
    ASSERT_TRUE(guest.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return scanner.Received() == ScannerProbe().Command; }))
        << scanner.Received().toHex(' ').toStdString();
    ASSERT_TRUE(WaitFor([&] { return folder.Log().contains("Считана конфигурация"); }));
    // Lines sent while the probe still settles are dropped with its answer:
    // the line is repeated until the program has taken one.
    ASSERT_TRUE(WaitFor([&] {
        scanner.Send("NOT A PASS\r\n");
        std::this_thread::sleep_for(300ms);
        return folder.Log().contains("Пропуск не прочитан");
    })) << folder.Log().toStdString();
    ASSERT_TRUE(scanner.Send(TCryptLib(keys).EncryptStr("01.01;02.02;Орлов;Иван;Ильич;Дума;ID") + "\r\n"));
    std::this_thread::sleep_for(500ms);
    Stop(guest);
    EXPECT_EQ(guest.exitStatus(), QProcess::NormalExit);

    const QString log = folder.Log();
    EXPECT_TRUE(log.contains("Начало работы"));
    EXPECT_TRUE(log.contains("Остановка модуля"));
    EXPECT_TRUE(log.contains(registration::kNotHexLook));
    const QString output = QString::fromUtf8(guest.readAll());
    for (const QString& value : {keys.Password, QString::number(keys.MaskBound), QString::number(keys.MaskStep),
                                 QString::number(keys.MaskModulus), QString::number(keys.AddKey),
                                 QString::number(keys.MultKey)}) {
        EXPECT_FALSE(log.contains(value)) << "a key value in the log";
        EXPECT_FALSE(output.contains(value)) << "a key value in the output";
    }
}

TEST(GuestProgram, SaysSoWithoutAValidKeyFile)
{
    struct TCase {
        const char* what;
        QFile::Permissions mode; // 0: no file
        const char* logged;
    };
    const TCase cases[] = {
        {"missing", {}, "Нет файла ключей пропусков"},
        {"readable by others", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
         "доступен не только владельцу"},
    };
    for (const TCase& c : cases) {
        TScannerDevice scanner;
        ASSERT_TRUE(scanner.Ok());
        TGuestFolder folder(scanner.Path());
        if (c.mode) {
            ASSERT_TRUE(WriteKeyText(folder.Path() + "passes.key", KeyText(SampleKeys()), c.mode));
        }
        QProcess guest;
        folder.Start(guest);
        ASSERT_TRUE(guest.waitForStarted());
        EXPECT_TRUE(WaitFor([&] { return folder.Log().contains(c.logged); })) << c.what;
        Stop(guest);
        EXPECT_FALSE(folder.Log().contains("314159")) << c.what << ": the password is never logged";
    }
}

} // namespace
} // namespace rudivi::guest
