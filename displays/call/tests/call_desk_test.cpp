// Call's desk: the pushes as the Server sends them, each leading to a state
// (calls, sounds, history, requests), the actions of its controls with a
// scripted exchange, the plan drawn offscreen and the print read back from
// a PDF.
#include "displays/call/call_desk.h"
#include "displays/call/forms/call_form.h"
#include "displays/call/forms/call_print.h"

#include "controls/forms/unit_preview.h"
#include "controls/tests/with_preview.h"
#include "testing/cups/cups_queue.h"

#include "display/test_display.h"
#include "displays/kit/display_colors.h"
#include "runtime/myfuncs.h"
#include "runtime/name_order.h"
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

namespace rudivi::call {
namespace {

using link::TArrayOfVariant;
using link::TVariant;

// Short builders for the variants in pushes and answers; Y packs seat numbers into bytes with
// PackInts.
TVariant I(int v) { return TVariant::Integer(v); }
TVariant T(const QString& s) { return TVariant::Text(s); }
TVariant Y(const QList<std::int32_t>& seats) { return TVariant::Bytes(PackInts(seats)); }

// Builds a PNG in one colour whose bottom-right pixel alone has the corner colour. The tests then
// expect the desk's window colour to equal that corner.
QByteArray PngOf(QSize size, QColor color, QColor corner)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.setPixelColor(size.width() - 1, size.height() - 1, corner);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Six square seats of 40 units in a row from (100, 50); the chairman sits in seat 1.
QString RowPlan()
{
    // The plan goes through TMyIniFile into a string list and is joined with CRLF, the text form
    // the LOADPLAN answer carries.
    THallPlan plan;
    plan.SeatCount = 6;
    plan.Chairman = 1;
    for (int i = 0; i < 6; ++i) {
        TZone& z = plan.Seats[std::size_t(i)];
        // Seat i spans x from 100 + 60i to 140 + 60i and y from 50 to 90, so seat 2 covers x 220
        // to 260.
        const int x = 100 + 60 * i;
        z.Points = {QPoint(x, 50), QPoint(x + 40, 50), QPoint(x + 40, 90), QPoint(x, 90)};
        z.Mic = i + 1;
    }
    QStringList lines;
    {
        TMyIniFile ini(&lines);
        plan.SaveHallLayout(ini);
        // The flush inside the scope fills `lines` before they are joined.
        ini.FlushIni();
    }
    return lines.join(QStringLiteral("\r\n"));
}

// A scripted Server. It answers each verb from a table and records every verb sent with its first
// value. Work the desk posts waits in `posted` until RunPosted, as the link would run it later.
struct TScriptedServer {
    std::map<QString, std::pair<QString, TArrayOfVariant>> answers;
    QStringList sent;
    std::vector<std::function<void()>> posted;

    displays::TExchange Exchange()
    {
        return [this](const QString& verb, const TArrayOfVariant& values, TArrayOfVariant* reply) {
            sent << verb + (values.isEmpty() ? QString() : QStringLiteral(" ") + values[0].AsText());
            // An answer keyed "VERB firstvalue" wins over one for the bare verb. For example,
            // GETPLACE 100 gets seat 4, while GETPLACE 200 falls back to NO.
            const QString key = values.isEmpty() ? verb : verb + QStringLiteral(" ") + values[0].AsText();
            // A verb with no entry at all gets a default answer: an empty status and no values.
            std::pair<QString, TArrayOfVariant> a = answers.count(key) ? answers[key] : answers[verb];
            if (reply)
                *reply = a.second;
            return a.first;
        };
    }
    void RunPosted()
    {
        // Swapping first means work posted while this loop runs waits for the next RunPosted.
        std::vector<std::function<void()>> work;
        work.swap(posted);
        for (auto& w : work)
            w();
    }
};

class CallDesk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plan picture is 400×120 with a light-blue corner, the session is number 5, and the
        // deputies arrive unsorted with cards 300, 100 and 200.
        server.answers["LOADPLAN"] = {"OK", {TVariant::Bytes(PngOf({400, 120}, Qt::white, QColor(200, 220, 240))), T(RowPlan())}};
        server.answers["SESSION"] = {"OK", {I(5), TVariant::Boolean(false), TVariant::Boolean(false), TVariant::Boolean(true)}};
        server.answers["DEPUTATES"] = {"OK", {T("000000300\r\n000000100\r\n000000200\r\n"),
                                              T("Сидоров Сидор\r\nАндреев Андрей\r\nПетров Пётр\r\n")}};
        server.answers["LOADPHOTO"] = {"OK", {TVariant::Bytes(PngOf({10, 10}, Qt::green, Qt::green))}};
        server.answers["GETPLACE 100"] = {"OK", {I(4)}};
        server.answers["GETPLACE"] = {"NO", {}};
        server.answers["EXECCALL"] = {"OK", {}};
        Start();
    }
    void Start()
    {
        desk = std::make_unique<TCallDesk>(server.Exchange(),
                                           [this](std::function<void()> w) { server.posted.push_back(std::move(w)); });
        desk->onSound = [this](TCallSound s) { sounds.push_back(s); };
        desk->LoadAtStart();
        // Clears the start's requests, so each test sees only what it triggers.
        server.sent.clear();
    }
    // Delivers a call list, then runs the follow-up the desk posted, as after the ping.
    TCallUpdate Calls(const QString& lines, const QList<std::int32_t>& seats)
    {
        const TCallUpdate update = desk->NewMessage(QStringLiteral("SENDLIST"), {T("call"), T(lines), Y(seats)});
        server.RunPosted();
        return update;
    }
    // One digit per seat's MicState; for example, "222322" means only seat 3 is in state 3, the
    // calling state.
    std::string States() const
    {
        std::string s;
        for (int i = 0; i < desk->Plan().SeatCount; ++i)
            s += char('0' + desk->Plan().Seats[std::size_t(i)].MicState);
        return s;
    }
    std::vector<std::string> Texts(const QVector<displays::TSeatLine>& lines) const
    {
        std::vector<std::string> texts;
        for (const auto& l : lines)
            texts.push_back((l.Text + QStringLiteral("@") + QString::number(l.Seat)).toStdString());
        return texts;
    }

