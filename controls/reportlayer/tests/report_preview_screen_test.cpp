// The preview Report and Invite show their documents in, on a 1920 x 1080
// screen: it opens within the screen, over the program's window, with
// "Предыдущая", "Принтер", "Печать" and "Следующая" on the screen.
#include "controls/forms/unit_preview.h"
#include "controls/reportlayer/forms/qt_report_output.h"
#include "controls/reportlayer/report.h"
#include "runtime/forms/application.h"
#include "runtime/tests/one_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace rudivi::report {
namespace {

using rudivi::testing::ExpectFitsItsScreen;
using rudivi::testing::TOneScreenApp;

TReportPages Protocol()
{
    TReport report;
    report.SetText(QStringLiteral("report \"Протокол\"\npage A4 portrait\n"
                                  "band master Main height 50\n  text 0 0 100 10 \"[n]\"\nend\n"));
    report.SetDataSet(TReportDataSet{QStringLiteral("Main"), {QStringLiteral("n")}, {{1}, {2}}});
    return report.Prepare();
}

TEST(ReportPreviewScreen, ThePreviewFitsA1080PixelScreenOverTheProgramsWindow)
{
    std::optional<TOneScreenApp> app(std::in_place, QSize(1920, 1080));
    rudivi::forms::InitApplication(app->App(), TProgram::Report);
    // The program's window near the bottom of the screen, active.
    QWidget main;
    main.setGeometry(300, 600, 1200, 400);
    main.show();
    main.activateWindow();
    QApplication::processEvents();

    bool seen = false;
    QTimer::singleShot(0, [&] {
        controls::TformPreview* preview = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<controls::TformPreview*>(w); p && p->isVisible())
                preview = p;
        if (!preview) {
            QCoreApplication::exit(1); // ends the preview's loop too
            return;
        }
        seen = true;
        EXPECT_EQ(preview->frameGeometry().height(), 1080); // the offscreen frame included
        ExpectFitsItsScreen(preview);
        for (QPushButton* b : {preview->BtnBack(), preview->SpeedButton2(), preview->SpeedButton1(), preview->BtnFwd()})
            EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                << b->text().toStdString();
        preview->close();
    });
    forms::TQtReportOutput().Preview({Protocol()});
    EXPECT_TRUE(seen) << "the preview window was shown";
}

} // namespace
} // namespace rudivi::report
