// A protocol printed from the real Report on a desktop with a window manager
// (openbox on a private X display), as a user prints it: Report, started
// from a folder of its own against a meeting database with votes, its
// connection dialog confirmed, the meeting chosen and a vote picked in the
// grid, "Печать" in the main window opens the print preview wholly on the
// screen; the preview's "Печать" prints on the default queue of the tests'
// private CUPS, and the job holds the protocol's heading and every deputy's
// vote; "Принтер", "Печать в файл (PDF)" with a file of the test's and the
// dialog's "Печать" make the preview's next "Печать" write that file, and
// the choice is still there when "Принтер" opens again. Clicks go where the
// controls are on the screen, as the program tells them to assistive
// technology (testing/xvfb/private_atspi.h).
#include "testing/cups/cups_queue.h"
#include "testing/programs/desktop_program.h"
#include "testing/xvfb/private_atspi.h"
#include "tools/report/tests/report_db_fixture.h"

#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/connection_settings.h"
#include "runtime/myinifiles.h"
#include "runtime/secret_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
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
using rudivi::testing::TXWindow;
using rudivi::testing::WaitFor;
using rudivi::testing::XDoTool;

const QString kConnect = QStringLiteral("Выбор сервера");
const QString kMain = QStringLiteral("Просмотр и печать протокола");
const QString kPreview = QStringLiteral("Предварительный просмотр");
const QString kPrinter = QStringLiteral("Принтер");
const QString kButton = QStringLiteral("push button");
const QString kPdfFile = QStringLiteral("Печать в файл (PDF)");

std::string Describe(const QList<TControl>& controls)
{
    std::string text;
    for (const TControl& c : controls)
        text += QStringLiteral("[%1] %2 \"%3\" (%4) %5,%6 %7x%8%9%10\n")
                    .arg(c.window, c.role, c.name, c.text)
                    .arg(c.place.x())
                    .arg(c.place.y())
                    .arg(c.place.width())
                    .arg(c.place.height())
                    .arg(c.showing ? "" : " hidden")
                    .arg(c.enabled ? "" : " disabled")
                    .toStdString();
    return text;
}

// A user before the program's windows: finds a control where the program
// shows it, clicks it and types into it with the X server's mouse and keys.
class TUser {
public:
    TUser(const TPrivateXvfb& display, const TAccessibilityBus& bus, qint64 pid)
        : FDisplay(display), FBus(bus), FPid(pid)
    {
    }

    QList<TControl> Controls() const { return FBus.Controls(FPid); }

    // The `index`-th shown control of that role and name in the window whose
    // caption begins with `window` (any name when `name` is null), once it is
    // there and enabled.
    std::optional<TControl> WaitFor(const QString& window, const QString& role, const QString& name,
                                    int index = 0) const
    {
        std::optional<TControl> found;
        rudivi::testing::WaitFor(
            [&] {
                int seen = 0;
                for (const TControl& c : Controls())
                    if (c.showing && !c.place.isEmpty() && c.window.startsWith(window) && c.role == role &&
                        (name.isNull() || c.name == name) && seen++ == index) {
                        found = c;
                        return c.enabled;
                    }
                return false;
            },
            std::chrono::seconds(60));
        return found;
    }