    TScriptedServer server;
    std::unique_ptr<TCallDesk> desk;
    std::vector<TCallSound> sounds;
};

// The first 8 characters are a hexadecimal card in either case. A bad digit, a sign, a 0x prefix
// or fewer than 8 characters gives -1, and FFFFFFFF also reads as -1.
TEST(CallLine, CardAndShownText)
{
    const struct {
        const char* line;
        std::int32_t card;
    } cases[] = {
        {"000001F4Иванов", 500}, {"000001f4Иванов", 500}, {"FFFFFFFFМесто 3", -1}, {"0000012", -1},
        {"", -1},                {"0000G1F4Иванов", -1}, {"+00001F4Иванов", -1}, {"7FFFFFFF", 0x7FFFFFFF},
        {"0x0001F4Иванов", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallCard(QString::fromUtf8(c.line)), c.card) << c.line;
    EXPECT_EQ(CallText(QStringLiteral("000001F4Иванов")), QStringLiteral("Иванов"));
    // A line no longer than its card part shows as empty text.
    EXPECT_EQ(CallText(QStringLiteral("0001")), QString());
}

TEST_F(CallDesk, StartLoadsThePlanTheTitleAndTheSortedDeputies)
{
    EXPECT_EQ(desk->Title(), QStringLiteral("ТЕСТ 5-е заседание Высшей Палаты Области Вельмор"));
    ASSERT_EQ(desk->Deputies().size(), 3);
    EXPECT_EQ(desk->Deputies()[0], (TDeputy{QStringLiteral("Андреев Андрей"), 100}));
    EXPECT_EQ(desk->Deputies()[1], (TDeputy{QStringLiteral("Петров Пётр"), 200}));
    EXPECT_EQ(desk->Deputies()[2], (TDeputy{QStringLiteral("Сидоров Сидор"), 300}));
    // Every seat starts in state 2, the not-calling state.
    EXPECT_EQ(States(), "222222");
    EXPECT_EQ(desk->Plan().Seats[0].Color, kSeatOutlineColor);
    EXPECT_EQ(desk->SelectedSeat(), -1);
    EXPECT_EQ(desk->WindowColor(), QColor(200, 220, 240));
    // FitPlan fits the 400×120 picture into 200×200 and keeps its ratio: 200 / 400 = 0.5, so the
    // height 120 becomes 60, and PlanScale keeps the 0.5.
    EXPECT_EQ(desk->FitPlan({200, 200}), QSize(200, 60));
    EXPECT_DOUBLE_EQ(desk->Plan().PlanScale, 0.5);
}

TEST(CallDeputies, RussianNamesSortAsARussianReaderExpects)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } pairs[] = {
        {"Ёлкин", "Жуков", -1},     {"Яковлев", "Ёлкин", 1},   {"Елисеев", "Ёлкин", -1}, {"ёжиков", "Ежов", -1},
        {"Егоров", "ёжиков", -1},   {"абрамов", "Абрамов", 0}, {"Щукин", "Эмин", -1},    {"Ильин", "Йодко", -1},
        {"Иванов Иван", "Иванова", -1},
    };
    // Ё and Е sort together and case is ignored. "Иванов Иван" comes before "Иванова" because the
    // space sorts before a letter.
    const QCollator order = RussianNameOrder();
    for (const auto& p : pairs) {
        const int got = order.compare(QString::fromUtf8(p.a), QString::fromUtf8(p.b));
        EXPECT_EQ((got > 0) - (got < 0), p.sign) << p.a << " / " << p.b;
    }
}

