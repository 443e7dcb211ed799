// The report layer's speed: a protocol of 144 deputies and the entrance list
// of 117 deputies, each laid out and written to PDF from the sample
// templates, and one redraw of the designer's preview (layout and paint of
// the pages view). Prints the best and the median of several runs.
//   QT_QPA_PLATFORM=offscreen report_layout_bench [runs]
#include "controls/reportlayer/forms/page_view.h"
#include "controls/reportlayer/forms/report_designer_form.h"
#include "controls/reportlayer/report_print.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rudivi::report;

namespace {

// Templates are read from the source tree. On failure the error is printed and the report is still
// returned as LoadFromFile left it, so the timings go on.
TReport Load(const char* name)
{
    TReport report;
    QString error;
    if (!report.LoadFromFile(QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/") + QString::fromLatin1(name) +
                                 QLatin1String(kTemplateExtension),
                             &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return report;
}

TReport Protocol()
{
    TReport report = Load("protocol");
    // Main holds a single row for the header; Detail, filled below, holds the 144 deputies.
    TReportDataSet main{QStringLiteral("Main"),
                        {QStringLiteral("chapter"), QStringLiteral("session"), QStringLiteral("protocol"),
                         QStringLiteral("event_date"), QStringLiteral("event_time"), QStringLiteral("description")},
                        {{QStringLiteral("О бюджете на 2027 год во втором чтении"), 12, 34, QDate(2026, 12, 16),
                          QTime(11, 30), QStringLiteral("ОТКРЫТОЕ ГОЛОСОВАНИЕ: ЗА 100, ПРОТИВ 20, ВОЗДЕРЖАЛИСЬ 10")}}};
    report.SetDataSet(main);
    TReportDataSet detail{QStringLiteral("Detail"), {QStringLiteral("fio"), QStringLiteral("votes")}, {}};
    static const char* const votes[] = {"голос. ЗА", "голос. ПРОТИВ", "ВОЗДЕРЖАЛСЯ", "не голосовал"};
    // Names are padded to three digits (i=7 gives "Депутатов007 И. О."), and the four vote texts
    // repeat in turn by i % 4.
    for (int i = 0; i < 144; ++i)
        detail.rows.push_back({QStringLiteral("Депутатов%1 И. О.").arg(i, 3, 10, QChar(u'0')),
                               QString::fromUtf8(votes[i % 4])});
    report.SetDataSet(detail);
    report.SetVariable(QStringLiteral("ShowResult"), true);
    return report;
}

TReport EntranceList()
{
    TReport report = Load("entrance");
    TReportDataSet main{QStringLiteral("Main"),
                        {QStringLiteral("card"), QStringLiteral("deputate"), QStringLiteral("registered"),
                         QStringLiteral("tablet"), QStringLiteral("tcard"), QStringLiteral("reason")},
                        {}};
    // Cards run from 13900000 upwards. i % 5 is zero for 0, 5, ..., 115, so 24 of the 117 rows get
    // "False" and the rest "True". The last three columns stay null.
    for (int i = 0; i < 117; ++i)
        main.rows.push_back({13900000 + i, QStringLiteral("Фамилия%1 Имя Отчество").arg(i),
                             i % 5 ? QStringLiteral("True") : QStringLiteral("False"), QVariant(), QVariant(),
                             QVariant()});
    report.SetDataSet(main);
    report.SetVariable(QStringLiteral("Session"), QStringLiteral("Двенадцатая сессия"));
    return report;
}

// Runs the work `runs` times and sorts the times in ms. Best is the smallest; median is the
// element at size/2, which is index 3 for 7 runs and the upper middle for an even count. runs is
// at least 1, so front() is valid.
void Measure(const char* what, int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s best %8.1f ms   median %8.1f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A non-numeric or zero argument gives atoi 0, which is raised to 1 run; the default is 7.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const TReport protocol = Protocol();
    const TReport list = EntranceList();
    // Prepare runs inside the timed work, so each run measures both the layout and the PDF
    // writing. Errors are printed but do not stop the run.
    auto toPdf = [&](const TReport& report, const char* file) {
        TPdfTarget target(dir.filePath(QString::fromLatin1(file)));
        QString error;
        if (!PrintDocuments(target, {report.Prepare()}, QStringLiteral("bench"), &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
    };
    Measure("protocol, 144 deputies: layout + PDF", runs, [&] { toPdf(protocol, "protocol.pdf"); });
    Measure("entrance list, 117 deputies: layout + PDF", runs, [&] { toPdf(list, "entrance.pdf"); });

    // The designer gets its own report object rather than the const ones used for the PDFs.
    TReport designed = Protocol();
    forms::TformReportDesigner designer(designed, dir.filePath(QStringLiteral("protocol.report")));
    designer.resize(1200, 900);
    // The window is shown and events are processed so that the first layout and paint fall outside
    // the timed runs.
    designer.show();
    QApplication::processEvents();
    int edit = 0;
    // Each run appends a different line ("# edit 1", "# edit 2", ...), so the text changes every
    // time. It then forces a redraw and a synchronous repaint of the preview.
    Measure("designer preview redraw (protocol)", runs, [&] {
        designer.Editor()->appendPlainText(QStringLiteral("# edit %1").arg(++edit));
        designer.RedrawNow();
        designer.Preview()->repaint();
    });
    return 0;
}
