// Hall's view: the pushes as the Server (and its test page) sends them, each
// leading to a state; the start's requests and the photo requests with a
// scripted exchange; the plan drawn offscreen.
#include "controls/forms/unit_msg.h"
#include "displays/hall/forms/hall_form.h"
#include "displays/hall/hall_painter.h"
#include "displays/hall/hall_view.h"

#include "display/test_display.h"
#include "displays/kit/display_colors.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/myfuncs.h"
#include "runtime/forms/application.h"
#include "runtime/numbers.h"
#include "runtime/tests/one_screen.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>

#include <functional>
#include <map>

namespace rudivi::hall {
namespace {

using link::TArrayOfVariant;
using link::TVariant;

// One-letter builders for push values: integer, byte, text and a seat list packed by PackInts.
TVariant I(int v) { return TVariant::Integer(v); }
TVariant B(int v) { return TVariant::Byte(std::uint8_t(v)); }
TVariant T(const QString& s) { return TVariant::Text(s); }
TVariant Y(const QList<std::int32_t>& seats) { return TVariant::Bytes(PackInts(seats)); }

// A plan of n square seats of 40 plan units in a row from (100, 50), each
// with a microphone; seat i is at x = 100 + 60 i.
QString RowPlan(int n)
{
    // The plan is built in memory, then saved through an ini over a string list, giving the text
    // that LOADPLAN carries as its second value.
    THallPlan plan;
    plan.SeatCount = n;
    for (int i = 0; i < n; ++i) {
        TZone& z = plan.Seats[std::size_t(i)];
        // Seat i spans x 100+60i to 140+60i, so four seats cover 100..320 and y 50..90.
        const int x = 100 + 60 * i;
        z.Points = {QPoint(x, 50), QPoint(x + 40, 50), QPoint(x + 40, 90), QPoint(x, 90)};
        // Microphone numbers start at 1.
        z.Mic = i + 1;
        z.Rem = QStringLiteral("Место %1").arg(i + 1);
    }
    QStringList lines;
    {
        TMyIniFile ini(&lines);
        plan.SaveHallLayout(ini);
        // The ini is flushed inside the block, so the lines are complete before they are joined.
        ini.FlushIni();
    }
    // CRLF line ends, as the server's plan text has.
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray PngOf(QColor color)
{
    // An 8 x 8 single-colour PNG, so any inner pixel tells which seat's photo arrived.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The Server's side as a table of answers; every request is noted.
struct TScriptedServer {
    // Answers keyed by verb as header and values; a verb missing here gets an empty header and no
    // values.
    std::map<QString, std::pair<QString, TArrayOfVariant>> answers;
    // When set, the photo callback answers LOADPHOTOPLACE instead of the table, so the answer can
    // depend on the seat asked.
    std::function<std::pair<QString, TArrayOfVariant>(const TArrayOfVariant&)> photo;
    QStringList sent;
    // Work the view posts waits here until RunPosted, in place of the link's queue.
    std::vector<std::function<void()>> posted;

    displays::TExchange Exchange()
    {
        return [this](const QString& verb, const TArrayOfVariant& values, TArrayOfVariant* reply) {
            // Each request is noted as its verb plus the first value's text, e.g. "LOADPHOTOPLACE
            // 1".
            sent << verb + (values.isEmpty() ? QString() : QStringLiteral(" ") + values[0].AsText());
            std::pair<QString, TArrayOfVariant> a;
            if (verb == QLatin1String("LOADPHOTOPLACE") && photo)
                a = photo(values);
            else if (answers.count(verb))
                a = answers[verb];
            // The reply pointer may be null, so it is filled only when given.
            if (reply)
                *reply = a.second;
            return a.first;
        };
    }
    displays::TPost Post()
    {
        return [this](std::function<void()> work) { posted.push_back(std::move(work)); };
    }
    void RunPosted()
    {
        // The queue is swapped out first, so work posted while these run waits for the next
        // RunPosted.
        std::vector<std::function<void()>> work;
        work.swap(posted);
        for (auto& w : work)
            w();
    }
};

class HallView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SESSION: meeting 7 and three flags; the last value is the test flag, which the start's
        // title leaves out.
        server.answers[QStringLiteral("SESSION")] = {QStringLiteral("OK"), {I(7), TVariant::Boolean(false),
                                                                            TVariant::Boolean(true), TVariant::Boolean(true)}};
        // The picture bytes are ignored by the view; only the plan text after them is read.
        server.answers[QStringLiteral("LOADPLAN")] = {QStringLiteral("OK"), {TVariant::Bytes("xx"), T(RowPlan(4))}};
        server.photo = [](const TArrayOfVariant& v) {
            // Seat 1's photo is red and every other seat's is blue, so a pixel tells whose answer
            // was kept.
            return std::pair<QString, TArrayOfVariant>{QStringLiteral("OK"), {TVariant::Bytes(PngOf(v[0].AsInteger() == 1 ? Qt::red : Qt::blue))}};
        };
    }
    // One digit per seat's microphone state, e.g. "2222" for four seats off.
    std::string States() const
    {
        std::string s;
        for (int i = 0; i < view->Plan().SeatCount; ++i)
            s += char('0' + view->Plan().Seats[std::size_t(i)].MicState);
        return s;
    }
    void Start()
    {
        // A fresh view for each Start, so each case begins from the loaded plan with every
        // microphone off.
        view = std::make_unique<THallView>(server.Exchange(), server.Post());
        view->LoadAtStart();
    }

    TScriptedServer server;
    std::unique_ptr<THallView> view;
};

TEST_F(HallView, StartAsksForTheMeetingAndThePlanAndMovesTheHallToTheOrigin)
{
    Start();
    // Only these two requests at start: no photo is asked before a list comes.
    EXPECT_EQ(server.sent, (QStringList{"SESSION", "LOADPLAN"}));
    // The test flag is not shown at start.
    EXPECT_EQ(view->Title(), QStringLiteral("7-е заседание Высшей Палаты Области Вельмор (продолжение)"));
    // Speakers start as one empty line, not as an empty list.
    EXPECT_EQ(view->Speakers(), QStringList{QString()});
    EXPECT_EQ(States(), "2222");
    // Seats from x 100..320, y 50..90, widened by 20 and moved to (0, 0).
    EXPECT_EQ(view->Plan().HallBounds, (TRect{0, 0, 260, 80}));
    EXPECT_EQ(view->Plan().Seats[0].Points[0], QPoint(20, 20));
    // A 1000 x 160 room: the height gives 2.0, the width would allow about 3.85, so the scale is
    // 2.0 and the width 520.
    EXPECT_EQ(view->FitPlan({1000, 160}), 520);
    EXPECT_DOUBLE_EQ(view->Plan().PlanScale, 2.0);
    // At scale 2 the 260 x 80 hall maps to corners (0, 0) and (520, 160).
    EXPECT_EQ(view->FrameRect(), QRect(QPoint(0, 0), QPoint(520, 160)));
}

// The hall (260 x 80 plan units) fits its room whatever the room's shape:
// as high as a wide room, as wide as a narrow one.
TEST_F(HallView, ThePlanFitsItsRoomByTheNarrowerSide)
{
    Start();
    // Each case: the room, the paint box width FitPlan returns and the scale it sets.
    const struct {
        QSize room;
        int width;
        double scale;
    } cases[] = {
        {{1000, 160}, 520, 2.0}, {{520, 1000}, 520, 2.0}, {{260, 160}, 260, 1.0},
        {{130, 900}, 130, 0.5},  {{1164, 926}, 1164, 1164.0 / 260},
    };
    // 520 x 1000: the width's 2.0 beats the height's 12.5; 260 x 160: the width's 1.0 beats 2.0;
    // 130 x 900: 0.5; 1164 x 926: the width's 1164/260 beats 926/80.
    for (const auto& c : cases) {
        EXPECT_EQ(view->FitPlan(c.room), c.width) << c.room.width() << "x" << c.room.height();
        EXPECT_DOUBLE_EQ(view->Plan().PlanScale, c.scale) << c.room.width() << "x" << c.room.height();
        const QRect frame = view->FrameRect();
        // QRect counts the last pixel in its width, so the frame's extent is width minus one and
        // must not exceed the room.
        EXPECT_LE(frame.width() - 1, c.room.width());
        EXPECT_LE(frame.height() - 1, c.room.height());
    }
}

TEST_F(HallView, ARefusedPlanGivesAnEmptyRectangleAtTheOriginAndScaleOne)
{
    // A refusal skips LoadPlan, so the zero bounds come from LoadAtStart's fallback.
    server.answers[QStringLiteral("LOADPLAN")] = {QStringLiteral("NO"), {}};
    Start();
    EXPECT_EQ(view->Plan().SeatCount, 0);
    EXPECT_EQ(view->Plan().HallBounds, (TRect{0, 0, 0, 0}));
    // A zero hall leaves scale 0, which becomes 1.0, and the returned width is 0.
    EXPECT_EQ(view->FitPlan({900, 700}), 0);
    EXPECT_DOUBLE_EQ(view->Plan().PlanScale, 1.0);
    EXPECT_EQ(view->FrameRect(), QRect(QPoint(0, 0), QPoint(0, 0)));
}

TEST_F(HallView, APlanTextThatDoesNotConvertGivesNoSeats)
{
    // A seat count that is not a number yields no seats, and the bounds again fall back to zero.
    server.answers[QStringLiteral("LOADPLAN")] = {QStringLiteral("OK"),
                                                 {TVariant::Bytes(""), T(QStringLiteral("[Места]\r\nКоличество=два\r\n"))}};
    Start();
    EXPECT_EQ(view->Plan().SeatCount, 0);
    EXPECT_EQ(view->Plan().HallBounds, (TRect{0, 0, 0, 0}));
}

TEST_F(HallView, PushesLeadToStates)
{
    const QString chamber = QStringLiteral("заседание Высшей Палаты Области Вельмор");
    // Each case: the push, the resulting digit per seat, the speakers, the update and the photo
    // requests sent.
    const struct {
        const char* name;
        QString verb;
        TArrayOfVariant params;
        const char* states;
        QStringList speakers;
        THallUpdate update;
        int photoRequests;
    } cases[] = {
        {"on_list", "SENDLIST", {T("on"), T("Иванов Иван\r\nПетров Пётр\r\n"), Y({1, 3})}, "2121",
         {"Иванов Иван", "Петров Пётр"}, {false, true, false, {1, 3}, false, false}, 1},
        {"empty_on_list", "SENDLIST", {T("on"), T(""), Y({})}, "2222", {}, {false, true, false, {}, false, false}, 0},
        {"test_page_line", "SENDLIST", {T("on"), T("Депутат\r\n"), Y({53})}, "2222", {"Депутат"},
         {false, true, false, {}, false, false}, 1},
        {"request_list_ignored", "SENDLIST", {T("request"), T("a\r\n"), Y({1})}, "2222", {""}, {}, 0},
        {"call_list_ignored", "SENDLIST", {T("call"), T("000001F4a\r\n"), Y({1})}, "2222", {""}, {}, 0},
        {"line_without_seat", "SENDLIST", {T("on"), T("a\r\nb\r\n"), Y({2})}, "2212", {"a", "b"},
         {false, true, false, {2}, false, false}, 1},
        {"mic_on", "MICSTATE", {I(2), B(1)}, "2212", {""}, {false, false, true, {}, false, false}, 0},
        {"mic_all_request", "MICSTATE", {I(-1), B(3)}, "3333", {""}, {false, false, true, {}, false, false}, 0},
        {"mic_outside", "MICSTATE", {I(250), B(1)}, "2222", {""}, {}, 0},
        {"mic_not_a_state", "MICSTATE", {I(1), B(9)}, "2222", {""}, {}, 0},
        {"mic_states", "MICSTATES", {I(0), I(1), I(3), I(3)}, "1223", {""}, {false, false, true, {}, false, false}, 0},
        {"mic_states_none", "MICSTATES", {}, "2222", {""}, {}, 0},
        {"message", "MESSAGE", {T("Внимание")}, "2222", {""}, {false, false, false, {}, false, true}, 0},
        {"empty_message", "MESSAGE", {T("")}, "2222", {""}, {false, false, false, {}, false, true}, 0},
        {"unknown_verb", "STOP", {}, "2222", {""}, {}, 0},
    };
    // States: 1 on, 2 off, 3 request. Seats 1 and 3 on give "2121"; seat 53 lies outside four
    // seats and changes none, yet a photo is still asked; two lines with one seat turn only seat 2
    // on; MICSTATE seat -1 sets all seats; 0, 1, 3, 3 give seat 0 state 1 and seat 3 state 3; a
    // seat or state out of range gives an empty update.
    for (const auto& c : cases) {
        server.sent.clear();
        Start();
        const THallUpdate update = view->NewMessage(c.verb, c.params);
        // Posted photo requests run before the checks, so PhotoRequests counts them.
        server.RunPosted();
        EXPECT_EQ(States(), c.states) << c.name;
        EXPECT_EQ(view->Speakers(), c.speakers) << c.name;
        EXPECT_EQ(update, c.update) << c.name;
        EXPECT_EQ(view->PhotoRequests(), c.photoRequests) << c.name;
    }
    // After the table, SESSION pushes: unlike at start, a set last value puts the test mark ahead
    // of the title.
    Start();
    view->NewMessage(QStringLiteral("SESSION"), {I(3), TVariant::Boolean(false), TVariant::Boolean(false), TVariant::Boolean(true)});
    EXPECT_EQ(view->Title(), QStringLiteral("ТЕСТ 3-е ") + chamber);
    view->NewMessage(QStringLiteral("SESSION"), {I(3), TVariant::Boolean(false), TVariant::Boolean(false), TVariant::Boolean(false)});
    EXPECT_EQ(view->Title(), QStringLiteral("3-е ") + chamber);
    view->NewMessage(QStringLiteral("MESSAGE"), {T("Тишина")});
    EXPECT_EQ(view->Message(), QStringLiteral("Тишина"));
}

TEST_F(HallView, APhotoRequestForEveryNonEmptyListEvenForTheSameSpeaker)
{
    Start();
    server.sent.clear();
    const TArrayOfVariant list{T("on"), T("Иванов\r\nПетров\r\n"), Y({1, 2})};
    // The request is only queued, so nothing has been sent when the push returns.
    view->NewMessage(QStringLiteral("SENDLIST"), list);
    // Not sent inside the exchange that delivered the push.
    EXPECT_TRUE(server.sent.isEmpty());
    server.RunPosted();
    view->NewMessage(QStringLiteral("SENDLIST"), list);
    server.RunPosted();
    // Both requests ask for seat 1, the first line's seat, though the speaker did not change.
    EXPECT_EQ(server.sent, (QStringList{"LOADPHOTOPLACE 1", "LOADPHOTOPLACE 1"}));
    ASSERT_FALSE(view->Photo().isNull());
    // Red is seat 1's photo.
    EXPECT_EQ(view->Photo().pixelColor(2, 2), QColor(Qt::red));
}

TEST_F(HallView, AnAnswerForAnOlderListOrAfterAnEmptyOneIsDropped)
{
    Start();
    int changed = 0;
    view->onPhotoChanged = [&] { ++changed; };
    // Two lists in one ping: the first list's answer comes after the second list.
    view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов\r\n"), Y({1})});
    // Both lists arrive before either request runs: the first request still goes out but its
    // answer is dropped for the older generation, so two are counted and the second list's seat
    // decides the photo.
    view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Петров\r\n"), Y({2})});
    server.RunPosted();
    EXPECT_EQ(view->PhotoRequests(), 2);
    ASSERT_FALSE(view->Photo().isNull());
    EXPECT_EQ(view->Photo().pixelColor(2, 2), QColor(Qt::blue)); // Петров's, seat 2
    // Only the kept answer called onPhotoChanged.
    EXPECT_EQ(changed, 1);
    // A list, then the empty one before the answer: the photo stays clear.
    view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов\r\n"), Y({1})});
    // The empty list clears the photo at once and bumps the generation, so the request queued
    // before it is dropped when it runs later.
    const THallUpdate cleared = view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T(""), Y({})});
    EXPECT_TRUE(cleared.photo);
    server.RunPosted();
    EXPECT_TRUE(view->Photo().isNull());
    EXPECT_EQ(changed, 1);
}