// Sorting keeps each name with its own card; for example, Абрамов was seventh... no, sixth in the
// list and keeps card 6.
TEST_F(CallDesk, TheDeputiesListSortsYoWithYeAndKeepsEachCard)
{
    server.answers["DEPUTATES"] = {"OK", {T("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"),
                                          T("Яковлев Яков\r\nЁлкин Пётр\r\nЖуков Иван\r\nЕгоров Олег\r\n"
                                            "ёжиков Лев\r\nАбрамов Ян\r\nЕлисеев Юрий\r\n")}};
    Start();
    std::vector<std::string> got;
    for (const TDeputy& d : desk->Deputies())
        got.push_back(QStringLiteral("%1=%2").arg(d.Name).arg(d.Card).toStdString());
    EXPECT_EQ(got, (std::vector<std::string>{"Абрамов Ян=6", "Егоров Олег=4", "ёжиков Лев=5", "Елисеев Юрий=7",
                                             "Ёлкин Пётр=2", "Жуков Иван=3", "Яковлев Яков=1"}));
}

TEST_F(CallDesk, AnEmptyPictureKeepsTheWindowColourAndScaleOne)
{
    // An empty picture gives no window colour, a 0×0 fit and scale 1. A refused LOADPLAN leaves no
    // seats at all.
    server.answers["LOADPLAN"] = {"OK", {TVariant::Bytes(""), T(RowPlan())}};
    Start();
    EXPECT_FALSE(desk->WindowColor().has_value());
    EXPECT_EQ(desk->FitPlan({300, 300}), QSize(0, 0));
    EXPECT_DOUBLE_EQ(desk->Plan().PlanScale, 1.0);
    server.answers["LOADPLAN"] = {"NO", {}};
    Start();
    EXPECT_FALSE(desk->WindowColor().has_value());
    EXPECT_EQ(desk->Plan().SeatCount, 0);
}

TEST_F(CallDesk, CallListsLeadToSoundsStatesAndHistory)
{
    using S = TCallSound;
    // Each step is a call list and what should follow from it. A sound plays only when a card
    // appears that the previous list lacked, and it is the Chairman sound when seat 1 is among the
    // new calls. Calling seats go to state 3. History is newest-first with one entry per call, and
    // a repeat replaces the old text. A seat outside the table changes no state, and a line
    // without a seat gets -1.
    const struct {
        const char* name;
        QString lines;
        QList<std::int32_t> seats;
        std::vector<S> sounds;
        const char* states;
        std::vector<std::string> history;
    } steps[] = {
        {"first_call", "000001F4Иванов\r\n", {3}, {S::Call}, "222322", {"000001F4Иванов@3"}},
        {"same_list_no_sound", "000001f4иванов\r\n", {3}, {}, "222322", {"000001f4иванов@3"}},
        {"chairman_with_another", "000001F4Иванов\r\n00000064Председатель\r\n000002BCСидоров\r\n", {3, 1, 5},
         {S::Chairman}, "232323", {"000002BCСидоров@5", "00000064Председатель@1", "000001F4Иванов@3"}},
        {"shorter_all_shown_no_sound", "00000064Председатель\r\n", {1}, {}, "232222",
         {"000002BCСидоров@5", "00000064Председатель@1", "000001F4Иванов@3"}},
        {"new_call_while_chairman_stays", "00000064Председатель\r\n000000C8Петров\r\n", {1, 0}, {S::Call}, "332222",
         {"000000C8Петров@0", "000002BCСидоров@5", "00000064Председатель@1", "000001F4Иванов@3"}},
        {"all_answered", "", {}, {}, "222222",
         {"000000C8Петров@0", "000002BCСидоров@5", "00000064Председатель@1", "000001F4Иванов@3"}},
        {"chairman_again", "00000064Председатель\r\n", {1}, {S::Chairman}, "232222",
         {"000000C8Петров@0", "000002BCСидоров@5", "00000064Председатель@1", "000001F4Иванов@3"}},
        {"seat_outside_and_line_without_seat", "FFFFFFFFМесто\r\nx\r\ny\r\n", {250, 2}, {S::Call}, "223222",
         {"y@-1", "x@2", "FFFFFFFFМесто@250", "000000C8Петров@0", "000002BCСидоров@5", "00000064Председатель@1", "000001F4Иванов@3"}},
    };
    // The steps run in order on one desk, so each one depends on the list before it.
    for (const auto& step : steps) {
        sounds.clear();
        const TCallUpdate update = Calls(step.lines, step.seats);
        // Every call-list push reports both the calls and the plan as changed.
        EXPECT_TRUE(update.calls && update.plan) << step.name;
        EXPECT_EQ(sounds, step.sounds) << step.name;
        EXPECT_EQ(States(), step.states) << step.name;
        EXPECT_EQ(Texts(desk->History()), step.history) << step.name;
    }
}

