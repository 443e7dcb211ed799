// The Mixer's owner drawing on plain images: the seat lists' items (colour
// by the seat's state, black behind a selected item, the text 2 pixels from
// the left, grey for an item that is no seat), the tabs' fills and captions
// (level, or turned to read from the bottom up), and the link icons.
#include "mixer/dcn_link.h"
#include "mixer/form_look.h"
#include "mixer/tests/mixer_fixture.h"
#include "testing/display/test_display.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include <set>

namespace rudivi::mixer {
namespace {

using testing::TModelFixture;

// The box around every pixel that differs from `background`.
QRect InkBox(const QImage& image, const QColor& background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

int InkCount(const QImage& image, const QRect& area, const QColor& background)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background)
                ++n;
    return n;
}

// The colours of the ink, drawn large enough that the strokes have whole
// pixels of the pen's own colour.
std::set<QRgb> InkColours(const QImage& image, const QColor& background)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                colours.insert(image.pixel(x, y) | 0xFF000000u);
    return colours;
}

QFont BigFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(28);
    font.setBold(true);
    return font;
}

class MixerLook : public rudivi::testing::TDisplayTest {
protected:
    static QImage Item(const THallPlan& plan, int seat, bool selected, const QString& text = QStringLiteral("IЖ"),
                       bool* drawn = nullptr)
    {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::blue); // what the item's own drawing must cover
        QPainter p(&image);
        p.setFont(BigFont());
        const bool ok = DrawSeatListItem(p, image.rect(), text, plan, seat, selected, TListColours{});
        if (drawn)
            *drawn = ok;
        return image;
    }
};

TEST_F(MixerLook, ItemTextColourFollowsTheSeatsState)
{
    TModelFixture f;
    const TListColours colours{Qt::white, QColor(0x12, 0x34, 0x56)};
    struct Case {
        TMicState state;
        bool selected;
        QColor text;
    };
    const Case cases[] = {
        {msOn, false, QColor(0xFF, 0, 0)},         {msOn, true, QColor(0xFF, 0, 0)},
        {msRequest, false, QColor(0, 0x80, 0)},    {msRequest, true, QColor(0, 0xFF, 0)},
        {msOff, false, QColor(Qt::black)},         {msOff, true, QColor(0x12, 0x34, 0x56)},
        {msAbsent, false, QColor(Qt::black)},      {msAbsent, true, QColor(0x12, 0x34, 0x56)},
    };
    for (const Case& c : cases) {
        f.Plan.Seats[4].MicState = c.state;
        EXPECT_EQ(SeatItemTextColour(f.Plan, 4, c.selected, colours), c.text) << int(c.state) << c.selected;
    }
    EXPECT_FALSE(SeatItemTextColour(f.Plan, -1, false, colours));
    EXPECT_FALSE(SeatItemTextColour(f.Plan, f.Plan.SeatCount, true, colours));
}

