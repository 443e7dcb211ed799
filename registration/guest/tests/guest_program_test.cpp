// The real Guest program in a folder of its own: its Guest.cfg and key file
// beside it, the scanner on a socat pair, its run log read back.
#include "registration/guest/tests/scanner_device.h"

#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/tests/key_file.h"
#include "runtime/tests/program_folder.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace rudivi::guest {
namespace {

using namespace std::chrono_literals;
using registration::TCryptLib;
using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;
using testing::TScannerDevice;

// Guest in a folder of its own with its Guest.cfg naming the scanner; the
// current folder it starts from holds a Guest.cfg that names no scanner, so
// the program must read the one beside itself.
class TGuestFolder : public rudivi::testing::TProgramFolder {
public:
    explicit TGuestFolder(const QString& scannerPath) : TProgramFolder(QByteArray(RUDIVI_GUEST), "Guest")
    {
        WriteFile(Path() + "Guest.cfg", "[Scanner]\r\nSystemPorts=0\r\nPorts=" + scannerPath.toUtf8() + "\r\n");
        WriteFile(Elsewhere() + "Guest.cfg", "[Scanner]\r\nSystemPorts=0\r\nPorts=/nonexistent\r\n");
    }
    QString Log() const { return Read("Log/guest.log"); }
};

using rudivi::testing::StopProcess;
using rudivi::testing::WaitFor;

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
    ASSERT_TRUE(scanner.Send(TCryptLib(keys).EncryptStr("01.01.2027;02.02.2027;Орлов;Иван;Ильич;Дума;ID") + "\r\n"));
    std::this_thread::sleep_for(500ms);
    StopProcess(guest);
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
        StopProcess(guest);
        EXPECT_FALSE(folder.Log().contains("314159")) << c.what << ": the password is never logged";
    }
}

} // namespace
} // namespace rudivi::guest
