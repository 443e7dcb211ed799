// The Chairman's model: typed pushes as the Server sends them, each leading
// to a state, and the plan's sizing and painting read back as facts.
#include "displays/chairman/chairman_model.h"

#include "display/test_display.h"
#include "runtime/tests/plan_text_cases.h"
#include "runtime/myfuncs.h"
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>

namespace rudivi::chairman {
namespace {

using link::TArrayOfVariant;
using link::TVariant;

// A row of n square seats, 40 plan units wide, from (100, 100), 50 apart;
// seat 2 has no microphone.
QString PlanText(int n)
{
    // Each seat i is a 40 x 40 square at x = 100 + 50i and y 100..140, its four corners stored as
    // X-i-j and Y-i-j keys; M-i is its microphone number i + 1, except seat 2, whose 0 means no
    // microphone. With 4 seats the hall spans 100..290 x 100..140.
    QString t = QStringLiteral("[Места]\r\nКоличество=%1\r\n").arg(n);
    for (int i = 0; i < n; ++i) {
        const int x = 100 + 50 * i;
        const int xs[4] = {x, x + 40, x + 40, x};
        const int ys[4] = {100, 100, 140, 140};
        for (int j = 0; j < 4; ++j)
            t += QStringLiteral("X-%1-%2=%3\r\nY-%1-%2=%4\r\n").arg(i).arg(j).arg(xs[j]).arg(ys[j]);
        t += QStringLiteral("M-%1=%2\r\nR-%1=Место %1\r\n").arg(i).arg(i == 2 ? 0 : i + 1);
    }
    return t + QStringLiteral("[Зал]\r\nТрибуна=0\r\nПредседатель=1\r\n");
}

// A white PNG of the given size, encoded in memory; the tests expect LoadPlan to take its size as
// the plan's size.
QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each seat becomes 4 little-endian bytes: seat 3 gives 03 00 00 00.
QByteArray Packed(const QList<int>& seats)
{
    QByteArray out;
    for (const int s : seats) {
        const auto v = static_cast<std::uint32_t>(s);
        for (int b = 0; b < 4; ++b)
            out.append(char((v >> (8 * b)) & 0xFF));
    }
    return out;
}

// SENDLIST parameters in the Server's order: the list kind, the lines each ended by CR LF, and the
// packed seat numbers.
TArrayOfVariant SendList(const QString& kind, const QStringList& lines, const QList<int>& seats)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return {TVariant::Text(kind), TVariant::Text(text), TVariant::Bytes(Packed(seats))};
}

struct TModelFixture {
    TChairmanModel model;
    explicit TModelFixture(int seats = 20)
    {
        // Every fixture loads a 1000 x 500 picture and a plan of the given number of seats, 20
        // unless told otherwise.
        model.LoadPlan({TVariant::Bytes(Png(1000, 500)), TVariant::Text(PlanText(seats))});
    }
    TMicState State(int seat) const { return model.Plan().Seats[static_cast<std::size_t>(seat)].MicState; }
};

// One row: pushes given in order, then the facts about the state.
struct TModelRow {
    // name becomes the test's name; prepare, when set, runs before the push to stage earlier
    // state; verb and params form the push; check receives the fixture and the update NewMessage
    // returned.
    const char* name;
    std::function<void(TChairmanModel&)> prepare;
    QString verb;
    TArrayOfVariant params;
    std::function<void(const TModelFixture&, const TChairmanUpdate&)> check;
};

class ChairmanModelTable : public ::testing::TestWithParam<TModelRow> {};

TEST_P(ChairmanModelTable, EachPushLeadsToItsState)
{
    const TModelRow& row = GetParam();
    // Each row gets a fresh 20-seat model, so no row sees another row's pushes.
    TModelFixture f;
    if (row.prepare)
        row.prepare(f.model);
    // The returned update says what the push changed, so check can test it as well as the model's
    // state.
    const TChairmanUpdate u = f.model.NewMessage(row.verb, row.params);
    row.check(f, u);
}

void SetSeat(TChairmanModel& m, int seat, TMicState state)
{
    // Sets a state directly, without a push, to stage a state the row's push must change or keep.
    m.Plan().Seats[static_cast<std::size_t>(seat)].MicState = state;
}

// Rows grouped by verb: SENDLIST, MICSTATE, MICSTATES, MESSAGE, ENTRANCE, SESSION, RUN, VOTE,
// REGIST, CHAPTER, CLEAR, STOP, PAUSE, then a verb the model does not know.
const TModelRow kRows[] = {
    {"OnListTurnsTheListedSeatsOnAndTheOthersOff",
     [](TChairmanModel& m) { SetSeat(m, 7, msRequest); },
     "SENDLIST", SendList("on", {"Иванов Иван", "Петров Пётр"}, {3, 5}),
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_TRUE(u.Active);
         EXPECT_EQ(f.model.Active(), QStringList({"Иванов Иван", "Петров Пётр"}));
         EXPECT_EQ(f.State(3), msOn);
         EXPECT_EQ(f.State(5), msOn);
         EXPECT_EQ(f.State(7), msOff);
         // The update lists the seats whose circle changed: 3 and 5, turned on, and 7, whose
         // request became off.
         EXPECT_EQ(u.Seats, QVector<int>({3, 5, 7}));
     }},
    {"EmptyOnListTurnsEveryCircleOff",
     [](TChairmanModel& m) {
         // The absent seat 4 must also end off after an empty on-list.
         SetSeat(m, 3, msOn);
         SetSeat(m, 4, msAbsent);
     },
     "SENDLIST", SendList("on", {}, {}),
     [](const TModelFixture& f, const TChairmanUpdate&) {
         EXPECT_TRUE(f.model.Active().isEmpty());
         for (int s = 0; s < 20; ++s)
             EXPECT_EQ(f.State(s), msOff) << s;
     }},
    {"OnListKeepsASeatOutsideTheTableAndALineWithoutSeatOffThePlan",
     nullptr, "SENDLIST", SendList("on", {"Вне зала", "Сидоров", "Без места"}, {250, 4}),
     [](const TModelFixture& f, const TChairmanUpdate&) {
         // All three names stay on the list; seat 250 lies past the 20-seat table and is skipped,
         // and the third line, which has no seat number, changes no circle.
         EXPECT_EQ(f.model.Active(), QStringList({"Вне зала", "Сидоров", "Без места"}));
         for (int s = 0; s < 20; ++s)
             EXPECT_EQ(f.State(s), s == 4 ? msOn : msOff) << s;
     }},
    {"RequestListFillsTheDeputiesQueueAndItsCount",
     nullptr, "SENDLIST", SendList("request", {"А", "Б", "В"}, {1, 2, 3}),
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_TRUE(u.Claim);
         EXPECT_EQ(f.model.Claim().size(), 3);
         EXPECT_EQ(f.State(1), msOff); // the queues leave the circles alone
     }},
    {"Request2ListFillsTheGuestsQueue",
     nullptr, "SENDLIST", SendList("request2", {"Гость"}, {9}),
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_TRUE(u.Claim2);
         EXPECT_EQ(f.model.Claim2(), QStringList({"Гость"}));
     }},
    {"AnotherKindChangesNothing",
     nullptr, "SENDLIST", SendList("call", {"Курьер"}, {1}),
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // The kind "call" raises no flag and fills neither queue.
         EXPECT_FALSE(u.Active || u.Claim || u.Claim2);
         EXPECT_TRUE(f.model.Claim().isEmpty());
     }},
    {"MicStateMinusOneLeavesAbsentSeatsAbsent",
     [](TChairmanModel& m) { SetSeat(m, 6, msAbsent); },
     "MICSTATE", {TVariant::Integer(-1), TVariant::Byte(msRequest)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // -1 addresses every seat: all become requests except seat 6, which stays absent.
         EXPECT_TRUE(u.Plan);
         EXPECT_EQ(f.State(6), msAbsent);
         EXPECT_EQ(f.State(0), msRequest);
         EXPECT_EQ(f.State(19), msRequest);
     }},
    {"MicStateOfOneSeatChangesThatSeatOnly",
     nullptr, "MICSTATE", {TVariant::Integer(17), TVariant::Byte(msOn)},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         EXPECT_EQ(f.State(17), msOn);
         EXPECT_EQ(f.State(16), msOff);
         EXPECT_EQ(f.State(18), msOff);
     }},
    {"MicStateThatIsNoStateIsIgnored",
     nullptr, "MICSTATE", {TVariant::Integer(17), TVariant::Byte(9)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // 9 is no microphone state, so no seat changes and u.Plan stays false.
         EXPECT_FALSE(u.Plan);
         EXPECT_EQ(f.State(17), msOff);
     }},
    {"MicStateOutsideTheTableIsIgnored",
     nullptr, "MICSTATE", {TVariant::Integer(200), TVariant::Byte(msOn)},
     [](const TModelFixture&, const TChairmanUpdate& u) { EXPECT_FALSE(u.Plan); }},
    {"MicStatesSetsEachCompletePair",
     nullptr, "MICSTATES", {TVariant::Integer(5), TVariant::Integer(1), TVariant::Integer(7), TVariant::Integer(3),
                            TVariant::Integer(9)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // The integers read as seat, state pairs: (5, 1) turns seat 5 on and (7, 3) makes seat 7
         // a request; the lone trailing 9 forms no pair, so seat 9 stays off.
         EXPECT_TRUE(u.Plan);
         EXPECT_EQ(f.State(5), msOn);
         EXPECT_EQ(f.State(7), msRequest);
         EXPECT_EQ(f.State(9), msOff);
     }},
    {"MicStatesWithNoPairsChangesNothing",
     nullptr, "MICSTATES", {},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_FALSE(u.Plan);
         EXPECT_EQ(f.State(0), msOff);
     }},
    {"EmptyMessageHidesTheMessage",
     nullptr, "MESSAGE", {TVariant::Text(QString())},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // An empty text still raises u.Message, and the stored message becomes empty.
         EXPECT_TRUE(u.Message);
         EXPECT_TRUE(f.model.Message().isEmpty());
     }},
    {"MessageShowsItsText",
     nullptr, "MESSAGE", {TVariant::Text(QStringLiteral("Микрофон 5 неисправен"))},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         EXPECT_EQ(f.model.Message(), QStringLiteral("Микрофон 5 неисправен"));
     }},
    {"Entrance21TakesTheWordForOne",
     nullptr, "ENTRANCE", {TVariant::Integer(21)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_TRUE(u.Entrance);
         // The noun after the count changes form with the number: 21 takes one form, 22 the form
         // for 2 to 4, and 25 the form for 5 and more, as the next two rows check.
         EXPECT_EQ(EntranceText(f.model.Entrance()), QStringLiteral("На входе зарегистрировалось\n21 депутат"));
     }},
    {"Entrance22TakesTheWordForTwoToFour",
     nullptr, "ENTRANCE", {TVariant::Integer(22)},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         EXPECT_EQ(EntranceText(f.model.Entrance()), QStringLiteral("На входе зарегистрировалось\n22 депутата"));
     }},
    {"Entrance25TakesTheWordForFiveAndMore",
     nullptr, "ENTRANCE", {TVariant::Integer(25)},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         EXPECT_EQ(EntranceText(f.model.Entrance()), QStringLiteral("На входе зарегистрировалось\n25 депутатов"));
     }},
    {"EntranceByteZeroHidesTheCount",
     [](TChairmanModel& m) { m.SetEntrance(30); },
     "ENTRANCE", {TVariant::Byte(0)},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         // A Byte 0, not an Integer, is accepted and resets the count of 30 set before;
         // EntranceText(0) is empty, so no count is shown.
         EXPECT_EQ(f.model.Entrance(), 0);
         EXPECT_TRUE(EntranceText(0).isEmpty());
     }},
    {"SessionWithTestPutsTestInFront",
     nullptr, "SESSION",
     {TVariant::Integer(12), TVariant::Boolean(false), TVariant::Boolean(true), TVariant::Boolean(true)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_TRUE(u.Title);
         EXPECT_EQ(f.model.Title(),
                   QStringLiteral("ТЕСТ 12-е заседание Высшей Палаты Области Вельмор (продолжение)"));
     }},
    {"TheNextSessionWithoutTestRemovesIt",
     [](TChairmanModel& m) {
         m.NewMessage("SESSION", {TVariant::Integer(3), TVariant::Boolean(true), TVariant::Boolean(false),
                                  TVariant::Boolean(true)});
     },
     "SESSION", {TVariant::Integer(3), TVariant::Boolean(true), TVariant::Boolean(false), TVariant::Boolean(false)},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         // The title is rebuilt from the latest SESSION push alone; nothing from the earlier push
         // stays in it.
         EXPECT_EQ(f.model.Title(), QStringLiteral("Внеочередное заседание Высшей Палаты Области Вельмор"));
     }},
    {"RunFillsTheSecondScreenAndStartsItsTimer",
     [](TChairmanModel& m) { m.NewMessage("PAUSE", {TVariant::Boolean(true)}); },
     "RUN", {TVariant::Integer(1), TVariant::Integer(300), TVariant::Boolean(false)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // RUN's integers are the board state and the seconds; ticks are tenths of a second, so
         // 300 seconds give 3000 total ticks, counted from 0. The RUN also clears the pause set by
         // the earlier PAUSE.
         EXPECT_EQ(u.Dbl, TDblAction::ShowAndStart);
         EXPECT_EQ(f.model.Screen().BoardState, 1);
         EXPECT_EQ(f.model.Screen().Seconds, 300);
         EXPECT_EQ(f.model.Screen().TotalTicks, 3000);
         EXPECT_EQ(f.model.Screen().ElapsedTicks, 0);
         EXPECT_FALSE(f.model.Paused());
     }},
    {"RunWithCardinalSecondsAndSecret",
     nullptr, "RUN", {TVariant::Integer(3), TVariant::Cardinal(45), TVariant::Boolean(true)},
     [](const TModelFixture& f, const TChairmanUpdate&) {
         // The seconds may also arrive as a Cardinal, and the final Boolean sets Secret.
         EXPECT_EQ(f.model.Screen().Seconds, 45);
         EXPECT_TRUE(f.model.Secret());
     }},
    {"VoteOfTheTestPageShowsTheResult",
     nullptr, "VOTE",
     {TVariant::Integer(100), TVariant::Integer(60), TVariant::Integer(20), TVariant::Integer(10),
      TVariant::Integer(10), TVariant::Boolean(true), TVariant::Byte(15)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // VOTE carries five counts shown as texts, a Boolean for Passed and a Byte that becomes
         // both board state and result kind; the board is shown with its timer stopped.
         EXPECT_EQ(u.Dbl, TDblAction::ShowStopped);
         const controls::TChairmanScreen& s = f.model.Screen();
         EXPECT_EQ(s.BoardState, 15);
         EXPECT_EQ(s.ResultKind, 15);
         EXPECT_EQ(s.Texts, (std::array<QString, 5>{"100", "60", "20", "10", "10"}));
         EXPECT_TRUE(s.Passed);
     }},
    {"RegistShowsTheRegistration",
     nullptr, "REGIST",
     {TVariant::Integer(100), TVariant::Integer(67), TVariant::Integer(50), TVariant::Integer(30),
      TVariant::Boolean(false)},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // REGIST's third count, 50, lands at Texts[2], its Boolean is Passed, and the board state
         // is 13.
         EXPECT_EQ(u.Dbl, TDblAction::ShowStopped);
         EXPECT_EQ(f.model.Screen().BoardState, 13);
         EXPECT_EQ(f.model.Screen().ResultKind, 13);
         EXPECT_EQ(f.model.Screen().Texts[2], QStringLiteral("50"));
         EXPECT_FALSE(f.model.Screen().Passed);
     }},
    {"ChapterIsStoredTrimmedWithoutRepaint",
     nullptr, "CHAPTER",
     {TVariant::Integer(40), TVariant::Text(QStringLiteral("  О бюджете\r\n\nна год ")),
      TVariant::Text(QStringLiteral("Velmor"))},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         EXPECT_EQ(u.Dbl, TDblAction::None);
         // Outer spaces are trimmed, CR LF becomes LF and the empty line between goes; the first
         // Integer is the font size, and no window action follows.
         EXPECT_EQ(f.model.Screen().Chapter.sRussian, QStringLiteral("О бюджете\nна год"));
         EXPECT_EQ(f.model.Screen().ChapterFontSize, 40);
     }},
    {"ClearEmptiesTheChapterAndClosesTheWindow",
     [](TChairmanModel& m) {
         m.NewMessage("CHAPTER", {TVariant::Integer(30), TVariant::Text("Пункт"), TVariant::Text("Item")});
     },
     "CLEAR", {TVariant::Null()},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // CLEAR carries a Null parameter; it empties the chapter stored by the earlier push and
         // closes the second window.
         EXPECT_EQ(u.Dbl, TDblAction::Close);
         EXPECT_TRUE(f.model.Screen().Chapter.sRussian.isEmpty());
     }},
    {"StopClosesTheWindow",
     nullptr, "STOP", {TVariant::Null()},
     [](const TModelFixture&, const TChairmanUpdate& u) { EXPECT_EQ(u.Dbl, TDblAction::Close); }},
    {"PauseIsStored",
     nullptr, "PAUSE", {TVariant::Boolean(true)},
     [](const TModelFixture& f, const TChairmanUpdate&) { EXPECT_TRUE(f.model.Paused()); }},
    {"AnUnknownVerbChangesNothing",
     nullptr, "SPEAKER", {TVariant::Text("Кто-то")},
     [](const TModelFixture& f, const TChairmanUpdate& u) {
         // An unknown verb raises no flag and leaves Dbl at None.
         EXPECT_FALSE(u.Plan || u.Title || u.Active || u.Message);
         EXPECT_EQ(u.Dbl, TDblAction::None);
         EXPECT_TRUE(f.model.Active().isEmpty());
     }},
};

