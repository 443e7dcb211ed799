// The main form's side of the unit link against the unit double.
#include "mixer/dcn_link.h"
#include "mixer/tests/unit_fixture.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "testing/unitsim/script.h"

#include <QStringList>
#include <QTemporaryDir>

using namespace rudivi;
using namespace rudivi::mixer;
using namespace rudivi::mixer::test;
using rudivi::testing::ToHex;

namespace {

// Gives three seats mics 5, 6 and 7, all msOn, so seat and mic numbers differ. Each hook records
// into a field the tests inspect, and the two unit addresses are loopback ones that MakeSim's
// doubles listen on.
class DcnLinkTest : public UnitTest {
protected:
    void SetUp() override
    {
        UnitTest::SetUp();
        plan.SeatCount = 3;
        for (int i = 0; i < 3; ++i) {
            plan.Seats[static_cast<std::size_t>(i)].Mic = i + 5;
            plan.Seats[static_cast<std::size_t>(i)].MicState = msOn;
        }
        TDCNLinkHooks hooks;
        hooks.systemLog = [this](const QString& s) { log << s; };
        hooks.showIcon = [this](int tag) { icons.push_back(tag); };
        hooks.unitPanel = [this](const QString& s) { panel << s; };
        hooks.repaintPlan = [this] { ++planRepaints; };
        hooks.buttonsChanged = [this] { ++buttonChanges; };
        hooks.repaintLists = [this] { ++listRepaints; };
        hooks.message = [this](std::uint8_t t, std::uint32_t fn, std::uint16_t err, const TArrayOfVariant& p) {
            seen.push_back({t, fn, err, p});
        };
        link = std::make_unique<TDCNLink>(plan, hooks, ShortTimes());
        link->DCN1 = UnitAddress("127.0.0.1");
        link->DCN2 = UnitAddress("127.0.0.2");
    }
    void TearDown() override
    {
        link.reset();
        UnitTest::TearDown();
    }

    // True once every seat up to SeatCount is msAbsent, the state a dropped or closed link leaves.
    bool AllAbsent() const
    {
        for (int i = 0; i < plan.SeatCount; ++i)
            if (plan.Seats[static_cast<std::size_t>(i)].MicState != msAbsent)
                return false;
        return true;
    }
    // Counts exact matches, so tests can prove a line appeared once and not merely that it
    // appeared.
    int LogCount(const QString& line) const { return static_cast<int>(log.count(line)); }
    // Connects to DCN1 as at start, with the start sequence answered.
    void Connect(TUnitSim& sim)
    {
        // Nine messages answer the start sequence; clearing calls, seen and log afterwards leaves
        // each test only its own traffic.
        link->Start(true);
        ASSERT_TRUE(link->UnitConnected());
        ASSERT_TRUE(Accepted(sim));
        ASSERT_TRUE(Pump([&] { return seen.size() >= 9; }));
        sim.ClearCalls();
        seen.clear();
        log.clear();
    }
    // Lets the 3-second rule pass without waiting for it.
    void AgeLastConnect() { link->LastConnectTick = rudivi::TickCount() - 5000; }

    THallPlan plan;
    std::unique_ptr<TDCNLink> link;
    QStringList log;
    QStringList panel;
    std::vector<int> icons;
    int planRepaints = 0;
    int buttonChanges = 0;
    int listRepaints = 0;
    std::vector<TSeen> seen;
};

} // namespace

TEST_F(DcnLinkTest, ConnectingShowsTheLiveLinkAndRunsTheStartSequence)
{
    auto sim = MakeSim();
    link->Start(true);
    EXPECT_TRUE(link->UnitConnected());
    ASSERT_FALSE(icons.empty());
    EXPECT_EQ(icons.back(), kIconLinkB);
    EXPECT_EQ(link->UnitPanelText, QStringLiteral("127.0.0.1"));
    // The start sequence yields at least nine hooked messages; its log lines and the resulting
    // ModeDown and ActiveDown are checked below.
    ASSERT_TRUE(Pump([&] { return seen.size() >= 9; }));
    EXPECT_EQ(LogCount(QStringLiteral("Старт мониторинга")), 1);
    EXPECT_EQ(LogCount(QStringLiteral("Старт устройства")), 1);
    EXPECT_EQ(LogCount(QStringLiteral("Версия DCN: 4.10.1")), 1);
    EXPECT_EQ(LogCount(QStringLiteral("Режим №0, Актив. микрофонов 4, Список для записи на 30 мест 1 1 1 0 0 0")), 1);
    EXPECT_EQ(link->ModeDown, TModeButton::Record30);
    EXPECT_EQ(link->ActiveDown, 4);
}

