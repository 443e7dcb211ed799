// The glass map and button on the offscreen platform, over a parent of a
// known colour, read back through grab(): transparency, nine slices, forced
// sizes, frames, the animations stepped by calling the timer's handler,
// clicks, groups and refused sets.
#include "controls/forms/glass_btn.h"
#include "controls/tests/glass_look.h"
#include "controls/xdi.h"
#include "controls/xdimake/glass_sets.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

using namespace rudivi;
using namespace rudivi::controls;
using rudivi::controls::testing::StepAnimation;

namespace {

// The parent's palette colour, chosen so that any pixel showing through the button can be
// recognised in a grab.
const QColor kParentColour(10, 200, 30);

// A parent whose painting differs from its palette, so that a test can tell
// what was painted beneath the control from the parent's background colour.
class TStripedParent : public QWidget {
public:
    // The red paint differs from the palette colour, so a test can tell painting beneath the
    // control apart from a plain background fill.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(220, 20, 20));
    }
};

class GlassTest : public rudivi::testing::TWidgetTest {
protected:
    // Scripted questions replace the global question handler, so error messages are recorded
    // instead of shown; the previous handler is kept for TearDown.
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto scripted = std::make_unique<TScriptedQuestions>();
        FQuestions = scripted.get();
        FPrevious = SetQuestions(std::move(scripted));
        FParent = std::make_unique<QWidget>();
        QPalette palette = FParent->palette();
        palette.setColor(QPalette::Window, kParentColour);
        FParent->setPalette(palette);
        // With auto-fill on, the palette colour really is painted behind the buttons in each grab.
        FParent->setAutoFillBackground(true);
        FParent->resize(500, 200);
    }
    void TearDown() override
    {
        // The parent goes first, deleting its child buttons while the scripted questions are still
        // installed; only then is the previous handler put back.
        FParent.reset();
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }

    // A button at (20, 30) in the parent, with frames 1 (up) and 5 (down) and a delay of 20.
    // Loading the operator set fixes it at 160 x 60, so it spans (20, 30) to (179, 89).
    TGlassBtnA* Button(QWidget* parent = nullptr, bool load = true)
    {
        auto* b = new TGlassBtnA(parent ? parent : FParent.get());
        b->move(20, 30);
        b->SetFrameUp(1);
        b->SetFrameDown(5);
        b->SetDelay(20);
        if (load) {
            EXPECT_TRUE(b->LoadFromResource(OperatorGlassSet()));
        }
        return b;
    }

    static QByteArray OperatorSet()
    {
        QFile f(OperatorGlassSet());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The set bytes as read out of the resource's size-property form; empty if they cannot be
        // read, which then makes Parse and the caller's check fail.
        return ReadSizeProperty(f.readAll()).value_or(QByteArray());
    }

    // The frame as the set holds it: blue, green, red, transparency.
    static QImage SetFrame(int k)
    {
        const std::optional<TXdiSet> set = TXdiSet::Parse(OperatorSet());
        QByteArray frame;
        EXPECT_TRUE(set && DecodeFrame(*set, k, frame) == TFrameFault::None);
        // Frame k decoded independently of any button, to compare against what the button shows.
        return FramePicture(frame, 160, 60);
    }

    QImage Grab() { return FParent->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    static void Press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // The button that caused the event is also given as held during the press.
        QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void Release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // No buttons remain held after the release.
        QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void Click(QWidget* w)
    {
        // (40, 20) lies inside the 160 x 60 button, away from its clear corners.
        Press(w, {40, 20});
        Release(w, {40, 20});
    }
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
    std::unique_ptr<QWidget> FParent;
};

int Channel(QRgb p, int c)
{
    // 0 is red, 1 green and 2 blue.
    return c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
}

