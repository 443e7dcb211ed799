// A document printed from a real program on a desktop with a window manager
// (openbox on a private X display), as a user prints it. Each program is
// started from a folder of its own and brought to its print preview the way
// a user gets there: Report against a meeting database with votes, its
// connection dialog confirmed, the meeting chosen and a vote picked in the
// grid, "Печать"; Invite with a guest in its database, the guest picked,
// "Печать". The preview stands wholly on the screen; its "Печать" prints on
// the default queue of the tests' private CUPS, and the job holds what the
// document shows (the protocol's heading and every deputy's vote; the pass's
// fields); "Принтер", "Печать в файл (PDF)" with a file of the test's and the
// dialog's "Печать" make the preview's next "Печать" write that file, and
// the choice is still there when "Принтер" opens again. Clicks go where the
// controls are on the screen, as the program tells them to assistive
// technology (testing/xvfb/private_atspi.h).
#include "testing/cups/cups_queue.h"
#include "testing/programs/desktop_program.h"
#include "testing/programs/desktop_user.h"
#include "testing/xvfb/private_atspi.h"
#include "tools/report/tests/report_db_fixture.h"

#include "registration/cipher/tests/key_file.h"
#include "registration/invite/invite_db.h"

#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/connection_settings.h"
#include "runtime/datetime_format.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace rudivi {
namespace {

using rudivi::report::testing::PdfText;
using rudivi::testing::Describe;
using rudivi::testing::kScreen;
using rudivi::testing::TAccessibilityBus;
using rudivi::testing::TControl;
using rudivi::testing::TDesktopProgram;
using rudivi::testing::TPrivateXvfb;
using rudivi::testing::TUser;
using rudivi::testing::TXWindow;
using rudivi::testing::WaitFor;
using rudivi::testing::XDoTool;

const QString kConnect = QStringLiteral("Выбор сервера");
const QString kReportMain = QStringLiteral("Просмотр и печать протокола");
const QString kInviteMain = QStringLiteral("Пригласительный");
const QString kPreview = QStringLiteral("Предварительный просмотр");
const QString kPrinter = QStringLiteral("Принтер");
const QString kButton = QStringLiteral("push button");
const QString kPdfFile = QStringLiteral("Печать в файл (PDF)");

struct TPrintCase {
    const char* program;
    const char* marker; // a text of the printed document
};

std::string CaseName(const ::testing::TestParamInfo<TPrintCase>& info) { return info.param.program; }
void PrintTo(const TPrintCase& c, std::ostream* os) { *os << c.program; }

// The scratch meeting database serves Report; Invite keeps its guests in a
// file of its own.
class PrintsOnDesktop : public report_tool::testing::ReportDb, public ::testing::WithParamInterface<TPrintCase> {
protected:
    bool IsReport() const { return qstrcmp(GetParam().program, "Report") == 0; }