TEST_F(DcnLinkTest, KeepAlivesAlternateTheIcon)
{
    auto sim = MakeSim();
    // With keep-alives every 50 ms, the icon goes B, A, B.
    sim->UnitAliveEvery(50);
    link->Start(true);
    ASSERT_TRUE(Pump([&] { return sim->KeepAliveCount() >= 2 && icons.size() >= 3; }));
    EXPECT_EQ(icons[0], kIconLinkB);
    EXPECT_EQ(icons[1], kIconLinkA);
    EXPECT_EQ(icons[2], kIconLinkB);
}

TEST_F(DcnLinkTest, AnUnreachableUnitLeavesNoLink)
{
    // The double here is built not to be reached, so Start fails.
    auto sim = MakeSim("127.0.0.1", false);
    link->Start(true);
    EXPECT_FALSE(link->UnitConnected());
    EXPECT_EQ(icons.back(), kIconNoLink);
    EXPECT_EQ(LogCount(QStringLiteral("Нет связи с DCN (127.0.0.1)")), 1);
    // Waiting shows that a link that never came up is never reported as stopped.
    PumpFor(100ms);
    EXPECT_EQ(LogCount(QStringLiteral("Обмен остановлен")), 0);
}

TEST_F(DcnLinkTest, ASecondaryMixerStartsInStandby)
{
    // Start(false) makes the DCN object but connects nowhere, with the selector at none.
    link->Start(false);
    EXPECT_FALSE(link->UnitConnected());
    ASSERT_TRUE(link->DCN);
    EXPECT_EQ(link->SelectorDown, kTagNone);
    EXPECT_EQ(LogCount(QStringLiteral("Режим ожидания")), 1);
    EXPECT_EQ(icons.back(), kIconNoLink);
    link->SpeedButton14Click(); // does nothing without a link
}

TEST_F(DcnLinkTest, EveryEndOfALiveLinkIsHandledOnce)
{
    // These are the three ways the unit side can end a live link; each must give exactly one
    // "Обмен остановлен".
    struct TEnd {
        const char* name;
        std::function<void(TUnitSim&)> end;
    };
    const std::vector<TEnd> ends = {
        {"silence", [](TUnitSim& s) { s.SetSilent(true); }},
        {"close", [](TUnitSim& s) { s.Close(); }},
        {"reset", [](TUnitSim& s) { s.Reset(); }},
    };
    for (const TEnd& e : ends) {
        auto sim = MakeSim();
        Connect(*sim);
        for (int i = 0; i < 3; ++i)
            plan.Seats[static_cast<std::size_t>(i)].MicState = msOn;
        const int repaints = planRepaints;
        e.end(*sim);
        ASSERT_TRUE(Pump([&] { return LogCount(QStringLiteral("Обмен остановлен")) == 1; })) << e.name;
        // Waiting longer checks that the end is not handled a second time.
        PumpFor(200ms);
        EXPECT_EQ(LogCount(QStringLiteral("Обмен остановлен")), 1) << e.name;
        EXPECT_EQ(icons.back(), kIconNoLink) << e.name;
        EXPECT_TRUE(AllAbsent()) << e.name;
        EXPECT_GT(planRepaints, repaints) << e.name;
        EXPECT_FALSE(link->UnitConnected()) << e.name;
        ASSERT_TRUE(link->DCN) << "the object stays; only the selector makes a new one";
        // The object is dropped so the next round's Connect starts as the first did.
        link.get()->DCN.reset();
    }
}