TEST_F(HallView, UndecodableBytesOrARefusalClearThePhoto)
{
    Start();
    view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов\r\n"), Y({1})});
    server.RunPosted();
    ASSERT_FALSE(view->Photo().isNull());
    server.photo = [](const TArrayOfVariant&) {
        // Bytes that begin like a PNG but do not decode.
        return std::pair<QString, TArrayOfVariant>{QStringLiteral("OK"), {TVariant::Bytes("\x89PNG broken")}};
    };
    view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов\r\n"), Y({1})});
    server.RunPosted();
    // An undecodable answer clears the photo shown before.
    EXPECT_TRUE(view->Photo().isNull());
    server.photo = [](const TArrayOfVariant&) { return std::pair<QString, TArrayOfVariant>{QStringLiteral("NO"), {}}; };
    view->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов\r\n"), Y({1})});
    server.RunPosted();
    // A refusal clears it too.
    EXPECT_TRUE(view->Photo().isNull());
}

class HallDrawing : public rudivi::testing::TDisplayTest {};

// Hall's window on the plan of four seats, fitted to monitor 1 and shown.
struct THallWindow {
    THallWindow()
    {
        // Empty picture bytes here; only the plan text matters.
        server.answers[QStringLiteral("LOADPLAN")] = {QStringLiteral("OK"), {TVariant::Bytes(""), T(RowPlan(4))}};
        view = std::make_unique<THallView>(server.Exchange(), server.Post());
        view->LoadAtStart();
        form = std::make_unique<THallForm>(*view);
        // Fitted to the monitor before the state is shown and the window appears, the same order
        // THallProgram::FormCreate uses.
        form->ScaleToMonitor();
        form->ShowState();
        form->show();
    }
    TScriptedServer server;
    std::unique_ptr<THallView> view;
    std::unique_ptr<THallForm> form;
};

