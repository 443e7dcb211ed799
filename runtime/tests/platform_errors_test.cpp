// The platform's errors in Russian: by number, from the platform's own
// English words, from Qt's translation of them, and from a file that did not
// open; texts that are no platform error pass unchanged.
#include "runtime/platform_errors.h"

#include "runtime/qt_language.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace rudivi {
namespace {

TEST(PlatformErrors, NumbersHaveRussianReasons)
{
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ECONNREFUSED, "соединение отклонено"},
        {EHOSTUNREACH, "сервер не найден"},
        {ETIMEDOUT, "истекло время ожидания"},
        {ENETUNREACH, "сеть недоступна"},
        {ECONNRESET, "соединение разорвано другой стороной"},
        {ENOENT, "файл или папка не найдены"},
        {EACCES, "доступ запрещен"},
        {ENOSPC, "на устройстве нет места"},
        {EWOULDBLOCK, "ресурс временно недоступен"}, // EAGAIN's other name
        {0, ""},
        {99999, "системная ошибка 99999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorText(c.error), QString::fromUtf8(c.text)) << c.error;
}

TEST(PlatformErrors, ThePlatformsOwnWordsBecomeTheSameRussianReason)
{
    for (int error = 1; error < 134; ++error) {
        const char* english = strerrordesc_np(error);
        if (!english || SystemErrorText(error).startsWith(QStringLiteral("системная ошибка")))
            continue;
        EXPECT_EQ(SystemErrorText(QString::fromLatin1(english)), SystemErrorText(error)) << english;
    }
    EXPECT_EQ(SystemErrorText(QStringLiteral("Connection refused")), QStringLiteral("соединение отклонено"));
    EXPECT_EQ(SystemErrorText(QStringLiteral(" No route to host ")), QStringLiteral("сервер не найден"));
    // Not an error of the platform: as it is.
    EXPECT_EQ(SystemErrorText(QStringLiteral("Шаблон не найден")), QStringLiteral("Шаблон не найден"));
    EXPECT_EQ(SystemErrorText(QString()), QString());
}

class PlatformErrorsWithQt : public rudivi::testing::TWidgetTest {};

TEST_F(PlatformErrorsWithQt, AFileThatDidNotOpenSaysWhyInRussian)
{
    ASSERT_TRUE(InstallRussianLanguage(*qApp));
    // Qt words some errors itself (translated by its catalogue), others
    // with the platform's words: both come out the same.
    EXPECT_EQ(SystemErrorText(QCoreApplication::translate("QIODevice", "No such file or directory")),
              QStringLiteral("файл или папка не найдены"));
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("нет/такого.cfg")));
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileErrorText(missing), QStringLiteral("файл или папка не найдены"));
    QFile tooLong(dir.filePath(QString(300, QLatin1Char('x'))));
    ASSERT_FALSE(tooLong.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorText(tooLong), QStringLiteral("слишком длинное имя файла"));
}

} // namespace
} // namespace rudivi
