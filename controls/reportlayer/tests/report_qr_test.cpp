// QR codes: the page rendered by pdftoppm and read back by zbarimg gives the
// expression's value, a registered function's result included.
#include "controls/reportlayer/report.h"
#include "controls/reportlayer/report_print.h"
#include "controls/reportlayer/report_qr.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace rudivi::report {
namespace {

using rudivi::report::testing::PdfQrCode;

// Fixture that adds nothing of its own to TWidgetTest.
class QrTest : public rudivi::testing::TWidgetTest {};

// Prints the pages to qr.pdf in the given directory and decodes the code found there. Both checks
// are non-fatal, so a failed print or an unreadable code still returns, possibly with an empty
// string.
QString ReadBack(const TReportPages& pages, const QTemporaryDir& dir)
{
    const QString pdf = dir.filePath(QStringLiteral("qr.pdf"));
    TPdfTarget target(pdf);
    QString error;
    EXPECT_TRUE(PrintDocuments(target, {pages}, QStringLiteral("qr"), &error)) << error.toStdString();
    const QString value = PdfQrCode(pdf, dir.filePath(QStringLiteral("qr")));
    EXPECT_FALSE(value.isEmpty()) << "zbarimg found no code";
    return value;
}

TEST_F(QrTest, CodeReadsBackAsTheExpressionValue)
{
    QTemporaryDir dir;
    TReport report;
    // The template calls SECRET in upper case while the function is registered as Secret, so this
    // also checks that function names are matched regardless of case. The two values are joined
    // with ';'.
    report.SetText(QStringLiteral("report \"T\"\nband title height 60\n"
                                  "  qr 10 10 50 \"[FormatDate('yyyy-mm-dd', day)];[SECRET(surname)]\"\nend\n"));
    report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("day"), QStringLiteral("surname")},
                       {{QDate(2026, 12, 16), QStringLiteral("Петров")}}});
    // The function returns the upper-case hex of the argument's UTF-8 bytes, so the code holds
    // only ASCII. The expected value below is built with the same steps.
    report.RegisterFunction(QStringLiteral("Secret"), [](const QVariantList& args) {
        return QString::fromLatin1(args.value(0).toString().toUtf8().toHex().toUpper());
    });
    EXPECT_EQ(ReadBack(report.Prepare(), dir),
              QStringLiteral("2026-12-16;") + QString::fromLatin1(QStringLiteral("Петров").toUtf8().toHex().toUpper()));
}

TEST_F(QrTest, EmptyValueDrawsNoCodeAndTooLongIsAnError)
{
    TReport report;
    report.SetText(QStringLiteral("report \"T\"\nband title height 60\n  qr 10 10 50 \"[v]\"\nend\n"));
    // A value that is an empty string leaves the page with no items, so no code is drawn.
    report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("v")}, {{QString()}}});
    EXPECT_TRUE(report.Prepare().pages[0].items.empty());
    report.SetDataSet({QStringLiteral("Main"), {QStringLiteral("v")}, {{QString(kMaxQrBytes + 1, u'x')}}});
    try {
        report.Prepare();
        FAIL();
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Pos().line, 3);
    }
    // A one-character value encodes to a non-empty code.
    EXPECT_GT(EncodeQr(QStringLiteral("x")).count, 0);
}

TEST_F(QrTest, FunctionFailureNamesThePlace)
{
    TReport report;
    report.SetText(QStringLiteral("report \"T\"\nband title height 60\n  text 0 0 50 9 \"a [crypt('x')]\"\nend\n"));
    // The template calls crypt in lower case. The exception thrown by the function reaches the
    // test as an EReportError that carries the function's message.
    report.RegisterFunction(QStringLiteral("Crypt"),
                            [](const QVariantList&) -> QVariant { throw std::length_error("text too long"); });
    try {
        report.Prepare();
        FAIL();
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Pos().line, 3);
        // Column 21 of "  text 0 0 50 9 \"a [crypt('x')]\"" is the c that starts the function
        // name, just after the opening bracket at column 20.
        EXPECT_EQ(e.Pos().column, 21);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("text too long")));
    }
}

} // namespace
} // namespace rudivi::report
