// SIGTERM while Invite's print preview is open: the program's own steps (as
// its main block runs them: the application set-up, the window over its
// database and key file, the real preview of the report layer) in a child
// process of the test, signalled by itself once the preview shows. The
// preview closes, the main loop ends, and the stop routine writes [Main]
// Bounds and "Остановка модуля".
#include "controls/reportlayer/forms/qt_report_output.h"
#include "registration/cipher/tests/key_file.h"
#include "registration/invite/app/form_main.h"
#include "registration/invite/invite_db.h"
#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace rudivi::invite {
namespace {

using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;

const QString kShippedTemplate = QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/invite.report");

// Exit codes of the child that tell what went wrong.
enum : int { kEnded = 0, kNoPreview = 3, kNotCreated = 4 };

// Invite in this (child) process over folder; signals itself while the
// preview is open; ends as the main block does.
[[noreturn]] void RunInviteUntilSigterm(const QString& folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "Invite";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Invite);
    StartProgram(TProgram::Invite, folder);
    report::forms::InstallQtReportOutput();
    TInviteOptions options;
    options.databaseFile = folder + QStringLiteral("Data/invite.db");
    options.keyFile = folder + QStringLiteral("passes.key");
    options.reportsFolder = folder + QStringLiteral("Reports/");
    {
        TInviteDb db;
        QString error;
        if (!db.Open(options.databaseFile, error))
            std::_Exit(kNotCreated);
        TGuestRecord guest;
        guest.organization = QStringLiteral("Минфин");
        guest.surname = QStringLiteral("Орлова");
        guest.dateBegin = QDate::currentDate();
        guest.dateEnd = guest.dateBegin.addMonths(12);
        db.Append(guest);
        db.Close();
    }
    bool previewWasOpen = false;
    int result = 1;
    {
        TformMain form(options);
        forms::OnCloseRequest([&form] { form.close(); });
        if (!form.FormCreate())
            std::_Exit(kNotCreated);
        form.show();
        // "Печать" released as a person would: the preview opens (its own loop).
        QTimer::singleShot(0, &form, [&form] {
            QTest::mouseRelease(form.findChild<QPushButton*>("btnPrint"), Qt::LeftButton);
        });
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &app, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!previewWasOpen && modal && modal->isVisible() && modal != &form) {
                previewWasOpen = true;
                ::kill(::getpid(), SIGTERM);
            }
        });
        watch.start(50);
        QTimer::singleShot(30000, &app, [] { std::_Exit(kNoPreview); });
        result = forms::RunApplication(&form);
        form.FormDestroy();
    }
    StopProgram(TProgram::Invite);
    std::_Exit(previewWasOpen && result == 0 ? kEnded : kNoPreview);
}

QString ReadFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(InviteSigterm, WhileThePrintPreviewIsOpenTheProgramEndsInOrder)
{
    // The child is forked before any application exists in this process.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(WriteKeyText(folder + QStringLiteral("passes.key"), KeyText(SampleKeys())));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Reports")));
    ASSERT_TRUE(QFile::copy(kShippedTemplate, folder + QStringLiteral("Reports/invite.report")));

    EXPECT_EXIT(RunInviteUntilSigterm(folder), ::testing::ExitedWithCode(kEnded), "");

    const QString log = ReadFile(folder + QStringLiteral("Log/invite.log"));
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("Начало работы"))) << log.toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Остановка модуля"))) << log.toStdString();
    EXPECT_TRUE(ReadFile(folder + QStringLiteral("Invite.cfg")).contains(QStringLiteral("Bounds=")));
}

} // namespace
} // namespace rudivi::invite
