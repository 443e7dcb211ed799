// The sample templates of docs/report-templates/ load, lay out over the data
// their program gives them and print to PDF.
#include "controls/reportlayer/report.h"
#include "controls/reportlayer/report_print.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

namespace rudivi::report {
namespace {

using rudivi::report::testing::PdfText;

QString Sample(const char* name)
{
    // The path is built from the RUDIVI_SOURCE_DIR macro, the sample's name and
    // kTemplateExtension.
    return QStringLiteral(RUDIVI_SOURCE_DIR "/docs/report-templates/") + QString::fromLatin1(name) +
           QLatin1String(kTemplateExtension);
}

TReportDataSet Deputies()
{
    // Two deputies. The first is registered, with values for tablet and tcard and a null reason.
    // The second is not registered and has a reason but null tablet and tcard. The registered
    // field holds the text "True" or "False", not a bool.
    TReportDataSet ds{QStringLiteral("Main"),
                      {QStringLiteral("card"), QStringLiteral("deputate"), QStringLiteral("registered"),
                       QStringLiteral("tablet"), QStringLiteral("tcard"), QStringLiteral("reason")},
                      {}};
    ds.rows.push_back({3, QStringLiteral("Абрамов Олег Петрович"), QStringLiteral("True"), 7, 207, QVariant()});
    ds.rows.push_back({4, QStringLiteral("Борисова Анна Ивановна"), QStringLiteral("False"), QVariant(), QVariant(),
                       QStringLiteral("командировка")});
    return ds;
}

class SamplesTest : public rudivi::testing::TWidgetTest {
protected:
    // Loads the named sample into the given report, keeping its data, variables and functions,
    // prints it to a PDF named after the sample and returns that PDF's text.
    QString PrintSample(TReport& report, const char* name)
    {
        QString error;
        // A failed load is reported but does not stop the test, so the following checks still run
        // on whatever text the report holds.
        EXPECT_TRUE(report.LoadFromFile(Sample(name), &error)) << error.toStdString();
        EXPECT_FALSE(report.Text().isEmpty());
        const QString pdf = FDir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf"));
        TPdfTarget target(pdf);
        EXPECT_TRUE(PrintDocuments(target, {report.Prepare()}, QStringLiteral("sample"), &error)) << error.toStdString();
        return PdfText(pdf);
    }
    // Temporary folder shared by every print in one test, with each PDF named after its sample so
    // that two prints do not overwrite each other.
    QTemporaryDir FDir;
};

TEST_F(SamplesTest, EntranceAndAbsentLists)
{
    TReport report;
    report.SetDataSet(Deputies());
    // The session name contains apostrophes, and the output must show them unchanged.
    report.SetVariable(QStringLiteral("Session"), QStringLiteral("Сессия 'Осенняя'"));
    const QString entrance = PrintSample(report, "entrance");
    EXPECT_TRUE(entrance.contains(QStringLiteral("Абрамов Олег Петрович"))) << entrance.toStdString();
    EXPECT_TRUE(entrance.contains(QStringLiteral("Борисова Анна Ивановна")));
    EXPECT_TRUE(entrance.contains(QStringLiteral("Сессия 'Осенняя'")));
    // The word must appear exactly once in the entrance list, even though both rows are printed.
    EXPECT_EQ(entrance.count(QStringLiteral("зарегистрирован")), 1);
    // The same report object, with the same data and variable, is loaded with a second sample,
    // which replaces the entrance template.
    const QString absent = PrintSample(report, "absent");
    EXPECT_FALSE(absent.contains(QStringLiteral("Абрамов")));
    EXPECT_TRUE(absent.contains(QStringLiteral("командировка")));
    // Only the second deputy, with "командировка" as the reason, appears in the absent list, and
    // the count printed is 1.
    EXPECT_TRUE(absent.contains(QStringLiteral("Отсутствуют: 1")));
}

TEST_F(SamplesTest, Invitation)
{
    TReport report;
    report.SetDataSet({QStringLiteral("Main"),
                       {QStringLiteral("organization"), QStringLiteral("surname"), QStringLiteral("name"),
                        QStringLiteral("second_name"), QStringLiteral("document"), QStringLiteral("date_begin"),
                        QStringLiteral("date_end"), QStringLiteral("photo")},
                       {{QStringLiteral("ООО \"Ромашка\""), QStringLiteral("Сидоров"), QStringLiteral("Иван"),
                         QStringLiteral("Ильич"), QStringLiteral("паспорт 1234 567890"), QDate(2026, 12, 16),
                         QDate(2027, 12, 16), QVariant()}}});
    QString enciphered;
    // The stub records the text it receives and returns a fixed "ABCDEF", so the test can check
    // what the invite template passes to Crypt.
    report.RegisterFunction(QStringLiteral("Crypt"), [&](const QVariantList& args) {
        enciphered = args.value(0).toString();
        return QStringLiteral("ABCDEF");
    });
    const QString text = PrintSample(report, "invite");
    EXPECT_TRUE(text.contains(QStringLiteral("Сидоров")));
    // Both dates are printed as day, month and year separated by dots.
    EXPECT_TRUE(text.contains(QStringLiteral("Действителен с 16.12.2026 по 16.12.2027")));
    // Crypt receives the two dates, the surname, the name, the second name, the organization and
    // the document, joined with ';' in that order. The null photo adds nothing.
    EXPECT_EQ(enciphered, QStringLiteral("16.12.2026;16.12.2027;Сидоров;Иван;Ильич;ООО \"Ромашка\";паспорт 1234 567890"));
}

} // namespace
} // namespace rudivi::report