TEST_F(MixerLook, SelectedItemOnBlackInItsSeatsColour)
{
    TModelFixture f;
    f.Plan.Seats[2].MicState = msRequest;
    const QImage selected = Item(f.Plan, 2, true);
    EXPECT_EQ(selected.pixelColor(190, 20), QColor(Qt::black));
    EXPECT_EQ(selected.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_TRUE(InkColours(selected, Qt::black).count(0xFF00FF00u)) << "lime text";

    const QImage plain = Item(f.Plan, 2, false);
    EXPECT_EQ(plain.pixelColor(190, 20), QColor(Qt::white));
    EXPECT_TRUE(InkColours(plain, Qt::white).count(0xFF008000u)) << "green text";
    EXPECT_FALSE(InkColours(plain, Qt::white).count(0xFF00FF00u));

    f.Plan.Seats[2].MicState = msOn;
    EXPECT_TRUE(InkColours(Item(f.Plan, 2, false), Qt::white).count(0xFFFF0000u)) << "red text";
}

TEST_F(MixerLook, ItemTextStartsTwoPixelsFromTheLeft)
{
    TModelFixture f;
    // "I" starts with its stem: its ink begins at the text's own left edge
    // plus the letter's small side bearing.
    const QImage image = Item(f.Plan, 1, false, QStringLiteral("III"));
    const QRect ink = InkBox(image, Qt::white);
    const int bearing = QFontMetrics(BigFont()).leftBearing(QLatin1Char('I'));
    EXPECT_NEAR(ink.left(), kItemTextLeft + bearing, 1);
    // Vertically centred in the item.
    EXPECT_NEAR(ink.center().y(), 20, 4);
}

TEST_F(MixerLook, ItemOfNoSeatIsDrawnGreyAndReported)
{
    TModelFixture f;
    bool drawn = true;
    const QImage image = Item(f.Plan, 500, false, QStringLiteral("IЖ"), &drawn);
    EXPECT_FALSE(drawn);
    const std::set<QRgb> ink = InkColours(image, Qt::white);
    EXPECT_TRUE(ink.count(0xFF808080u)) << "grey text";
    for (QRgb c : ink)
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << std::hex << c;
    EXPECT_EQ(DrawItemErrorText(QStringLiteral("listActive"), 3), QStringLiteral("E:DrawItem in listActive [3]"));
}

TEST_F(MixerLook, TabFills)
{
    const QColor inactive(0xC3, 0xDE, 0x93), lost(0xFF, 0x93, 0x93);
    EXPECT_EQ(PageControl1TabFill(false), inactive);
    EXPECT_FALSE(PageControl1TabFill(true));
    struct Case {
        int index;
        bool active, lostNotEmpty;
        std::optional<QColor> fill;
    };
    const Case cases[] = {
        {kLostTabIndex, false, true, lost},  {kLostTabIndex, true, true, lost},
        {kLostTabIndex, false, false, inactive}, {kLostTabIndex, true, false, std::nullopt},
        {0, false, true, inactive},          {1, true, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageControl2TabFill(c.index, c.active, c.lostNotEmpty), c.fill)
            << c.index << c.active << c.lostNotEmpty;
}

TEST_F(MixerLook, TurnedCaptionReadsUpwardsFromTwoPixelsLeft)
{
    QImage image(40, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::black);
    // Heavy letters first, dots last: the heavy end is the start of the text.
    const QString caption = QStringLiteral("ЖЖЖЖ........");
    DrawTurnedTabCaption(p, image.rect(), caption);
    p.end();
    const QFontMetrics metrics(font);
    const QRect ink = InkBox(image, Qt::white);
    ASSERT_TRUE(ink.isValid());
    EXPECT_GT(ink.height(), 3 * ink.width()) << "the text runs up the tab";
    // The letters' tops face the left edge, at 2 pixels; their feet lie
    // within the text's height from there.
    EXPECT_GE(ink.left(), 2);
    EXPECT_LE(ink.left(), 2 + metrics.ascent() - metrics.capHeight() + 1);
    EXPECT_LE(ink.right(), 2 + metrics.height());
    // Centred on the text's width between the top and the bottom.
    EXPECT_NEAR(ink.center().y(), 150, 3);
    EXPECT_NEAR(ink.height(), metrics.horizontalAdvance(caption), 6);
    const int mid = ink.center().y();
    const int lower = InkCount(image, QRect(0, mid, 40, 300 - mid), Qt::white);
    const int upper = InkCount(image, QRect(0, 0, 40, mid), Qt::white);
    EXPECT_GT(lower, 3 * upper) << "read from the bottom up";
}

TEST_F(MixerLook, LevelCaptionIsCentredOnePixelBelowTheTop)
{
    QImage image(300, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::black);
    DrawTabCaption(p, QRect(0, 5, 300, 30), QStringLiteral("ИСТОРИЯ"));
    p.end();
    const QFontMetrics metrics(font);
    const QRect ink = InkBox(image, Qt::white);
    EXPECT_NEAR(ink.center().x(), 150, 2);
    // Capitals reach from the cap line: their top is where the text's top
    // (5 + 1) lies plus the room above the capitals.
    EXPECT_NEAR(ink.top(), 6 + metrics.ascent() - metrics.capHeight(), 1);
}

TEST_F(MixerLook, LinkIconsTellTheLinkAndBlink)
{
    std::vector<QImage> images;
    for (int i = 0; i < kImageCount; ++i) {
        images.push_back(MixerImage(i).convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(images.back().size(), QSize(kImageSize, kImageSize)) << i;
    }
    for (int i = 0; i < kImageCount; ++i)
        for (int j = i + 1; j < kImageCount; ++j)
            EXPECT_NE(images[i], images[j]) << i << " " << j;
    // The no-link images are struck through in red; the live ones show no red.
    auto hasRed = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255 && c.red() > 200 && c.green() < 40 && c.blue() < 40)
                    return true;
            }
        return false;
    };
    for (int i = 0; i < kImageCount; ++i)
        EXPECT_EQ(hasRed(images[i]), i == 0 || i == kIconNoLink) << i;
    // The Server's screen: grey without a link, in two greens while it answers.
    EXPECT_EQ(images[0].pixelColor(12, 6), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(images[1].pixelColor(12, 6), QColor(0x00, 0xA0, 0x00));
    EXPECT_EQ(images[2].pixelColor(12, 6), QColor(0x00, 0xFF, 0x00));
    // The unit's microphone: grey without a link, green while it lives.
    EXPECT_EQ(images[kIconNoLink].pixelColor(12, 4), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(images[kIconLinkA].pixelColor(12, 4), QColor(0x00, 0xA0, 0x00));
    EXPECT_EQ(images[kIconLinkB].pixelColor(12, 4), QColor(0x00, 0xA0, 0x00));
    EXPECT_TRUE(MixerImage(6).isNull() || MixerImage(6).pixelColor(12, 12).alpha() == 0);
}

} // namespace
} // namespace rudivi::mixer