TEST_F(GlassTest, ClearCornerShowsTheParentAndTheCentreTheFrame)
{
    TGlassBtnA* b = Button();
    const QImage shot = Grab();
    const QImage frame = SetFrame(1);
    // The top-left and bottom-right corners of the button show the parent's colour, so the set's
    // corners are fully clear there.
    EXPECT_EQ(QColor(shot.pixel(20, 30)), kParentColour);
    EXPECT_EQ(QColor(shot.pixel(20 + 159, 30 + 59)), kParentColour);
    const QRgb centre = frame.pixel(80, 40);
    // In the set, a transparency of 0 means a fully opaque pixel, so the frame's own colour must
    // appear unchanged at (100, 70).
    ASSERT_EQ(qAlpha(centre), 0);
    EXPECT_EQ(shot.pixel(100, 70) & 0xFFFFFF, centre & 0xFFFFFF);

    // Partly clear edge pixels: ((t + 1) x B) div 256 + C, within 1.
    int checked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x) {
            const QRgb p = frame.pixel(x, y);
            const int t = qAlpha(p);
            if (t == 0 || t == 255)
                continue;
            const QRgb seen = shot.pixel(20 + x, 30 + y);
            const QRgb back = kParentColour.rgb();
            for (int c = 0; c < 3; ++c) {
                // For example, t = 127 over the parent's green of 200 gives 128 * 200 / 256 = 100
                // plus the frame's green. t = 0 leaves only the frame's colour, because 200 / 256
                // rounds down to 0.
                const int expected = std::min(255, (t + 1) * Channel(back, c) / 256 + Channel(p, c));
                EXPECT_NEAR(Channel(seen, c), expected, 1) << x << "," << y;
            }
            ++checked;
        }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(b->size(), QSize(160, 60));
}

TEST_F(GlassTest, DisableCaptureFillsWithTheParentsColourFirst)
{
    TStripedParent parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, kParentColour);
    parent.setPalette(palette);
    parent.resize(300, 120);
    TGlassBtnA* b = Button(&parent);
    // Without disable capture, the clear corner shows what the parent painted, which is red.
    EXPECT_EQ(QColor(parent.grab().toImage().pixel(20, 30)), QColor(220, 20, 20));
    b->SetDisableCapture(true);
    // With it, the corner shows the palette colour instead, because the button fills with that
    // colour before drawing.
    EXPECT_EQ(QColor(parent.grab().toImage().pixel(20, 30)), kParentColour);
}

TEST_F(GlassTest, SizeIsTheFramesUnlessAMarginAllowsMore)
{
    // Built without a set, so that its size is first seen unconstrained.
    TGlassBtnA* b = Button(nullptr, false);
    b->SetBounds(0, 0, 300, 100);
    EXPECT_EQ(b->size(), QSize(300, 100)) << "no set: any size";
    ASSERT_TRUE(b->LoadFromResource(OperatorGlassSet()));
    EXPECT_EQ(b->size(), QSize(160, 60)) << "a set forces its size";
    b->SetBounds(0, 0, 300, 60);
    // With no margin the width snaps back to the frame's 160.
    EXPECT_EQ(b->width(), 160);
    b->SetMarginHorz(16);
    b->SetBounds(0, 0, 300, 100);
    // A horizontal margin allows a wider button, but the height stays at 60 until a vertical
    // margin exists.
    EXPECT_EQ(b->size(), QSize(300, 60));
    b->SetBounds(0, 0, 120, 60);
    EXPECT_EQ(b->width(), 160) << "never narrower than the frame";
    b->SetMarginVert(12);
    b->SetBounds(0, 0, 300, 100);
    EXPECT_EQ(b->size(), QSize(300, 100));
    FParent->show();
    // resize is held to the same rules as SetBounds: a height of 30 goes back to 60, while the
    // width of 200 is kept.
    b->resize(200, 30); // as a layout would
    EXPECT_EQ(b->size(), QSize(200, 60));
}