    // The program's files beside it: Report's connection and protocol
    // template; Invite's key file, pass template and one guest.
    void Prepare(TDesktopProgram& program)
    {
        const QString folder = program.Folder().Path();
        if (IsReport()) {
            ASSERT_NO_FATAL_FAILURE(WriteConnection(program.SettingsFile(), Settings()));
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("reports")));
            ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/protocol.report"),
                                    folder + QStringLiteral("reports/protocol.report")));
            return;
        }
        using registration::testing::KeyText;
        using registration::testing::SampleKeys;
        ASSERT_TRUE(registration::testing::WriteKeyText(folder + QStringLiteral("passes.key"), KeyText(SampleKeys())));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Reports")));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Data")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/invite.report"),
                                folder + QStringLiteral("Reports/invite.report")));
        invite::TInviteDb db;
        QString error;
        ASSERT_TRUE(db.Open(folder + QStringLiteral("Data/invite.db"), error)) << error.toStdString();
        invite::TGuestRecord guest;
        guest.organization = QStringLiteral("Минфин области");
        guest.surname = QStringLiteral("Орлова");
        guest.name = QStringLiteral("Анна");
        guest.secondName = QStringLiteral("Ивановна");
        guest.document = QStringLiteral("паспорт 4510 654321");
        guest.dateBegin = QDate::currentDate();
        guest.dateEnd = guest.dateBegin.addMonths(12);
        db.Append(guest);
        db.Close();
    }

    // From the start to the preview, as a user goes.
    void OpenPreview(const TUser& user, TDesktopProgram& program)
    {
        if (!IsReport()) {
            ASSERT_TRUE(program.WaitForMainWindow(true)) << program.Output().toStdString();
            ASSERT_TRUE(user.Click(kInviteMain, QStringLiteral("cell"), QStringLiteral("Орлова")))
                << Describe(user.Controls());
            ASSERT_TRUE(user.Click(kInviteMain, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
            return;
        }
        // The connection dialog, filled from Report.cfg, confirmed.
        ASSERT_TRUE(user.Click(kConnect, kButton, QStringLiteral("Подключиться")))
            << Describe(user.Controls()) << program.Output().toStdString();
        ASSERT_TRUE(program.WaitForMainWindow(true)) << program.Output().toStdString();
        // Meeting 5 of 2026, protocol 4: year, meeting and protocol are the
        // first, second and fourth number field (the third is the date's).
        const QString spin = QStringLiteral("spin box");
        for (const auto& [index, value] : {std::pair{0, "2026"}, std::pair{1, "5"}, std::pair{3, "4"}}) {
            const std::optional<TControl> field = user.WaitFor(kReportMain, spin, QString(), index);
            ASSERT_TRUE(field && field->enabled) << Describe(user.Controls());
            ASSERT_TRUE(user.Type(*field, QString::fromLatin1(value)));
            ASSERT_TRUE(WaitFor([&] {
                const std::optional<TControl> now = user.WaitFor(kReportMain, spin, QString(), index);
                return now && now->text == QString::fromLatin1(value);
            })) << Describe(user.Controls());
        }
        ASSERT_TRUE(user.Click(kReportMain, kButton, QStringLiteral("Выбор")));
        // The vote of 09:30 picked in the grid.
        ASSERT_TRUE(user.Click(kReportMain, QStringLiteral("cell"), QStringLiteral("09:30:00")))
            << Describe(user.Controls());
        ASSERT_TRUE(user.Click(kReportMain, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
    }

    // What the printed text holds: every deputy's name and vote on one line
    // of the protocol; the pass's fields.
    void ExpectPrinted(const QString& printed)
    {
        if (!IsReport()) {
            for (const QString& field :
                 {QStringLiteral("ПРИГЛАСИТЕЛЬНЫЙ"), QStringLiteral("Минфин области"), QStringLiteral("Орлова"),
                  QStringLiteral("Анна Ивановна"), QStringLiteral("паспорт 4510 654321"),
                  QStringLiteral("Действителен с ") + DateToStr(QDate::currentDate())})
                EXPECT_TRUE(printed.contains(field)) << field.toStdString() << "\n" << printed.toStdString();
            return;
        }
        const QStringList lines = printed.split(u'\n');
        const QList<std::pair<QString, QString>> deputies = DeputiesOfTheVote();
        EXPECT_EQ(deputies.size(), 2);
        for (const auto& [fio, vote] : deputies) {
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.contains(fio) && line.contains(vote);
            });
            EXPECT_TRUE(found) << fio.toStdString() << " " << vote.toStdString() << "\n" << printed.toStdString();
        }
    }

private:
    // Report.cfg as the connection dialog writes it, naming the test's database.
    static void WriteConnection(const QString& cfg, const TConnectionSettings& settings)
    {
        TMyIniFile ini(cfg);
        TSecretStore secrets;
        QString problems;
        ASSERT_TRUE(WriteConnectionSettings(ini, settings, secrets, &problems)) << problems.toStdString();
        ini.FlushIni();
    }

    // The deputies' lines of the vote (meeting 5, protocol 4) as the protocol
    // holds them: name and vote text.
    QList<std::pair<QString, QString>> DeputiesOfTheVote()
    {
        const int id = std::stoi(Query1("select voting_id from vote.voting where session=5 and protocol=4 and not test"));
        report_tool::TVotingQueries queries(db);
        const report::TReportDataSet deputies = queries.Detail(id);
        QList<std::pair<QString, QString>> lines;
        for (const QVariantList& row : deputies.rows)
            lines.append({row.value(deputies.Column(QStringLiteral("fio"))).toString(),
                          row.value(deputies.Column(QStringLiteral("votes"))).toString()});
        return lines;
    }
};

TEST_P(PrintsOnDesktop, OnTheDefaultQueueAndToThePdfFileChosen)
{
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    const QString marker = QString::fromUtf8(GetParam().marker);
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TAccessibilityBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Why().toStdString();
    TDesktopProgram program(display, GetParam().program, "");
    for (const auto& [name, value] : bus.Environment())
        program.SetEnvironment(name, value);
    ASSERT_NO_FATAL_FAILURE(Prepare(program));
    // Questions in windows, as a user has them.
    program.Folder().Start(program.Process(), {});
    ASSERT_TRUE(program.Process().waitForStarted());
    const TUser user(display, bus, program.Process().processId());
    ASSERT_NO_FATAL_FAILURE(OpenPreview(user, program));

    // The preview, its frame wholly on the screen.
    std::optional<TXWindow> preview;
    ASSERT_TRUE(WaitFor([&] {
        preview.reset();
        for (const TXWindow& w : program.Windows())
            if (w.viewable && w.caption == kPreview && w.frame.top() > 0 && kScreen.contains(w.Frame()))
                preview = w;
        return preview.has_value();
    })) << Describe(display.Windows());

    // "Печать" in the preview: the default queue prints the document.
    {
        const rudivi::testing::TCupsJobs jobs;
        ASSERT_TRUE(user.Click(kPreview, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
        const QString pdf = jobs.WaitForPdf(marker);
        ASSERT_FALSE(pdf.isEmpty()) << "the queue printed the document\n" << program.Output().toStdString();
        ExpectPrinted(PdfText(pdf));
    }

    // "Принтер": the PDF file of the test's, confirmed with the dialog's "Печать".
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(user.Click(kPreview, kButton, kPrinter));
    const std::optional<TControl> printers = user.WaitFor(kPrinter, QStringLiteral("combo box"), QString());
    ASSERT_TRUE(printers && printers->enabled) << Describe(user.Controls());
    ASSERT_TRUE(user.Click(*printers));
    ASSERT_TRUE(user.Click(kPrinter, QStringLiteral("list item"), kPdfFile)) << Describe(user.Controls());
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<TControl> now = user.WaitFor(kPrinter, QStringLiteral("combo box"), QString());
        return now && now->name == kPdfFile;
    })) << Describe(user.Controls());
    // The file name field, which the PDF file's entry fills and enables.
    const auto fileField = [&]() -> std::optional<TControl> {
        for (const TControl& c : user.Controls())
            if (c.window.startsWith(kPrinter) && c.role == QLatin1String("text") && c.showing && c.enabled &&
                c.text.endsWith(QLatin1String(".pdf")))
                return c;
        return std::nullopt;
    };
    std::optional<TControl> field;
    ASSERT_TRUE(WaitFor([&] { return (field = fileField()).has_value(); })) << Describe(user.Controls());
    ASSERT_TRUE(user.Type(*field, file));
    ASSERT_TRUE(WaitFor([&] {
        field = fileField();
        return field && field->text == file;
    })) << Describe(user.Controls());
    ASSERT_TRUE(user.Click(kPrinter, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<TXWindow> dialog = display.WindowTitled(kPrinter);
        return !dialog || !dialog->viewable;
    })) << Describe(display.Windows());
    EXPECT_FALSE(QFileInfo::exists(file)) << "the dialog only chooses";

    // The preview's "Печать" writes that file.
    ASSERT_TRUE(user.Click(kPreview, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
    ASSERT_TRUE(WaitFor([&] { return PdfText(file).contains(marker); }, std::chrono::seconds(60)))
        << program.Output().toStdString();
    ExpectPrinted(PdfText(file));

    // The choice is kept: "Принтер" opens on the PDF file chosen.
    ASSERT_TRUE(user.Click(kPreview, kButton, kPrinter));
    const std::optional<TControl> again = user.WaitFor(kPrinter, QStringLiteral("combo box"), QString());
    ASSERT_TRUE(again) << Describe(user.Controls());
    EXPECT_EQ(again->name, kPdfFile) << Describe(user.Controls());
    field = fileField();
    ASSERT_TRUE(field) << Describe(user.Controls());
    EXPECT_EQ(field->text, file);
    ASSERT_TRUE(user.Click(kPrinter, kButton, QStringLiteral("Отмена"))) << Describe(user.Controls());

    EXPECT_TRUE(program.Terminate()) << program.Output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, PrintsOnDesktop,
                         ::testing::Values(TPrintCase{"Report", "ПРОТОКОЛ № 4"}, TPrintCase{"Invite", "Орлова"}),
                         CaseName);

} // namespace
} // namespace rudivi