// On monitors smaller than its design, with the screen fit every program
// installs: the window fills the monitor and every control lies inside it.
TEST(HallOnASmallerMonitor, ScalesEveryControlIntoTheWindow)
{
    // One monitor is short for its width and the other narrow for its height, so each ratio in
    // turn is the smaller.
    for (const QSize monitor : {QSize(1366, 768), QSize(960, 1080)}) {
        SCOPED_TRACE(monitor.width());
        rudivi::testing::TOneScreenApp app(monitor);
        forms::InitApplication(app.App(), TProgram::Hall);
        {
            THallWindow hall;
            QApplication::processEvents();
            EXPECT_EQ(hall.form->geometry(), QRect(QPoint(0, 0), monitor));
            // The window's scale is the smaller of the two ratios to the design size.
            EXPECT_DOUBLE_EQ(hall.form->ScreenScale(), std::min(monitor.width() / double(THallForm::kDesignWidth),
                                                          monitor.height() / double(THallForm::kDesignHeight)));
            rudivi::testing::ExpectControlsInsideWindow(hall.form.get());
        }
    }
}

TEST_F(HallDrawing, EachStatesCircleColourTheFrameAndTheOutlines)
{
    TScriptedServer server;
    server.answers[QStringLiteral("LOADPLAN")] = {QStringLiteral("OK"), {TVariant::Bytes(""), T(RowPlan(4))}};
    THallView view(server.Exchange(), server.Post());
    view.LoadAtStart();
    view.FitPlan({1000, 160}); // scale 2
    view.Plan().Seats[0].MicState = msOn;
    view.Plan().Seats[1].MicState = msOff;
    view.Plan().Seats[2].MicState = msRequest;
    view.Plan().Seats[3].MicState = msAbsent;
    // One pixel wider and higher than the hall at scale 2, so the frame's right and bottom pixels
    // fall inside the image.
    QImage image(520 + 1, 161, QImage::Format_RGB32);
    image.fill(ColorFromBGR(kWindowColor));
    DrawHallPlan(image, view.Plan());
    // Seat i's centre: plan (40 + 60 i, 40), twice that on the screen.
    EXPECT_EQ(image.pixelColor(80, 80), ColorFromBGR(kMicOnColor));
    EXPECT_EQ(image.pixelColor(200, 80), ColorFromBGR(kMicOffColor));
    EXPECT_EQ(image.pixelColor(320, 80), ColorFromBGR(kMicOffColor));
    // The request state shares off's colour; an absent seat's circle is black.
    EXPECT_EQ(image.pixelColor(440, 80), QColor(Qt::black));
    // The maroon frame along the top edge, the seat outline in its orange.
    EXPECT_EQ(image.pixelColor(260, 0), ColorFromBGR(kPlanFrameColor));
    EXPECT_EQ(image.pixelColor(40, 60), ColorFromBGR(kSeatColorOrange));
    // A circle's redraw rectangle holds the whole circle.
    EXPECT_TRUE(view.CircleRect(0).contains(QRect(80 - 12, 80 - 12, 24, 24)));
    // Seat 9 is beyond the four seats, so the rectangle is null.
    EXPECT_TRUE(view.CircleRect(9).isNull());
}