// The push returns its update at once and asks nothing. Choosing the newest call and its photo is
// left to the posted work, which reports through onUpdate.
TEST_F(CallDesk, TheNewestCallIsSelectedWithItsPhotoAfterThePing)
{
    const TCallUpdate pushed = desk->NewMessage(QStringLiteral("SENDLIST"),
                                                {T("call"), T("000001F4Иванов\r\nFFFFFFFFМесто 6\r\n"), Y({3, 5})});
    // Nothing asked inside the exchange that delivered the push.
    EXPECT_TRUE(server.sent.isEmpty());
    EXPECT_EQ(desk->SelectedSeat(), -1);
    std::vector<TCallUpdate> later;
    desk->onUpdate = [&](const TCallUpdate& u) { later.push_back(u); };
    server.RunPosted();
    // The last line has no card: no photo request, the photo is clear.
    EXPECT_TRUE(server.sent.isEmpty());
    EXPECT_EQ(desk->SelectedSeat(), 5);
    EXPECT_EQ(desk->SelectedCall(), 1);
    EXPECT_TRUE(desk->Photo().isNull());
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later[0].history && later[0].calls);
    EXPECT_TRUE(pushed.calls);
    // A click on the first call asks for its card's photo.
    desk->SelectCall(0);
    EXPECT_EQ(server.sent, QStringList{"LOADPHOTO 500"});
    EXPECT_EQ(desk->SelectedSeat(), 3);
    ASSERT_FALSE(desk->Photo().isNull());
    EXPECT_EQ(desk->Photo().pixelColor(1, 1), QColor(Qt::green));
    // A refused photo clears it.
    server.answers["LOADPHOTO"] = {"NO", {}};
    desk->SelectCall(0);
    EXPECT_TRUE(desk->Photo().isNull());
    // The empty list clears the photo.
    server.answers["LOADPHOTO"] = {"OK", {TVariant::Bytes(PngOf({10, 10}, Qt::green, Qt::green))}};
    desk->SelectCall(0);
    Calls(QString(), {});
    EXPECT_TRUE(desk->Photo().isNull());
    EXPECT_EQ(desk->SelectedSeat(), -1);
}

// AnswerCall returns false for a call already answered and for an index out of range. A new call
// list resets the record of answered calls.
TEST_F(CallDesk, AnsweringTheSameCallTwiceSendsExeccallOnce)
{
    Calls(QStringLiteral("000001F4Иванов\r\n000002BCСидоров\r\n"), {3, 5});
    server.sent.clear();
    EXPECT_TRUE(desk->AnswerCall(0));
    EXPECT_FALSE(desk->AnswerCall(0));
    EXPECT_TRUE(desk->AnswerCall(1));
    EXPECT_FALSE(desk->AnswerCall(7));
    EXPECT_EQ(server.sent, (QStringList{"EXECCALL 3", "EXECCALL 5"}));
    // After the next call list the same call can be answered again.
    Calls(QStringLiteral("000002BCСидоров\r\n"), {5});
    server.sent.clear();
    EXPECT_TRUE(desk->AnswerCall(0));
    EXPECT_EQ(server.sent, QStringList{"EXECCALL 5"});
}

TEST_F(CallDesk, FindingADeputyHistoryAndEscape)
{
    TCallUpdate update;
    // Deputy 0 is the first in sorted order, and GETPLACE 100 answers seat 4.
    EXPECT_TRUE(desk->FindDeputy(0, &update)); // Андреев, card 100
    EXPECT_EQ(server.sent, QStringList{"GETPLACE 100"});
    EXPECT_EQ(desk->SelectedSeat(), 4);
    EXPECT_TRUE(update.plan);
    EXPECT_TRUE(desk->FindDeputy(0, &update));
    EXPECT_FALSE(update.plan); // unchanged: no repaint
    EXPECT_FALSE(desk->FindDeputy(1)); // the Server knows no seat for card 200
    EXPECT_EQ(desk->SelectedSeat(), 4);
    // Seat 900 lies outside the six seats, so FindDeputy fails.
    server.answers["GETPLACE 100"] = {"OK", {I(900)}}; // a seat outside the table
    EXPECT_FALSE(desk->FindDeputy(0));
    EXPECT_TRUE(desk->ClearSelection().plan);
    EXPECT_EQ(desk->SelectedSeat(), -1);
    Calls(QStringLiteral("000001F4Иванов\r\n"), {3});
    Calls(QString(), {});
    // With the call list now empty, history entry 0 is still Иванов at seat 3.
    EXPECT_TRUE(desk->SelectHistory(0).plan);
    EXPECT_EQ(desk->SelectedSeat(), 3);
}