    bool Click(const TControl& control) const
    {
        const QPoint at = control.Centre();
        return XDoTool(FDisplay.Display(), {QStringLiteral("mousemove"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    bool Click(const QString& window, const QString& role, const QString& name, int index = 0) const
    {
        const std::optional<TControl> control = WaitFor(window, role, name, index);
        return control && control->enabled && Click(*control);
    }
    // Clicked into, its text selected and replaced by `text`.
    bool Type(const TControl& control, const QString& text) const
    {
        return Click(control) && XDoTool(FDisplay.Display(), {QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
               XDoTool(FDisplay.Display(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                            text});
    }

private:
    const TPrivateXvfb& FDisplay;
    const TAccessibilityBus& FBus;
    qint64 FPid;
};

class ReportOnDesktop : public report_tool::testing::ReportDb {
protected:
    // Report.cfg as the connection dialog writes it, naming the test's database.
    static void WriteConnection(const QString& cfg, const TConnectionSettings& settings)
    {
        TMyIniFile ini(cfg);
        TSecretStore secrets;
        QString problems;
        ASSERT_TRUE(WriteConnectionSettings(ini, settings, secrets, &problems)) << problems.toStdString();
        ini.FlushIni();
    }

    // The deputies' lines of the vote (session 5, protocol 4) as the protocol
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

    // Every deputy's name and vote on one line of the printed text.
    static void ExpectEveryDeputy(const QString& printed, const QList<std::pair<QString, QString>>& deputies)
    {
        const QStringList lines = printed.split(u'\n');
        for (const auto& [fio, vote] : deputies) {
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.contains(fio) && line.contains(vote);
            });
            EXPECT_TRUE(found) << fio.toStdString() << " " << vote.toStdString() << "\n" << printed.toStdString();
        }
    }
};

TEST_F(ReportOnDesktop, PrintsTheProtocolOnTheDefaultQueueAndToThePdfFileChosen)
{
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    const QList<std::pair<QString, QString>> deputies = DeputiesOfTheVote();
    ASSERT_EQ(deputies.size(), 2);
    TPrivateXvfb display;
    ASSERT_TRUE(display.Running()) << display.Why().toStdString();
    TAccessibilityBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Why().toStdString();
    TDesktopProgram report(display, "Report", "");
    for (const auto& [name, value] : bus.Environment())
        report.SetEnvironment(name, value);
    ASSERT_NO_FATAL_FAILURE(WriteConnection(report.SettingsFile(), Settings()));
    ASSERT_TRUE(QDir().mkpath(report.Folder().Path() + QStringLiteral("reports")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/protocol.report"),
                            report.Folder().Path() + QStringLiteral("reports/protocol.report")));
    report.Folder().Start(report.Process(), {});
    ASSERT_TRUE(report.Process().waitForStarted());
    const TUser user(display, bus, report.Process().processId());

    // The connection dialog, filled from Report.cfg, confirmed.
    ASSERT_TRUE(user.Click(kConnect, kButton, QStringLiteral("Подключиться")))
        << Describe(user.Controls()) << report.Output().toStdString();
    const std::optional<TXWindow> main = report.WaitForMainWindow(true);
    ASSERT_TRUE(main) << report.Output().toStdString() << Describe(display.Windows());

    // Meeting 5 of 2026, protocol 4: year, meeting and protocol are the
    // first, second and fourth number field (the third is the date's).
    const QString spin = QStringLiteral("spin box");
    for (const auto& [index, value] : {std::pair{0, "2026"}, std::pair{1, "5"}, std::pair{3, "4"}}) {
        const std::optional<TControl> field = user.WaitFor(kMain, spin, QString(), index);
        ASSERT_TRUE(field && field->enabled) << Describe(user.Controls());
        ASSERT_TRUE(user.Type(*field, QString::fromLatin1(value)));
        ASSERT_TRUE(WaitFor([&] {
            const std::optional<TControl> now = user.WaitFor(kMain, spin, QString(), index);
            return now && now->text == QString::fromLatin1(value);
        })) << Describe(user.Controls());
    }
    ASSERT_TRUE(user.Click(kMain, kButton, QStringLiteral("Выбор")));
    // The vote of 09:30 picked in the grid.
    ASSERT_TRUE(user.Click(kMain, QStringLiteral("cell"), QStringLiteral("09:30:00")))
        << Describe(user.Controls());
    ASSERT_TRUE(user.Click(kMain, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());

    // The preview, its frame wholly on the screen.
    std::optional<TXWindow> preview;
    ASSERT_TRUE(WaitFor([&] {
        preview.reset();
        for (const TXWindow& w : report.Windows())
            if (w.viewable && w.caption == kPreview && w.frame.top() > 0 && kScreen.contains(w.Frame()))
                preview = w;
        return preview.has_value();
    })) << Describe(display.Windows());

    // "Печать" in the preview: the default queue prints the protocol.
    {
        const rudivi::testing::TCupsJobs jobs;
        ASSERT_TRUE(user.Click(kPreview, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
        const QString pdf = jobs.WaitForPdf(QStringLiteral("ПРОТОКОЛ № 4"));
        ASSERT_FALSE(pdf.isEmpty()) << "the queue printed the protocol\n" << report.Output().toStdString();
        ExpectEveryDeputy(PdfText(pdf), deputies);
    }

    // "Принтер": the PDF file of the test's, confirmed with the dialog's "Печать".
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("protocol.pdf"));
    ASSERT_TRUE(user.Click(kPreview, kButton, kPrinter));
    const std::optional<TControl> printers = user.WaitFor(kPrinter, QStringLiteral("combo box"), QString());
    ASSERT_TRUE(printers) << Describe(user.Controls());
    ASSERT_TRUE(user.Click(*printers));
    ASSERT_TRUE(user.Click(kPrinter, QStringLiteral("list item"), kPdfFile)) << Describe(user.Controls());
    ASSERT_TRUE(WaitFor([&] {
        const std::optional<TControl> now = user.WaitFor(kPrinter, QStringLiteral("combo box"), QString());
        return now && now->name == kPdfFile;
    })) << Describe(user.Controls());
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
    ASSERT_TRUE(WaitFor([&] { return !display.WindowTitled(kPrinter) || !display.WindowTitled(kPrinter)->viewable; }))
        << Describe(display.Windows());
    EXPECT_FALSE(QFileInfo::exists(file)) << "the dialog only chooses";

    // The preview's "Печать" writes that file.
    ASSERT_TRUE(user.Click(kPreview, kButton, QStringLiteral("Печать"))) << Describe(user.Controls());
    ASSERT_TRUE(WaitFor([&] { return PdfText(file).contains(QStringLiteral("ПРОТОКОЛ № 4")); },
                        std::chrono::seconds(60)))
        << report.Output().toStdString();
    ExpectEveryDeputy(PdfText(file), deputies);

    // The choice is kept: "Принтер" opens on the PDF file chosen.
    ASSERT_TRUE(user.Click(kPreview, kButton, kPrinter));
    const std::optional<TControl> again = user.WaitFor(kPrinter, QStringLiteral("combo box"), QString());
    ASSERT_TRUE(again) << Describe(user.Controls());
    EXPECT_EQ(again->name, kPdfFile) << Describe(user.Controls());
    field = fileField();
    ASSERT_TRUE(field) << Describe(user.Controls());
    EXPECT_EQ(field->text, file);
    ASSERT_TRUE(user.Click(kPrinter, kButton, QStringLiteral("Отмена"))) << Describe(user.Controls());

    EXPECT_TRUE(report.Terminate()) << report.Output().toStdString();
}

} // namespace
} // namespace rudivi
