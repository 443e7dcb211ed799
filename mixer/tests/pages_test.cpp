// The Mixer's printouts on the preview's pages, printed to PDF and read back
// with pdftotext: every deputy of a long list, the third column moved to a
// new page, and the hall's seat numbers.
#include "controls/reportlayer/tests/pdf_read.h"
#include "mixer/pages.h"
#include "mixer/tests/mixer_fixture.h"
#include "testing/display/test_display.h"

#include <gtest/gtest.h>

#include <QPdfWriter>
#include <QTemporaryDir>

namespace rudivi::mixer {
namespace {

using report::testing::PdfPages;
using report::testing::PdfText;

// Fixture for the printout tests: each test prints its preview pages into a PDF in a temporary
// folder of its own and reads the text back with pdftotext.
class MixerPages : public rudivi::testing::TDisplayTest {
protected:
    // Prints every page, 1 through PageCount, to out.pdf on A4 with no margins and returns that
    // path. A failed print is recorded but the path is still returned, so the reads that follow
    // report their own mismatches.
    QString Print(const controls::TPreviewPages& pages)
    {
        const QString pdf = FDir.filePath(QStringLiteral("out.pdf"));
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At the printer's high resolutions Qt writes a picture's texts so
        // that pdftotext cannot read them back; the preview's printer uses
        // the screen's.
        writer.setResolution(96);
        EXPECT_TRUE(pages.Print(writer, 1, pages.PageCount()));
        return pdf;
    }
    // Builds n deputies whose names carry a three-digit zero-padded number and whose objects are
    // 1000 + i. For example, i = 6 gives "Депутатов007 Д.Д." with object 1006.
    static TItemList Deputies(int n)
    {
        TItemList list;
        for (int i = 0; i < n; ++i)
            list.Add(QStringLiteral("Депутатов%1 Д.Д.").arg(i + 1, 3, 10, QLatin1Char('0')), 1000 + i);
        return list;
    }
    // Removed with the fixture, so each test starts without an earlier out.pdf.
    QTemporaryDir FDir;
};

TEST_F(MixerPages, LongListKeepsEveryDeputyOnThePage)
{
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    DrawDoc(pages, QStringLiteral("5-е заседание"), QStringLiteral("Список депутатов ВП ОВ"), Deputies(117),
            QDateTime(QDate(2026, 12, 16), QTime(10, 5)));
    pages.EndBuild();
    const QString pdf = Print(pages);
    // Size 10: two columns of 63 lines hold them all.
    EXPECT_EQ(PdfPages(pdf), 1);
    const QString text = PdfText(pdf);
    // The printout numbers its lines from 1, unpadded, before the padded name. For i = 5 it
    // expects "5. Депутатов005 Д.Д.".
    for (int i = 1; i <= 117; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("%1. Депутатов%2 Д.Д.").arg(i).arg(i, 3, 10, QLatin1Char('0')))) << i;
    EXPECT_TRUE(text.contains(QStringLiteral("по состоянию на 10:05, 16.12.26")));
    // Counted and not just searched for, so the footer must appear exactly once on the single
    // page.
    EXPECT_EQ(text.count(QStringLiteral("документ подготовлен ЮКС Rudivi")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("5-е заседание")));
}

TEST_F(MixerPages, AThirdColumnGoesOnANewPage)
{
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    DrawDoc(pages, QStringLiteral("T"), QStringLiteral("H"), Deputies(150), QDateTime::currentDateTime());
    pages.EndBuild();
    const QString pdf = Print(pages);
    // ASSERT rather than EXPECT, because the reads below open page 2, which must exist.
    ASSERT_EQ(PdfPages(pdf), 2);
    const QString second = PdfText(pdf, 2);
    EXPECT_TRUE(second.contains(QStringLiteral("150. Депутатов150 Д.Д.")));
    EXPECT_TRUE(second.contains(QStringLiteral("документ подготовлен ЮКС Rudivi")));
    const QString all = PdfText(pdf);
    for (int i = 1; i <= 150; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("%1. Депутатов%2 Д.Д.").arg(i).arg(i, 3, 10, QLatin1Char('0')))) << i;
}

TEST_F(MixerPages, EightyDeputiesFillTwoColumnsInSizeTen)
{
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    DrawDoc(pages, QStringLiteral("T"), QStringLiteral("H"), Deputies(80), QDateTime::currentDateTime());
    pages.EndBuild();
    const QString pdf = Print(pages);
    EXPECT_EQ(PdfPages(pdf), 1);
    // The 80th line stands in the second column, level with the upper lines.
    const QStringList lines = PdfText(pdf).split(QLatin1Char('\n'));
    bool twoColumns = false;
    for (const QString& line : lines)
        twoColumns = twoColumns || (line.contains(QStringLiteral("1. Депутатов001")) && line.contains(QStringLiteral("Депутатов0")) &&
                                    line.count(QStringLiteral("Депутатов")) == 2);
    EXPECT_TRUE(twoColumns);
}

TEST_F(MixerPages, HallNumbersTheSeatsOfTheListedDeputies)
{
    // A model of 20 seats, two of which carry the names of the two listed deputies; DrawHall is
    // expected to put numbers 1 and 2 on the picture.
    testing::TModelFixture f(20);
    f.Plan.Seats[3].Rem = QStringLiteral("Депутатов001 Д.Д.");
    f.Plan.Seats[7].Rem = QStringLiteral("Депутатов002 Д.Д.");
    // A plain white picture, so the only text on page 1 is what DrawHall draws over it.
    QImage picture(1000, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    DrawHall(pages, QStringLiteral("T"), QStringLiteral("Зал"), Deputies(2), f.Plan, picture,
             [&](int s) { return f.Model.SeatName(s); }, QDateTime::currentDateTime());
    pages.EndBuild();
    const QString pdf = Print(pages);
    EXPECT_EQ(PdfPages(pdf), 2);
    const QString hall = PdfText(pdf, 1);
    EXPECT_TRUE(hall.contains(QLatin1Char('1')));
    EXPECT_TRUE(hall.contains(QLatin1Char('2')));
    EXPECT_TRUE(PdfText(pdf, 2).contains(QStringLiteral("2. Депутатов002 Д.Д.")));
}

TEST_F(MixerPages, HallWithoutPictureOnlyLists)
{
    testing::TModelFixture f(5);
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    // A null QImage; the list is still expected on page 2.
    DrawHall(pages, QStringLiteral("T"), QStringLiteral("Зал"), Deputies(3), f.Plan, QImage(),
             [&](int s) { return f.Model.SeatName(s); }, QDateTime::currentDateTime());
    pages.EndBuild();
    const QString pdf = Print(pages);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 2).contains(QStringLiteral("3. Депутатов003 Д.Д.")));
}

} // namespace
} // namespace rudivi::mixer
