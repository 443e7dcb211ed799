#pragma once
// Reading back the PDF files the tests print, with poppler's tools.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace rudivi::report::testing {

// The output of a program (empty when it cannot run).
inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of one page (from 1), or of all pages (0), laid out as printed.
inline QString PdfText(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    return RunTool(QStringLiteral("pdftotext"), args);
}

inline int PdfPages(const QString& pdf)
{
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The document title from the PDF's information.
inline QString PdfTitle(const QString& pdf)
{
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("^Title:\\s+(.*)$"), QRegularExpression::MultilineOption).match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// "210 x 297" of the first page, in millimetres rounded.
inline QString PdfPageSizeMm(const QString& pdf)
{
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (!m.hasMatch())
        return {};
    return QStringLiteral("%1 x %2")
        .arg(qRound(m.captured(1).toDouble() / 72 * 25.4))
        .arg(qRound(m.captured(2).toDouble() / 72 * 25.4));
}

// The first page of a PDF rendered by pdftoppm and its QR code read by
// zbarimg: the code's text, empty when none was found.
inline QString PdfQrCode(const QString& pdf, const QString& pngBase, int dpi = 150)
{
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                                         QStringLiteral("-l"), QStringLiteral("1"), pdf, pngBase});
    int code = -1;
    QString value = RunTool(QStringLiteral("zbarimg"),
                            {QStringLiteral("--raw"), QStringLiteral("-q"), pngBase + QStringLiteral(".png")}, &code);
    if (code != 0)
        return {};
    while (value.endsWith(u'\n'))
        value.chop(1);
    return value;
}

} // namespace rudivi::report::testing