TEST_F(DcnLinkTest, NoneClosesTheLinkAndLeavesStandby)
{
    auto sim = MakeSim();
    Connect(*sim);
    AgeLastConnect();
    // Choosing none sends the two closing calls 31 and 4104, in that order, then closes the
    // socket.
    link->SpeedButton7Click(kTagNone);
    ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return s.ClientClosed(); }));
    EXPECT_EQ(sim->CallFnIds(), (std::vector<std::uint16_t>{31, 4104}));
    EXPECT_TRUE(AllAbsent());
    EXPECT_TRUE(link->DCNaddr.isEmpty());
    ASSERT_TRUE(link->DCN);
    EXPECT_FALSE(link->UnitConnected());
    EXPECT_EQ(LogCount(QStringLiteral("Режим ожидания")), 1);
    EXPECT_EQ(LogCount(QStringLiteral("Обмен остановлен")), 0) << "a link we close ourselves is no lost link";
    EXPECT_EQ(icons.back(), kIconNoLink);
    EXPECT_TRUE(panel.contains(QStringLiteral("Ждите...")));
    EXPECT_EQ(link->ModeDown, TModeButton::None);
    EXPECT_EQ(link->ActiveDown, 0);
    // No warning is expected, since the connect is older than three seconds.
    EXPECT_TRUE(questions_->Asked().isEmpty());
}

TEST_F(DcnLinkTest, ASecondChoiceWithinThreeSecondsClosesAndAsksToRetry)
{
    auto sim1 = MakeSim("127.0.0.1");
    auto sim2 = MakeSim("127.0.0.2");
    Connect(*sim1);
    // At two seconds the rule still applies: DCN1 is closed, the operator is warned, the object is
    // dropped and DCN2 is not dialled.
    link->LastConnectTick = rudivi::TickCount() - 2000;
    link->SpeedButton7Click(kTagDCN2);
    ASSERT_TRUE(sim1->WaitUntil([](const TUnitSim& s) { return s.ClientClosed(); }));
    EXPECT_EQ(sim1->CallFnIds(), (std::vector<std::uint16_t>{31, 4104}));
    ASSERT_EQ(questions_->Asked().size(), 1);
    EXPECT_EQ(questions_->Asked()[0].message.text, QStringLiteral("Повторите позже"));
    EXPECT_EQ(questions_->Asked()[0].message.kind, rudivi::TMsgKind::Warning);
    EXPECT_EQ(questions_->Asked()[0].message.buttons, QList<rudivi::TMsgButton>{rudivi::TMsgButton::Ok});
    EXPECT_FALSE(link->DCN);
    EXPECT_TRUE(link->UnitPanelText.isEmpty());
    PumpFor(100ms);
    EXPECT_EQ(sim2->Accepted(), 0);
    // Operations behave as with the link down.
    link->SpeedButton3Click();
    link->SpeedButton6Click(TModeButton::On30, true);
    EXPECT_EQ(listRepaints, 0);

    // Once aged past the rule, the same choice connects to DCN2.
    AgeLastConnect();
    link->SpeedButton7Click(kTagDCN2);
    EXPECT_TRUE(link->UnitConnected());
    EXPECT_EQ(link->UnitPanelText, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(Accepted(*sim2));
}

TEST_F(DcnLinkTest, TranslatorModeFramesTheSequences)
{
    auto sim = MakeSim();
    // With Translator set before connecting, 569 precedes the closing pair.
    link->Translator = true;
    Connect(*sim);
    AgeLastConnect();
    link->SpeedButton7Click(kTagNone);
    ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return s.ClientClosed(); }));
    EXPECT_EQ(sim->CallFnIds(), (std::vector<std::uint16_t>{569, 31, 4104}));
}

namespace {

// A case gives the button clicked, ActiveDown before the click, and the expected parameter hex of
// call 33.
struct TModeCase {
    TModeButton clicked;
    int activeDown;
    const char* params;
};

} // namespace