// A paint box as wide and as high as the hall at its scale holds the whole
// frame: its right and bottom edges too.
TEST_F(HallDrawing, TheWholeFrameLiesInsideAPaintBoxOfTheHallsSize)
{
    TScriptedServer server;
    server.answers[QStringLiteral("LOADPLAN")] = {QStringLiteral("OK"), {TVariant::Bytes(""), T(RowPlan(4))}};
    THallView view(server.Exchange(), server.Post());
    view.LoadAtStart();
    const int width = view.FitPlan({1000, 160}); // the hall 260 x 80 at scale 2
    ASSERT_EQ(width, 520);
    QImage image(width, 160, QImage::Format_RGB32);
    image.fill(ColorFromBGR(kWindowColor));
    DrawHallPlan(image, view.Plan());
    const QColor maroon = ColorFromBGR(kPlanFrameColor);
    // An image exactly 520 x 160: the frame must reach x 0 and 519 and y 0 and 159, not be
    // clipped.
    EXPECT_EQ(image.pixelColor(0, 80), maroon);
    EXPECT_EQ(image.pixelColor(width - 1, 80), maroon);
    EXPECT_EQ(image.pixelColor(260, 0), maroon);
    EXPECT_EQ(image.pixelColor(260, 159), maroon);
}

TEST_F(HallDrawing, ASpeakerRowPutsTheSurnameOnItsOwnLine)
{
    QImage one(300, 140, QImage::Format_RGB32);
    QImage two(300, 140, QImage::Format_RGB32);
    TSpeakerRowStyle style{ColorFromBGR(kWindowColor), Qt::blue, ColorFromBGR(kSpeakerTextColor),
                           QFont(QStringLiteral("Verdana"), 18)};
    // Counts runs of pixel rows holding text-coloured pixels, i.e. the lines of text drawn; it
    // starts at y 2, below the silver top line.
    const auto rowsWithInk = [](const QImage& image) {
        int rows = 0;
        bool inInk = false;
        for (int y = 2; y < image.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = image.pixelColor(x, y) == ColorFromBGR(kSpeakerTextColor);
            rows += ink && !inInk ? 1 : 0;
            inInk = ink;
        }
        return rows;
    };
    {
        QPainter p(&one);
        // Index 1 is odd, so the plain background; one word gives one line.
        DrawSpeakerRow(p, one.rect(), QStringLiteral("Иванов"), 1, false, style);
    }
    {
        QPainter p(&two);
        // Index 0 is even, so the lighter shade; FirstBlankToLineFeed breaks at the first blank,
        // giving two lines.
        DrawSpeakerRow(p, two.rect(), QStringLiteral("Иванов Иван"), 0, false, style);
    }
    EXPECT_EQ(rowsWithInk(one), 1);
    EXPECT_EQ(rowsWithInk(two), 2);
    EXPECT_EQ(one.pixelColor(150, 0), QColor(0xC0, 0xC0, 0xC0)); // the silver top line
    EXPECT_EQ(one.pixelColor(290, 130), ColorFromBGR(kWindowColor)); // odd row: the list's colour
    EXPECT_NE(two.pixelColor(290, 130), ColorFromBGR(kWindowColor)); // even row: lighter
}

} // namespace
} // namespace rudivi::hall