// Each row's name becomes its test name, so a failure names its row; gtest requires these names to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Chairman, ChairmanModelTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChairmanPlan, APictureSizesThePlanAndEverySeatStartsOff)
{
    TModelFixture f(4);
    EXPECT_EQ(f.model.Plan().SeatCount, 4);
    EXPECT_EQ(f.model.PlanSize(), QSize(1000, 500));
    // Hall 100..290 x 100..140 widened by 20.
    EXPECT_EQ(f.model.Plan().HallBounds, (TRect{80, 80, 310, 160}));
    // The 1000 x 500 picture sizes the plan, and fitting it to 500 x 500 gives scale 0.5.
    EXPECT_EQ(f.model.FitPlan({500, 500}), 500);
    EXPECT_DOUBLE_EQ(f.model.Plan().PlanScale, 0.5);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(f.State(s), msOff);
}

TEST(ChairmanPlan, WithoutAPictureThePlanIsSizedByTheWidenedHall)
{
    // An empty byte string and bytes that only begin like a PNG must both give a null picture.
    for (const QByteArray& picture : {QByteArray(), QByteArray("\x89PNG broken")}) {
        TChairmanModel model;
        model.LoadPlan({TVariant::Bytes(picture), TVariant::Text(PlanText(4))});
        EXPECT_TRUE(model.Picture().isNull());
        // The plan's size is then the widened hall's right and bottom, 310 x 160; fitting 620 x
        // 640 gives 620 / 310 = 2 against 640 / 160 = 4, and the scale is 2.
        EXPECT_EQ(model.PlanSize(), QSize(310, 160));
        EXPECT_EQ(model.FitPlan({620, 640}), 620);
        EXPECT_DOUBLE_EQ(model.Plan().PlanScale, 2.0);
    }
}