TEST_F(GlassTest, NineSlicedButtonKeepsItsSideBands)
{
    TGlassBtnA* b = Button();
    b->SetMarginHorz(16);
    b->SetBounds(20, 30, 300, 60);
    const QImage glass = GlassPicture(SetFrame(1));
    const QImage& scaled = b->FrameBitmap();
    ASSERT_EQ(scaled.size(), QSize(300, 60));
    // The left 16 columns come from frame columns 0..15, and the right 16 (284..299) come from
    // 144..159, each unscaled; 300 - 16 = 284 and 160 - 16 = 144.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(scaled.pixel(x, y), glass.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(scaled.pixel(284 + x, y), glass.pixel(144 + x, y)) << x << "," << y;
        }
    const QImage shot = Grab();
    EXPECT_EQ(QColor(shot.pixel(20 + 299, 30)), kParentColour) << "the stretched right corner is clear";
    // The middle of the stretched picture (150 of 300) matches the middle of the frame (80 of
    // 160).
    EXPECT_EQ(shot.pixel(20 + 150, 30 + 40) & 0xFFFFFF, SetFrame(1).pixel(80, 40) & 0xFFFFFF);
}

TEST_F(GlassTest, FramesOutsideTheSetOrTheCurrentOneChangeNothing)
{
    TGlassBtnA* b = Button();
    b->SetFrame(3);
    const QImage before = b->FrameBitmap();
    // The set has frames 1..5, so 0, 6 and -1 are ignored, and setting 3 again leaves both the
    // frame and the bitmap untouched.
    for (int value : {0, 6, 3, -1}) {
        b->SetFrame(value);
        EXPECT_EQ(b->Frame(), 3) << value;
        EXPECT_EQ(b->FrameBitmap(), before) << value;
    }
    b->SetFrame(5);
    EXPECT_NE(b->FrameBitmap(), before);
    // NextFrame wraps from the last frame to 1, and BackFrame wraps from 1 to the last.
    b->NextFrame();
    EXPECT_EQ(b->Frame(), 1);
    b->BackFrame();
    EXPECT_EQ(b->Frame(), 5);
}

TEST_F(GlassTest, PressAndReleasePlayTheFramesAndMoveTheCaption)
{
    TGlassBtnA* b = Button();
    b->SetCaption(QStringLiteral("Регистрация"));
    EXPECT_EQ(b->Delay(), 20);
    const QRect up = b->CaptionRect();
    b->SetDown(true);
    EXPECT_EQ(b->Action(), TAction::aDown);
    EXPECT_TRUE(b->TimerActive());
    // The animation shows each frame from up (1) to down (5), one per timer step, and then stops
    // the timer.
    EXPECT_EQ(StepAnimation(b), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(b->TimerActive());
    EXPECT_EQ(b->Action(), TAction::aNone);
    const QRect down = b->CaptionRect();
    // Pressed, the caption moves 4 pixels right and 4 down while its right edge stays put, so it
    // becomes 4 pixels narrower.
    EXPECT_EQ(down.left() - up.left(), 4);
    EXPECT_EQ(down.top() - up.top(), 4);
    EXPECT_EQ(down.right(), up.right());

    b->SetDown(false);
    EXPECT_EQ(b->Action(), TAction::aUp);
    // Releasing plays the same frames in reverse and puts the caption back where it started.
    EXPECT_EQ(StepAnimation(b), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(b->CaptionRect(), up);
}

TEST_F(GlassTest, CaptionIsDrawnWhereItsRectangleSays)
{
    TGlassBtnA* b = Button();
    QPalette palette = b->palette();
    // A yellow caption colour that the frames themselves do not use, so any yellow pixel can be
    // counted as text.
    palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    b->setPalette(palette);
    b->SetCaption(QStringLiteral("ЖЖЖЖЖЖ"));
    auto yellowIn = [&](const QRect& r) {
        const QImage shot = Grab();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(shot.pixel(20 + x, 30 + y)) == QColor(255, 255, 0))
                    ++n;
        return n;
    };
    const QRect at1 = b->CaptionRect();
    EXPECT_GT(yellowIn(at1), 0);
    b->SetFrame(5);
    const QRect at5 = b->CaptionRect();
    EXPECT_GT(yellowIn(at5), 0);
    // The column left of the text at frame 5 holds no text pixel any more.
    EXPECT_EQ(yellowIn(QRect(at1.left(), at1.top(), at5.left() - at1.left(), at1.height())), 0);
}

TEST_F(GlassTest, MouseClickPlaysBothAnimationsAndFiresOnClick)
{
    TGlassBtnA* b = Button();
    int clicks = 0;
    b->OnClick = [&](TCustomGlassMapA* sender) {
        EXPECT_EQ(sender, b);
        ++clicks;
    };
    Press(b, {40, 20});
    EXPECT_EQ(b->Action(), TAction::aDown);
    // The press animation has to finish before the release, so that the release starts from frame
    // 5.
    StepAnimation(b);
    EXPECT_EQ(b->Frame(), 5);
    Release(b, {40, 20});
    EXPECT_EQ(b->Action(), TAction::aUp);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->Down());
}