TEST_F(CallDesk, RequestListsChapterAndTitle)
{
    // The request lists only fill Requests and Requests2; as the States check shows, the "on" list
    // leaves every seat in state 2.
    desk->NewMessage(QStringLiteral("SENDLIST"), {T("request"), T("Иванов\r\nПетров\r\n"), Y({3, 4})});
    desk->NewMessage(QStringLiteral("SENDLIST"), {T("request2"), T("Гость\r\n"), Y({5})});
    desk->NewMessage(QStringLiteral("SENDLIST"), {T("on"), T("Иванов\r\n"), Y({3})});
    EXPECT_EQ(Texts(desk->Requests()), (std::vector<std::string>{"Иванов@3", "Петров@4"}));
    EXPECT_EQ(Texts(desk->Requests2()), (std::vector<std::string>{"Гость@5"}));
    EXPECT_EQ(States(), "222222");
    desk->NewMessage(QStringLiteral("CHAPTER"), {T("О бюджете")});
    EXPECT_EQ(desk->Chapter(), QStringLiteral("О бюджете"));
    desk->NewMessage(QStringLiteral("CLEAR"), {});
    EXPECT_TRUE(desk->Chapter().isEmpty());
    // The same flags read differently here than in SetUp, and the title changes to match.
    desk->NewMessage(QStringLiteral("SESSION"), {I(6), TVariant::Boolean(true), TVariant::Boolean(true), TVariant::Boolean(false)});
    EXPECT_EQ(desk->Title(), QStringLiteral("Внеочередное заседание Высшей Палаты Области Вельмор (продолжение)"));
}

class CallDrawing : public rudivi::testing::TDisplayTest {};

// Call's window on the row plan, shown; Calls brings a call list with its
// follow-up done, as after the ping that delivered it.
struct TCallWindow {
    // The window gets a 500×150 white picture with the row plan and a font size of 10.
    TCallWindow()
    {
        server.answers["LOADPLAN"] = {"OK", {TVariant::Bytes(PngOf({500, 150}, Qt::white, Qt::white)), T(RowPlan())}};
        server.answers["EXECCALL"] = {"OK", {}};
        desk = std::make_unique<TCallDesk>(server.Exchange(),
                                           [this](std::function<void()> w) { server.posted.push_back(std::move(w)); });
        desk->LoadAtStart();
        form = std::make_unique<TCallForm>(*desk, 10);
        form->ShowState();
        form->show();
    }
    void Calls(const QString& lines, const QList<std::int32_t>& seats)
    {
        form->Apply(desk->NewMessage(QStringLiteral("SENDLIST"), {T("call"), T(lines), Y(seats)}));
        server.RunPosted();
        // The desk's onUpdate is not wired here, so this second Apply redraws what the posted
        // follow-up changed.
        form->Apply({true, true, false, true, true});
    }
    TScriptedServer server;
    std::unique_ptr<TCallDesk> desk;
    std::unique_ptr<TCallForm> form;
};