TEST(ChairmanPlan, AnEmptyPlanKeepsScaleOne)
{
    TChairmanModel model;
    // No picture and no seats: the size is empty and the scale stays 1.
    model.LoadPlan({TVariant::Bytes({}), TVariant::Text(QString())});
    EXPECT_TRUE(model.PlanSize().isEmpty());
    EXPECT_EQ(model.FitPlan({640, 600}), 640);
    EXPECT_DOUBLE_EQ(model.Plan().PlanScale, 1.0);
}

TEST(ChairmanPlan, APlanTextThatDoesNotReadLeavesNoSeatsAndSaysWhy)
{
    TChairmanModel model;
    // The value of X-0-0 is a word, not a number, so the key cannot be read; LoadPlan returns a
    // problem naming it.
    const QString problem = model.LoadPlan(
        {TVariant::Bytes({}), TVariant::Text(QStringLiteral("[Места]\r\nКоличество=2\r\nX-0-0=сто\r\n"))});
    EXPECT_TRUE(problem.contains(QStringLiteral("X-0-0"))) << problem.toStdString();
    EXPECT_EQ(model.Plan().SeatCount, 0);
    // A refused plan is emptied completely: no seats, no hall bounds and no outlines.
    EXPECT_TRUE(model.Plan().HallBoundsEmpty());
    EXPECT_FALSE(model.Plan().DrawOutlines);
    EXPECT_EQ(model.FitPlan({640, 600}), 640);
    // The pushes go on over the empty plan.
    model.NewMessage("SENDLIST", SendList("on", {"Иванов"}, {1}));
    // Seat 1 lies outside the empty table and is skipped, while the name is kept.
    EXPECT_EQ(model.Active(), QStringList({"Иванов"}));
    EXPECT_EQ(model.Plan().SeatCount, 0);
}