TEST_F(GlassTest, ReleaseOutsidePlaysTheReleaseButFiresNoClick)
{
    TGlassBtnA* b = Button();
    int clicks = 0;
    b->OnClick = [&](TCustomGlassMapA*) { ++clicks; };
    Press(b, {40, 20});
    StepAnimation(b);
    // (400, 300) lies outside the button; the release still happens, but it is no click.
    Release(b, {400, 300});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->Action(), TAction::aUp);
    // Even without a click, the release animation runs back to the up frame.
    EXPECT_EQ(StepAnimation(b).back(), 1);
}

TEST_F(GlassTest, RightButtonNeitherPressesNorReleasesNorClicks)
{
    TGlassBtnA* b = Button();
    int clicks = 0;
    b->OnClick = [&](TCustomGlassMapA*) { ++clicks; };
    Press(b, {40, 20}, Qt::RightButton);
    EXPECT_EQ(b->Action(), TAction::aNone);
    Release(b, {40, 20}, Qt::RightButton);
    EXPECT_EQ(b->Action(), TAction::aNone);
    EXPECT_EQ(clicks, 0) << "a click is the left button's";
}

TEST_F(GlassTest, GroupOfThreeActsAsRadioButtons)
{
    std::vector<TGlassBtnA*> group;
    for (int i = 0; i < 3; ++i) {
        TGlassBtnA* b = Button();
        b->move(20 + 170 * i, 30);
        // Buttons sharing group index 2 act as one radio group, while the button with index 3
        // belongs to a separate group.
        b->SetGroupIndex(2);
        group.push_back(b);
    }
    TGlassBtnA* other = Button();
    other->SetGroupIndex(3);
    other->SetDown(true);
    StepAnimation(other);
    group[0]->SetDown(true);
    StepAnimation(group[0]);

    int clicks = 0;
    group[1]->OnClick = [&](TCustomGlassMapA*) { ++clicks; };
    Click(group[1]);
    EXPECT_TRUE(group[1]->Down());
    EXPECT_FALSE(group[0]->Down());
    EXPECT_FALSE(group[2]->Down());
    EXPECT_TRUE(other->Down()) << "another group is left alone";
    // The previously pressed button in the group is raised with its release animation.
    EXPECT_EQ(group[0]->Action(), TAction::aUp);
    EXPECT_EQ(StepAnimation(group[1]).back(), 5) << "stays on its pressed frame";
    EXPECT_EQ(clicks, 1);

    Click(group[1]);
    // Clicking a pressed group button leaves it down but still fires OnClick, which raises the
    // count to 2.
    EXPECT_TRUE(group[1]->Down()) << "a group button may not be released";
    EXPECT_EQ(group[1]->Frame(), 5);
    EXPECT_EQ(clicks, 2);

    // With AllowAllUp, the same click releases the button and animates it back to frame 1.
    group[1]->SetAllowAllUp(true);
    Click(group[1]);
    EXPECT_FALSE(group[1]->Down());
    EXPECT_EQ(StepAnimation(group[1]).back(), 1);
}