TEST_F(CallDrawing, CallingSeatsAndTheRedSelectedOutline)
{
    TScriptedServer server;
    server.answers["LOADPLAN"] = {"OK", {TVariant::Bytes(PngOf({500, 150}, Qt::white, Qt::white)), T(RowPlan())}};
    TCallDesk desk(server.Exchange(), [&](std::function<void()> w) { server.posted.push_back(std::move(w)); });
    desk.LoadAtStart();
    desk.NewMessage(QStringLiteral("SENDLIST"), {T("call"), T("000001F4Иванов\r\n"), Y({2})});
    server.RunPosted(); // selects seat 2
    // The image matches the picture's size, and the checks read pixels at plan coordinates.
    QImage image(500, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawCallPlan(image, desk);
    // Seat i's centre at (120 + 60 i, 70); request and off circles.
    EXPECT_EQ(image.pixelColor(240, 70), ColorFromBGR(kMicColorRequest));
    EXPECT_EQ(image.pixelColor(120, 70), ColorFromBGR(kMicColorOff));
    // The selected seat's outline in red, the others in $000080.
    EXPECT_EQ(image.pixelColor(220, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, 70), ColorFromBGR(kSeatOutlineColor));
}

TEST_F(CallDrawing, TheWindowTakesItsColoursFromThePicture)
{
    TScriptedServer server;
    server.answers["LOADPLAN"] = {"OK", {TVariant::Bytes(PngOf({50, 50}, Qt::white, QColor(120, 160, 200))), T(RowPlan())}};
    server.answers["DEPUTATES"] = {"OK", {T("000000002\r\n000000001\r\n"), T("Б\r\nА\r\n")}};
    TCallDesk desk(server.Exchange(), [](std::function<void()>) {});
    desk.LoadAtStart();
    TCallForm form(desk, 14);
    form.ShowState();
    // The window colour is the picture's corner. The call list and the request list take a shadow
    // and a highlight of it, at depths 6 and 14.
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(120, 160, 200));
    EXPECT_EQ(form.ListCall()->palette().color(QPalette::Base), displays::ShadowColor(QColor(120, 160, 200), 6));
    EXPECT_EQ(form.ListRequest()->palette().color(QPalette::Base), displays::HighlightColor(QColor(120, 160, 200), 14));
    ASSERT_EQ(form.ListDeputate()->count(), 2);
    // The deputies are shown in name order, so "А" comes first although it arrived second.
    EXPECT_EQ(form.ListDeputate()->item(0)->text(), QStringLiteral("А"));
    // A deputy the Server does not know: "Депутат не найден" for 2 seconds.
    server.answers["GETPLACE"] = {"NO", {}};
    // The message closes itself after about 2 seconds. Events are pumped for up to 5 seconds, and
    // the 1900 ms floor allows for timer slack.
    QElapsedTimer waited;
    waited.start();
    form.ListDeputateDblClick(0);
    ASSERT_NE(form.MessageWindow(), nullptr);
    EXPECT_TRUE(form.MessageWindow()->isVisible());
    while (form.MessageWindow() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(form.MessageWindow(), nullptr);
    EXPECT_GE(waited.elapsed(), 1900);
}

// Runs pdftotext on a single page (-f and -l equal) and reads the text from stdout ("-"), waiting
// up to 20 seconds.
QString PdfText(const QString& pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), pdf, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the number after "Pages:" from pdfinfo's output; if no such line is found it returns 0.
int PdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(20000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype at = info.indexOf(QStringLiteral("Pages:"));
    return at < 0 ? 0 : info.mid(at + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
}

class CallPrint : public rudivi::testing::TDisplayTest {
protected:
    QString Print(TCallDesk& desk)
    {
        controls::TPreviewPages pages(QSizeF(kPageWidth, kPageHeight));
        // A fixed date and time make the printed time stamp predictable.
        DrawDoc(pages, desk, QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = FDir.filePath(QStringLiteral("list%1.pdf").arg(++FCount));
        printer.setOutputFileName(pdf);
        // Prints every page, from 1 to PageCount.
        EXPECT_TRUE(pages.Print(printer, 1, pages.PageCount()));
        return pdf;
    }
    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(CallPrint, TitleBothListsAndTheFooter)
{
    TScriptedServer server;
    // With all three flags false, the title is just the session number and the chamber.
    server.answers["SESSION"] = {"OK", {I(9), TVariant::Boolean(false), TVariant::Boolean(false), TVariant::Boolean(false)}};
    TCallDesk desk(server.Exchange(), [](std::function<void()>) {});
    desk.LoadAtStart();
    desk.NewMessage(QStringLiteral("CHAPTER"), {T("О внесении изменений в бюджет области")});
    desk.NewMessage(QStringLiteral("SENDLIST"), {T("request"), T("Иванов Иван\r\nПетров Пётр\r\n"), Y({3, 4})});
    desk.NewMessage(QStringLiteral("SENDLIST"), {T("request2"), T("Гостев Гость\r\n"), Y({5})});
    const QString pdf = Print(desk);
    EXPECT_EQ(PdfPages(pdf), 1);
    const QString text = PdfText(pdf, 1).simplified();
    for (const char* expected : {"9-е заседание Высшей Палаты Области Вельмор", "Список записавшихся",
                                 "по состоянию на 09:07, 5.03.26", "О внесении изменений в бюджет области", "Депутаты",
                                 "Иванов Иван", "Петров Пётр", "Приглашенные", "Гостев Гость",
                                 "документ подготовлен ЮКС Rudivi"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The order on the page.
    EXPECT_LT(text.indexOf(QStringLiteral("Депутаты")), text.indexOf(QStringLiteral("Иванов")));
    EXPECT_LT(text.indexOf(QStringLiteral("Петров")), text.indexOf(QStringLiteral("Приглашенные")));
}

TEST_F(CallPrint, ALongListContinuesOnPageTwoAndLosesNoName)
{
    TScriptedServer server;
    TCallDesk desk(server.Exchange(), [](std::function<void()>) {});
    desk.LoadAtStart();
    QString lines;
    QList<std::int32_t> seats;
    // Eighty lines are more than one page holds, so the list has to go on to page two.
    for (int i = 1; i <= 80; ++i) {
        lines += QStringLiteral("Депутат номер %1\r\n").arg(i);
        seats << i;
    }
    desk.NewMessage(QStringLiteral("SENDLIST"), {T("request"), T(lines), Y(seats)});
    const QString pdf = Print(desk);
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 2);
    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("документ подготовлен ЮКС Rudivi"))) << page;
        // Nothing written below the footer line of the page.
        EXPECT_TRUE(text.simplified().endsWith(QStringLiteral("документ подготовлен ЮКС Rudivi"))) << text.toStdString();
        all += text;
    }
    EXPECT_TRUE(PdfText(pdf, 2).contains(QStringLiteral("Депутат номер 80")));
    for (int i = 1; i <= 80; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("Депутат номер %1\n").arg(i))) << i;
}

} // namespace
} // namespace rudivi::call