TEST_F(DcnLinkTest, ModeButtonsSetTheSettingsAndAskThemBack)
{
    const std::vector<TModeCase> cases = {
        {TModeButton::Record30, 1, "000001001e00ffff01000000"},
        {TModeButton::On30, 2, "010002001e00ffff01000000"},
        {TModeButton::On0, 4, "010004000000ffff01000000"},
        {TModeButton::On0, 0, "010004000000ffff01000000"}, // neither "1" nor "2": 4
    };
    auto sim = MakeSim();
    Connect(*sim);
    for (const TModeCase& c : cases) {
        sim->ClearCalls();
        link->ActiveDown = c.activeDown;
        link->SpeedButton6Click(c.clicked, true);
        // Keep-alives are filtered out below, so only the settings call and the call asking them
        // back are compared.
        ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return SimCalls(s, 2); }));
        const auto calls = sim->Calls();
        std::vector<std::string> got;
        for (const auto& call : calls)
            if (!call.KeepAlive)
                got.push_back(std::to_string(call.FnId) + ":" + ToHex(call.Params));
        EXPECT_EQ(got, (std::vector<std::string>{std::string("33:") + c.params, "32:-"}));
    }
    sim->ClearCalls();
    link->SpeedButton6Click(TModeButton::On30, false); // released, not down: nothing
    // The released mode button sent nothing, so the only call seen is 53 from this click.
    link->SpeedButton1Click(2);
    ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return SimCalls(s, 1); }));
    EXPECT_EQ(ToHex(sim->Calls().back().Params), "0200");
    EXPECT_EQ(sim->CallFnIds(), (std::vector<std::uint16_t>{53}));
}

TEST_F(DcnLinkTest, QueryButtonsSendTheirCalls)
{
    // A button gives its call's FnId and whether it must repaint the lists exactly once.
    struct TButton {
        std::function<void(TDCNLink&)> click;
        std::uint16_t fn;
        bool repaintsLists;
    };
    const std::vector<TButton> buttons = {
        {[](TDCNLink& l) { l.SpeedButton14Click(); }, 32, false},
        {[](TDCNLink& l) { l.SpeedButton4Click(); }, 46, false},
        {[](TDCNLink& l) { l.SpeedButton17Click(); }, 37, false},
        {[](TDCNLink& l) { l.SpeedButton3Click(); }, 47, true},
        {[](TDCNLink& l) { l.SpeedButton13Click(); }, 38, true},
    };
    auto sim = MakeSim();
    Connect(*sim);
    for (const TButton& b : buttons) {
        sim->ClearCalls();
        const int before = listRepaints;
        b.click(*link);
        ASSERT_TRUE(sim->WaitUntil([](const TUnitSim& s) { return SimCalls(s, 1); }));
        EXPECT_EQ(sim->CallFnIds(), (std::vector<std::uint16_t>{b.fn}));
        EXPECT_EQ(listRepaints - before, b.repaintsLists ? 1 : 0) << b.fn;
    }
}

namespace {

struct TReactionCase {
    const char* name;
    std::uint16_t fn;
    TBytes body;
    QStringList lines;
    TModeButton mode;
    int active;
};

} // namespace