TEST_F(GlassTest, HoverAndEnablingPlayTheirFrames)
{
    TGlassBtnA* b = Button();
    b->SetFrameEnter(2);
    b->SetFrameExit(4);
    b->SetFrameEnabled(1);
    b->SetFrameDisabled(3);
    b->setEnabled(false);
    // Before Loaded, a change in enabling starts no animation.
    EXPECT_EQ(b->Action(), TAction::aNone) << "not while the form is loading";
    b->Loaded();
    // Loaded jumps straight to the disabled frame, without animating.
    EXPECT_EQ(b->Frame(), 3);
    b->setEnabled(true);
    EXPECT_EQ(b->Action(), TAction::aEnabled);
    // Enabling runs from the disabled frame 3 to the enabled frame 1, and disabling runs back.
    EXPECT_EQ(StepAnimation(b), (std::vector<int>{3, 2, 1}));
    b->setEnabled(false);
    EXPECT_EQ(StepAnimation(b), (std::vector<int>{1, 2, 3}));
    b->setEnabled(true);
    StepAnimation(b);

    QEnterEvent enter(QPointF(5, 5), QPointF(25, 35), QPointF(25, 35));
    QApplication::sendEvent(b, &enter);
    EXPECT_EQ(b->Action(), TAction::aEnter);
    // Entering starts from the exit frame 4 and runs to the enter frame 2; leaving runs the other
    // way.
    EXPECT_EQ(StepAnimation(b), (std::vector<int>{4, 3, 2}));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_EQ(StepAnimation(b), (std::vector<int>{2, 3, 4}));
}

TEST_F(GlassTest, LoadedKeepsTheStoredFrameWhenNoneIsSet)
{
    // With no enabled or disabled frame set, Loaded leaves the frame at 4.
    TGlassBtnA* b = Button();
    b->SetFrame(4);
    b->Loaded();
    EXPECT_EQ(b->Frame(), 4);
}

TEST_F(GlassTest, AnimationToAFrameTheSetLacksStops)
{
    TGlassBtnA* b = Button();
    // Frame 7 is past the 5 frames of the set.
    b->SetFrameDown(7);
    b->SetDown(true);
    // One tick is enough to end the animation, with the timer stopped and no action left.
    b->TimerTimer();
    EXPECT_FALSE(b->TimerActive());
    EXPECT_EQ(b->Action(), TAction::aNone);
}

TEST_F(GlassTest, BadDataIsAnsweredAndLeavesTheButtonAsItWas)
{
    TGlassBtnA* b = Button();
    b->SetFrame(2);
    const QByteArray set = b->XDI();
    const QImage before = b->FrameBitmap();
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.xdi");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(set.left(100)); // a set cut short
    }
    // The five bad inputs are a wrong first byte, a 2-byte set, a size property cut to 50 bytes, a
    // file cut to 100 bytes and a resource that does not exist.
    QByteArray wrongMagic = set;
    wrongMagic[0] = 'Y';
    b->SetXDI(wrongMagic);
    b->SetXDI(QByteArray("XM"));
    b->ReadSizeProperty(SizeProperty(set).left(50));
    b->LoadFromFile(junk);
    b->LoadFromResource(QStringLiteral(":/glass/none.size"));

    // Each bad input asks exactly one "Invalid format" error question.
    ASSERT_EQ(FQuestions->Asked().size(), 5);
    for (const auto& asked : FQuestions->Asked()) {
        EXPECT_EQ(asked.message.text, QStringLiteral("Invalid format"));
        EXPECT_EQ(asked.message.kind, TMsgKind::Error);
    }
    // After all five, the button still holds its earlier set, frame, picture and size.
    EXPECT_EQ(b->XDI(), set);
    EXPECT_EQ(b->Frame(), 2);
    EXPECT_EQ(b->FrameBitmap(), before);
    EXPECT_EQ(b->size(), QSize(160, 60));
}