namespace rudivi::call {
namespace {

TEST_F(CallDrawing, TheWindowsKeysAndClicks)
{
    TCallWindow window;
    TScriptedServer& server = window.server;
    TCallDesk& desk = *window.desk;
    TCallForm& form = *window.form;
    // Two calls on seats 2 and 4; the second line's card is FFFFFFFF, so it has no photo.
    window.Calls(QStringLiteral("000001F4Иванов\r\nFFFFFFFFМесто 5\r\n"), {2, 4});
    // The lines show from their 9th character; the newest is selected.
    ASSERT_EQ(form.ListCall()->count(), 2);
    EXPECT_EQ(form.ListCall()->item(0)->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(form.ListCall()->currentRow(), 1);
    EXPECT_EQ(desk.SelectedSeat(), 4);
    form.ListCallClick(0);
    EXPECT_EQ(desk.SelectedSeat(), 2);
    // Enter in the call list answers the call, once.
    server.sent.clear();
    form.ListCall()->setCurrentRow(0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The second Enter on the same call sends nothing, because the desk refuses a repeat answer.
    QCoreApplication::sendEvent(form.ListCall(), &enter);
    QCoreApplication::sendEvent(form.ListCall(), &enter);
    EXPECT_EQ(server.sent, QStringList{"EXECCALL 2"});
    // Esc clears the selected seat.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.ListCall(), &escape);
    EXPECT_EQ(desk.SelectedSeat(), -1);
    // A double click in the history selects its seat.
    form.ListHistoryDblClick(0);
    EXPECT_EQ(desk.SelectedSeat(), desk.History()[0].Seat);
    // The print button hands the pages over.
    int pages = 0;
    // With onPreview set, the button gives the pages to the test and no modal preview opens.
    form.onPreview = [&](controls::TPreviewPages& p) { pages = p.PageCount(); };
    form.PrintButton()->click();
    EXPECT_EQ(pages, 1);
}

// Three calls with a photo each; the arrow keys move through them as a
// courier does, and every step shows that call's photo and seat, and Enter
// answers the call shown.
TEST_F(CallDrawing, TheArrowKeysMoveTheCallShownAndEnterAnswersIt)
{
    TCallWindow window;
    TScriptedServer& server = window.server;
    TCallDesk& desk = *window.desk;
    TCallForm& form = *window.form;
    // Each card has its own photo colour: red for 500, blue for 700 and green for 100.
    server.answers["LOADPHOTO 500"] = {"OK", {TVariant::Bytes(PngOf({40, 40}, Qt::red, Qt::red))}};
    server.answers["LOADPHOTO 700"] = {"OK", {TVariant::Bytes(PngOf({40, 40}, Qt::blue, Qt::blue))}};
    server.answers["LOADPHOTO 100"] = {"OK", {TVariant::Bytes(PngOf({40, 40}, Qt::green, Qt::green))}};
    window.Calls(QStringLiteral("000001F4Иванов\r\n000002BCСидоров\r\n00000064Петров\r\n"), {1, 3, 5});

    // What the courier sees: the highlighted row, the photo, the red seat.
    const auto shown = [&] {
        // The whole form is grabbed for the photo's centre pixel. The paint box is grabbed too, so
        // its LastImage reflects the current selection.
        const QImage picture = form.grab().toImage();
        const QPoint photo = form.Image1()->mapTo(&form, form.Image1()->rect().center());
        form.PaintBox1()->grab();
        const QImage plan = form.PaintBox1()->LastImage();
        const THallPlan& p = desk.Plan();
        std::string red;
        for (int seat = 0; seat < 6; ++seat) {
            // The top-left corner of each seat, mapped through PlanToScreen, is red only on the
            // selected seat's outline.
            const QPoint corner(p.PlanToScreen(100 + 60 * seat), p.PlanToScreen(50));
            if (plan.pixelColor(corner) == QColor(Qt::red))
                red += char('0' + seat);
        }
        return QStringLiteral("row %1, photo %2, red seat %3")
            .arg(form.ListCall()->currentRow())
            .arg(picture.pixelColor(photo).name(), QString::fromStdString(red))
            .toStdString();
    };
    EXPECT_EQ(shown(), "row 2, photo #00ff00, red seat 5");

    server.sent.clear();
    QTest::keyClick(form.ListCall(), Qt::Key_Up);
    EXPECT_EQ(shown(), "row 1, photo #0000ff, red seat 3");
    EXPECT_EQ(desk.SelectedCall(), 1);
    EXPECT_EQ(desk.SelectedSeat(), 3);
    QTest::keyClick(form.ListCall(), Qt::Key_Return);
    // Moving up asked for the blue photo; Enter then answered the call on seat 3.
    EXPECT_EQ(server.sent, (QStringList{"LOADPHOTO 700", "EXECCALL 3"}));

    server.sent.clear();
    QTest::keyClick(form.ListCall(), Qt::Key_Up);
    EXPECT_EQ(shown(), "row 0, photo #ff0000, red seat 1");
    QTest::keyClick(form.ListCall(), Qt::Key_Enter);
    EXPECT_EQ(server.sent, (QStringList{"LOADPHOTO 500", "EXECCALL 1"}));

    // Down twice: the newest call again, answered with Enter.
    server.sent.clear();
    QTest::keyClick(form.ListCall(), Qt::Key_Down);
    QTest::keyClick(form.ListCall(), Qt::Key_Down);
    EXPECT_EQ(shown(), "row 2, photo #00ff00, red seat 5");
    QTest::keyClick(form.ListCall(), Qt::Key_Return);
    // Each Down selects a call and loads its photo, so two steps send two LOADPHOTO requests
    // before the answer.
    EXPECT_EQ(server.sent, (QStringList{"LOADPHOTO 700", "LOADPHOTO 100", "EXECCALL 5"}));

    // Esc clears the red seat; a click on the call shown selects it again.
    QTest::keyClick(form.ListCall(), Qt::Key_Escape);
    EXPECT_EQ(shown(), "row 2, photo #00ff00, red seat ");
    const QRect row = form.ListCall()->visualItemRect(form.ListCall()->item(2));
    // A click on the row that is already current still selects its seat again.
    QTest::mouseClick(form.ListCall()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(shown(), "row 2, photo #00ff00, red seat 5");
}

TEST_F(CallDrawing, TheCaptionNamesTheProgramAndThePreviewIsTheWiderOne)
{
    TCallWindow window;
    TCallForm& form = *window.form;
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Call (v"))) << form.windowTitle().toStdString();
    // "Печать списка записавшихся" opens the preview; it is read and closed
    // while it stands modal.
    int previewWidth = 0;
    QTimer look;
    // The preview is modal, so click() blocks in its loop. This timer, polling every 20 ms, finds
    // the visible preview among the top-level widgets, reads its width and closes it.
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = dynamic_cast<controls::TformPreview*>(w); preview && preview->isVisible()) {
                previewWidth = preview->width();
                preview->close();
            }
    });
    look.start(20);
    form.PrintButton()->click();
    look.stop();
    EXPECT_EQ(previewWidth, controls::TformPreview::kCallClientWidth);
}

// "Печать" in the preview of "Печать списка записавшихся" prints on the
// default CUPS queue: the PDF it wrote names every deputy and guest who asked
// to speak.
TEST_F(CallDrawing, TheRequestListPrintsOnTheDefaultQueue)
{
    // Needs the PDF folder of the private CUPS that the test command sets up.
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    TCallWindow window;
    TCallForm& form = *window.form;
    window.desk->NewMessage(QStringLiteral("SENDLIST"), {T("request"), T("Иванов Иван\r\nПетров Пётр\r\n"), Y({3, 4})});
    window.desk->NewMessage(QStringLiteral("SENDLIST"), {T("request2"), T("Гостева Галина\r\n"), Y({6})});
    // The job watcher is made before printing, so it can find the job this print creates.
    const rudivi::testing::TCupsJobs jobs;
    ASSERT_TRUE(controls::testing::PrintFromPreview([&] { form.PrintButton()->click(); }));
    // Waits for a PDF from the queue that contains the guest's name, the last line on the page.
    const QString pdf = jobs.WaitForPdf(QStringLiteral("Гостева Галина"));
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote the list";
    const QString text = PdfText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Список записавшихся"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван")));
    EXPECT_TRUE(text.contains(QStringLiteral("Петров Пётр")));
}

// "Принтер" with a PDF file of the user's, then "Печать": the file names
// the deputies who asked to speak.
TEST_F(CallDrawing, TheRequestListPrintsToThePdfFileChosen)
{
    auto scripted = std::make_unique<TScriptedQuestions>();
    TScriptedQuestions& questions = *scripted;
    // The scripted questions answer the file dialogs and are swapped back out at the end.
    std::unique_ptr<TQuestions> old = SetQuestions(std::move(scripted));
    TCallWindow window;
    TCallForm& form = *window.form;
    window.desk->NewMessage(QStringLiteral("SENDLIST"), {T("request"), T("Иванов Иван\r\nПетров Пётр\r\n"), Y({3, 4})});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("список.pdf"));
    EXPECT_TRUE(controls::testing::PrintToFileFromPreview([&] { form.PrintButton()->click(); }, pdf, questions));
    const QString text = PdfText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Список записавшихся"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван")));
    EXPECT_TRUE(text.contains(QStringLiteral("Петров Пётр")));
    // Zero unscripted questions means every question asked during printing had a scripted answer.
    EXPECT_EQ(questions.Unscripted(), 0);
    SetQuestions(std::move(old));
}

} // namespace
} // namespace rudivi::call