namespace rudivi::hall {
namespace {

TEST_F(HallDrawing, TheWindowFitsItsMonitorAndShowsTheOperatorsMessage)
{
    THallWindow window;
    THallView& view = *window.view;
    THallForm& form = *window.form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Зал"));
    EXPECT_EQ(form.geometry(), QRect(0, 0, rudivi::testing::kTestScreenWidth, rudivi::testing::kTestScreenHeight));
    // The plan box: in the room beside the photo and the speakers, as wide
    // as the hall at the scale that fits it there, 24 pixels from the right
    // edge; the whole frame inside it.
    const QRect box = form.PaintBox1()->geometry();
    EXPECT_EQ(box.right() + 1, form.width() - 24);
    EXPECT_TRUE(form.PlanRoom().contains(box));
    // The box is as wide as FitPlan gives for the room's size.
    EXPECT_EQ(box.width(), view.FitPlan(form.PlanRoom().size()));
    EXPECT_FALSE(box.intersects(form.ListActive()->geometry()));
    EXPECT_FALSE(box.intersects(form.Image1()->geometry()));
    // The message window's text scaled as the window was (the smaller ratio).
    EXPECT_DOUBLE_EQ(form.ScreenScale(), 1080.0 / THallForm::kDesignHeight);
    // The message label's pixel size scales by the same ratio, rounded half to even.
    EXPECT_EQ(form.FormMsg()->Label1()->font().pixelSize(),
              RoundHalfEvenToInt(controls::TformMsg::kLabelPixels * 1080.0 / THallForm::kDesignHeight));
    EXPECT_EQ(form.ListActive()->count(), 1); // one empty line at start
    form.Apply(view.NewMessage(QStringLiteral("MESSAGE"), {T(QStringLiteral("Перерыв"))}));
    ASSERT_TRUE(form.FormMsg()->isVisible());
    EXPECT_EQ(form.FormMsg()->Label1()->text(), QStringLiteral("Перерыв"));
    const QRect msg = form.FormMsg()->geometry();
    // The message window's top sits at two thirds of the screen's height.
    EXPECT_EQ(msg.top(), rudivi::testing::kTestScreenHeight * 2 / 3);
    // An empty message hides the message window.
    form.Apply(view.NewMessage(QStringLiteral("MESSAGE"), {T(QString())}));
    EXPECT_FALSE(form.FormMsg()->isVisible());
    form.Apply(view.NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов Иван\r\n"), Y({0})}));
    // The single empty start line is replaced, so the count stays 1.
    EXPECT_EQ(form.ListActive()->count(), 1);
    EXPECT_EQ(form.ListActive()->item(0)->text(), QStringLiteral("Иванов Иван"));
}

// The status bar's text, 10 points in the design, is 1.5 times that on a
// monitor 1.5 times as wide; the bar, as high as its text needs, ends at the
// window's bottom edge below the speakers.
TEST_F(HallDrawing, TheStatusBarTextGrowsWithTheMonitorsWidth)
{
    THallWindow window;
    THallForm& form = *window.form;
    registration::TDeskStatusBar* bar = form.StatusBar1();
    EXPECT_EQ(bar->TextSize(), 15);
    EXPECT_EQ(bar->geometry().bottom(), form.height() - 1);
    EXPECT_LE(form.ListActive()->geometry().bottom(), bar->geometry().top());
    form.SetLinkPanels(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
    // An unscaled bar 1920 wide with the same three panel widths, as the design's reference.
    registration::TDeskStatusBar design({160, 400, 400});
    design.resize(1920, design.height());
    design.SetPanel(1, QStringLiteral("127.0.0.1"));
    // Counts pixel rows in panel 1 holding a dark pixel (lightness below 80), skipping 6 pixels on
    // the left and 2 on the right.
    const auto ink = [](registration::TDeskStatusBar& b) {
        const QImage image = b.grab().toImage();
        const QRect panel = b.PanelRect(1);
        int rows = 0;
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left() + 6; x < panel.right() - 2; ++x)
                if (image.pixelColor(x, y).lightness() < 80) {
                    ++rows;
                    break;
                }
        return rows;
    };
    const int shown = ink(*bar);
    const int designed = ink(design);
    // The check asks for at least 1.3 times the design's text height, not the full 1.5.
    EXPECT_GE(shown * 10, designed * 13) << shown << " rows against " << designed;
}

// A speaker chosen in the list shows the selected row's blend of its shade
// and the caption colour; the other rows keep theirs.
TEST_F(HallDrawing, ASpeakerCanBeSelectedAndShowsTheSelectedRowsBlend)
{
    THallWindow window;
    THallView& view = *window.view;
    THallForm& form = *window.form;
    form.Apply(view.NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов Иван\r\nПетров Пётр\r\n"), Y({0, 1})}));
    QListWidget* list = form.ListActive();
    ASSERT_EQ(list->count(), 2);
    const QColor caption = list->palette().color(QPalette::Highlight);
    // Even rows show HighlightColor of the window colour by 6, odd rows the window colour itself.
    const QColor even = displays::HighlightColor(ColorFromBGR(kWindowColor), 6);
    const QColor odd = ColorFromBGR(kWindowColor);
    const auto blend = [&](const QColor& shade) {
        return ColorFromBGR(BlendColors(ColorToBGR(shade), ColorToBGR(caption), 0.6f));
    };
    // A point of each row's background, right of its text.
    const auto shade = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        // 6 pixels in from the row's bottom-right corner, right of its text.
        const QPoint at = list->viewport()->mapTo(&form, QPoint(r.right() - 6, r.bottom() - 6));
        return form.grab().toImage().pixelColor(at);
    };
    EXPECT_EQ(shade(0), even);
    EXPECT_EQ(shade(1), odd);
    // A click on row 1 selects it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(shade(0), even);
    EXPECT_EQ(shade(1), blend(odd));
    EXPECT_NE(blend(odd), odd);
    // The Up key moves the selection to row 0, and row 1 returns to its plain shade.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(shade(0), blend(even));
    EXPECT_EQ(shade(1), odd);
}

} // namespace
} // namespace rudivi::hall