TEST_F(GlassTest, FrameOfTheWrongLengthKeepsThePreviousOneAndIsLoggedOnce)
{
    // Frame 2 says it holds 8 bytes, not 160 x 60 x 4.
    const std::optional<TXdiSet> shipped = TXdiSet::Parse(OperatorSet());
    ASSERT_TRUE(shipped);
    QByteArray bad(4, '\0');
    qToLittleEndian<qint32>(8, bad.data());
    bad += QByteArray(8, '\0');
    // The shipped header is kept with the 32-bit field at byte 10 set to 2, and two frames follow
    // it, each preceded by its stored size: frame 1 as shipped, then the bad one.
    QByteArray set = shipped->Bytes().left(kXdiHeaderSize);
    qToLittleEndian<qint32>(2, set.data() + 10);
    QByteArray size(4, '\0');
    qToLittleEndian<qint32>(shipped->StoredSize(1), size.data());
    set += size + shipped->FrameStream(1);
    qToLittleEndian<qint32>(static_cast<qint32>(bad.size()), size.data());
    set += size + bad;

    QTemporaryDir dir;
    const QString log = dir.filePath("run.log");
    OpenRunLog(log);
    TGlassBtnA* b = Button(nullptr, false);
    ASSERT_TRUE(b->SetXDI(set));
    const QImage first = b->FrameBitmap();
    b->SetFrame(2);
    // The frame number changes to 2, but the picture stays that of frame 1.
    EXPECT_EQ(b->Frame(), 2);
    EXPECT_EQ(b->FrameBitmap(), first);
    b->SetFrame(1);
    // Showing frame 2 a second time must not add a second log line.
    b->SetFrame(2);
    CloseRunLog();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll())
                  .count(QStringLiteral("Набор изображений стекла: кадр 2 не показан: длина кадра не равна ширине x "
                                        "высоте x 4")),
              1);
    // A bad frame only goes to the log; no question is asked.
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
}

TEST_F(GlassTest, SizePropertyWritesBackWhatItRead)
{
    TGlassBtnA* b = Button();
    QFile f(OperatorGlassSet());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Writing the property gives back exactly the resource file's bytes.
    EXPECT_EQ(b->WriteSizeProperty(), f.readAll());
    b->ClearBitmap();
    EXPECT_FALSE(b->HasSet());
    // An empty size property is accepted silently and leaves the button without a set.
    EXPECT_TRUE(b->ReadSizeProperty(SizeProperty(QByteArray())));
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
}

TEST_F(GlassTest, PrepareGetsTheDecodedFrame)
{
    TGlassBtnA* b = Button(nullptr, false);
    QByteArray seen;
    b->OnPrepare = [&](TCustomGlassMapA*, QByteArray* frame) { seen = *frame; };
    ASSERT_TRUE(b->LoadFromResource(OperatorGlassSet()));
    // OnPrepare receives the decoded frame, 160 * 60 * 4 = 38400 bytes, four per pixel.
    EXPECT_EQ(seen.size(), 160 * 60 * 4);
}

TEST_F(GlassTest, VersionsNameTheirUnits)
{
    TGlassBtnA* b = Button(nullptr, false);
    EXPECT_EQ(b->Version(), QStringLiteral("GlassBtnA 1.4"));
    // A bare map, not a button, defaults to frame 1 with word wrap on.
    TCustomGlassMapA map;
    EXPECT_EQ(map.Version(), QStringLiteral("GlassMapA 1.2"));
    EXPECT_TRUE(map.WordWrap());
    EXPECT_EQ(map.Frame(), 1);
    EXPECT_EQ(b->Delay(), 20);
}

} // namespace