TEST_F(DcnLinkTest, ReactionsToTheUnitsOwnMessages)
{
    const QString modeSet = QStringLiteral("Режим установлен");
    const QString micsSet = QStringLiteral("Кол-во активных микрофонов установлено");
    // Before each case ModeDown is Record30 and ActiveDown 4, so a case's change shows alone.
    const std::vector<TReactionCase> cases = {
        {"mode 1", 18, {1, 0}, {modeSet}, TModeButton::On30, 4},
        {"mode 0", 18, {0, 0}, {modeSet}, TModeButton::Record30, 4},
        {"mode 5", 18, {5, 0}, {modeSet, QStringLiteral("Внимание! Недопустимый режим")}, TModeButton::Record30, 4},
        {"mode without a value", 18, {}, {modeSet, QStringLiteral("Внимание! Недопустимый режим")},
         TModeButton::Record30, 4},
        {"two microphones", 19, {2, 0}, {micsSet}, TModeButton::Record30, 2},
        {"three microphones", 19, {3, 0},
         {micsSet, QStringLiteral("Внимание! Недопустимое кол-во активных микрофонов")}, TModeButton::Record30, 4},
        {"monitoring on", 30, {}, {QStringLiteral("Старт мониторинга")}, TModeButton::Record30, 4},
        {"monitoring off", 31, {}, {QStringLiteral("Стоп мониторинга")}, TModeButton::Record30, 4},
        {"device", 4103, {}, {QStringLiteral("Старт устройства")}, TModeButton::Record30, 4},
        {"settings set", 33, {}, {}, TModeButton::Record30, 4},
        {"settings 1/3/0: none of 1, 2, 4 changes, the 0 list goes down", 32,
         {1, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1},
         {QStringLiteral("Режим №1, Актив. микрофонов 3, Список для записи на 0 мест 1 0 2 0 0 1")}, TModeButton::On0, 4},
    };
    auto sim = MakeSim();
    Connect(*sim);
    for (const TReactionCase& c : cases) {
        link->ModeDown = TModeButton::Record30;
        link->ActiveDown = 4;
        log.clear();
        seen.clear();
        sim->SendEvent(4, c.fn, c.body);
        // Once the hook has seen the message, the link's own reaction has already run; the log is
        // compared whole, with its order.
        ASSERT_TRUE(Pump([&] { return !seen.empty(); })) << c.name;
        EXPECT_EQ(log, c.lines) << c.name;
        EXPECT_EQ(link->ModeDown, c.mode) << c.name;
        EXPECT_EQ(link->ActiveDown, c.active) << c.name;
        EXPECT_EQ(seen[0].fn, c.fn) << "the form's own handling follows";
    }
    // An error reply changes nothing here.
    log.clear();
    seen.clear();
    // This is the same mode event carrying error 34.
    sim->SendEvent(4, 18, {1, 0}, 34);
    ASSERT_TRUE(Pump([&] { return !seen.empty(); }));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(seen[0].err, 34);
}

TEST_F(DcnLinkTest, TheUnitAddressesComeFromTheSettings)
{
    // The defaults are only read here: nothing connects to them.
    QTemporaryDir dir;
    // A file in a fresh temporary directory holds no keys, so the defaults are read.
    rudivi::TMyIniFile empty(dir.filePath(QStringLiteral("Mixer.cfg")));
    link->ReadSettings(empty);
    EXPECT_EQ(link->DCN1, QStringLiteral("192.168.0.101"));
    EXPECT_EQ(link->DCN2, QStringLiteral("192.168.0.102"));
    // Key "DCN" in [Main] feeds DCN1, and "DCN2" feeds DCN2.
    empty.WriteString(QStringLiteral("Main"), QStringLiteral("DCN"), QStringLiteral("127.0.0.2"));
    empty.WriteString(QStringLiteral("Main"), QStringLiteral("DCN2"), QStringLiteral("10.77.0.2"));
    link->ReadSettings(empty);
    EXPECT_EQ(link->DCN1, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(link->DCN2, QStringLiteral("10.77.0.2"));
}

TEST_F(DcnLinkTest, TranslatorComesFromExactlyOneArgument)
{
    // The match ignores case, needs exactly one argument and takes the whole word only.
    EXPECT_TRUE(TranslatorFromArguments({QStringLiteral("TRANSLATOR")}));
    EXPECT_TRUE(TranslatorFromArguments({QStringLiteral("translator")}));
    EXPECT_FALSE(TranslatorFromArguments({QStringLiteral("translator"), QStringLiteral("x")}));
    EXPECT_FALSE(TranslatorFromArguments({}));
    EXPECT_FALSE(TranslatorFromArguments({QStringLiteral("TRANSLATORS")}));
}

// "Нет" while the unit floods the link: the flood goes on until the close
// has returned, so a close that waited for the flood to end would never
// return.
TEST_F(DcnLinkTest, NoneDuringAFloodOfEventsReturnsWhileTheFloodGoesOn)
{
    auto sim = MakeSim();
    Connect(*sim);
    AgeLastConnect();
    sim->Flood(rudivi::testing::UnitMessage(3, 14, TBytes{5, 0}));
    ASSERT_TRUE(Pump([&] { return seen.size() > 100; }));
    link->SpeedButton7Click(kTagNone);
    // Checked right after the click, while the flood still runs.
    EXPECT_FALSE(link->UnitConnected());
    // Flood(std::nullopt) ends the flood before teardown.
    sim->Flood(std::nullopt);
    PumpFor(100ms);
}