// The Chairman's plan reading: every line end gives the two seats; a
// hostile plan says why, naming its key, and leaves no seats.
TEST(ChairmanPlan, EveryLineEndReadsAndAHostilePlanSaysWhy)
{
    // An empty refusedKey means the text must load as two seats with seat 0's microphone 7;
    // otherwise the problem must name that key and leave no seats.
    for (const rudivi::testing::TPlanTextCase& c : rudivi::testing::PlanTextCases()) {
        SCOPED_TRACE(c.what);
        TChairmanModel model;
        const QString problem = model.LoadPlan({TVariant::Bytes({}), TVariant::Text(c.text)});
        if (c.refusedKey.isEmpty()) {
            EXPECT_EQ(problem, QString());
            ASSERT_EQ(model.Plan().SeatCount, 2);
            EXPECT_EQ(model.Plan().Seats[0].Mic, 7);
        } else {
            EXPECT_TRUE(problem.contains(c.refusedKey)) << problem.toStdString();
            EXPECT_EQ(model.Plan().SeatCount, 0);
        }
    }
}

class ChairmanPaint : public rudivi::testing::TDisplayTest {};

QColor CircleColour(const THallPlan& plan, const QImage& image, int seat)
{
    // Samples the middle pixel of the seat's circle rectangle.
    const QRect r = SeatCircleRect(plan, seat);
    return image.pixelColor(r.center());
}

TEST_F(ChairmanPaint, EachStateHasItsCircleColourInsideAMaroonFrame)
{
    TModelFixture f(6);
    // The 1000 x 500 picture fits 1000 x 500 at scale 1, so in the checks below plan units are
    // pixels.
    f.model.FitPlan({1000, 500});
    f.model.NewMessage("MICSTATE", {TVariant::Integer(1), TVariant::Byte(msOn)});
    f.model.NewMessage("MICSTATE", {TVariant::Integer(3), TVariant::Byte(msRequest)});
    f.model.NewMessage("MICSTATE", {TVariant::Integer(4), TVariant::Byte(msAbsent)});
    QImage image(1000, 500, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    PaintPlan(image, f.model.Plan());
    const THallPlan& plan = f.model.Plan();
    EXPECT_EQ(CircleColour(plan, image, 0), ColorFromBGR(kMicOffBGR));
    EXPECT_EQ(CircleColour(plan, image, 1), ColorFromBGR(kMicOnBGR));
    EXPECT_EQ(CircleColour(plan, image, 3), ColorFromBGR(kMicOffBGR)); // a request looks like off
    EXPECT_EQ(CircleColour(plan, image, 4), QColor(Qt::black));
    // Seat 2 has no microphone: no circle.
    EXPECT_EQ(CircleColour(plan, image, 2).alpha(), 0);
    // No outline is drawn at a seat's corner.
    EXPECT_EQ(image.pixelColor(100, 100).alpha(), 0);
    // The frame runs along the widened hall (80..410 x 80..160, right and
    // bottom excluded), corners rounded.
    EXPECT_EQ(image.pixelColor(200, 80), ColorFromBGR(kFrameBGR));
    // 159 is the last row inside the frame and 409 the last column; 410 lies past the right edge.
    EXPECT_EQ(image.pixelColor(200, 159), ColorFromBGR(kFrameBGR));
    EXPECT_EQ(image.pixelColor(80, 120), ColorFromBGR(kFrameBGR));
    EXPECT_EQ(image.pixelColor(409, 120), ColorFromBGR(kFrameBGR));
    EXPECT_EQ(image.pixelColor(410, 120).alpha(), 0);
    // The rounded corner leaves the hall's top-left pixel empty.
    EXPECT_EQ(image.pixelColor(80, 80).alpha(), 0);
    // The circle's radius is 10 plan units: 10 pixels at scale 1.
    const QRect r = SeatCircleRect(plan, 0);
    // 8 pixels right of the centre lies inside the radius of 10; 14 pixels lies outside.
    EXPECT_EQ(image.pixelColor(r.center() + QPoint(8, 0)), ColorFromBGR(kMicOffBGR));
    EXPECT_EQ(image.pixelColor(r.center() + QPoint(14, 0)).alpha(), 0);
}

TEST_F(ChairmanPaint, ARefusedPlanDrawsNoFrame)
{
    TChairmanModel model;
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A model never given a plan paints like a refused one: nothing at all.
    PaintPlan(image, model.Plan());
    // Every tenth pixel in both directions; ASSERT stops at the first painted pixel, so a failure
    // reports once.
    for (int y = 0; y < 300; y += 10)
        for (int x = 0; x < 300; x += 10)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

} // namespace
} // namespace rudivi::chairman
