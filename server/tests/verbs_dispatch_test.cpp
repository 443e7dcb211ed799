// The verbs of the workstations: one table of cases, each a verb with its
// values from a login in a given state, and what follows in order: the reply,
// the typed pushes per login and the forward to the clone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "runtime/vocabulary.h"
#include "server/meeting/console_control.h"
#include "server/meeting/meeting_model.h"
#include "server/store/message_out.h"
#include "server/tests/meeting_doubles.h"
#include "server/meeting/verbs_dispatch.h"
#include "runtime/myfuncs.h"
#include "server/meeting/verbs_lists.h"
#include "server/meeting/verbs_pushes.h"
#include "server/meeting/verbs_services.h"
#include "server/tests/verbs_fakes.h"

namespace rudivi::server {
namespace {

using link::TArrayOfVariant;
using link::TVariant;
namespace VarType = link::VarType;
using testing::FakeLink;
using testing::FakeSettings;
using testing::FakeStores;

// "Kind value" of each value, as the case table writes them.
QString Show(const TArrayOfVariant& values)
{
    // Each value is turned into its kind and its value, and the results are joined inside
    // brackets, e.g. "[Integer 3, Boolean True]". An empty list gives "[]".
    QStringList shown;
    for (const TVariant& v : values) {
        switch (v.Type()) {
        case VarType::Null: shown << QStringLiteral("Null"); break;
        // Integer, Byte and Cardinal all print through AsInt64, so a Cardinal such as 4294967295
        // prints as an unsigned number and never as negative.
        case VarType::Integer: shown << QStringLiteral("Integer %1").arg(v.AsInt64()); break;
        case VarType::Byte: shown << QStringLiteral("Byte %1").arg(v.AsInt64()); break;
        case VarType::Cardinal: shown << QStringLiteral("Cardinal %1").arg(v.AsInt64()); break;
        // The case table expects AsText to give "True" or "False" for a Boolean.
        case VarType::Boolean: shown << QStringLiteral("Boolean ") + v.AsText(); break;
        case VarType::UString: shown << QStringLiteral("Text '%1'").arg(v.AsText()); break;
        // Bytes print as lowercase hex; empty bytes leave "Bytes " with nothing after it, as in
        // "Bytes ]".
        case VarType::Bytes: shown << QStringLiteral("Bytes ") + QString::fromLatin1(v.AsBytes().toHex()); break;
        // Any other kind prints as "Type" followed by its number, so an unexpected kind fails the
        // comparison visibly rather than silently.
        default: shown << QStringLiteral("Type%1").arg(v.Type()); break;
        }
    }
    return QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Every reply and every queued message, in the order they came.
struct Trail : TMessageOut {
    QStringList Events;
    // Records each push as "login verb [values]" and always reports success, so these tests never
    // see a push that fails.
    bool OutMessage(const QString& login, const QString& msg, const TArrayOfVariant& params) override
    {
        Events << login + u' ' + msg + u' ' + Show(params);
        return true;
    }
};

// One fresh meeting for each verb test. The dispatcher is declared last because it takes every
// other member, and members are built in declaration order.
struct Verbs {
    std::unique_ptr<link::TPanelsBlock> block = std::make_unique<link::TPanelsBlock>();
    ConsoleControl consoles {block.get(), std::chrono::milliseconds(20)};
    MeetingModel model;
    Trail trail;
    testing::RecordedCalls calls;
    FakeSettings settings;
    FakeStores stores;
    FakeLink linkCalls;
    // The single RecordedCalls fills three of the dispatcher's roles, so log lines, events and
    // panels all land in one place the checks can read.
    VerbDispatcher dispatcher {{model, consoles, trail, calls, calls, calls, settings, stores, linkCalls}};

    Verbs()
    {
        // Four seats, indices 0 to 3, so seat 4 lies outside the table. Every seat starts as
        // vtRegistered so that a vote start resetting them to vtNone can be seen.
        testing::SetUpHall(model, *block, 4);
        model.With([](MeetingState& s) {
            for (MeetingSeat& seat : s.Seats)
                seat.Vote = vtRegistered;
        });
    }

    // The address is fixed, and it shows up as the second value of the detailed log line. The
    // reply callback writes into the same trail as the pushes, so replies, pushes and forwards are
    // kept in the order they happen.
    void Send(const QString& login, const QString& verb, const TArrayOfVariant& params)
    {
        const QString ip = QStringLiteral("10.77.0.2");
        dispatcher.ReceiveData({login, ip, verb, params}, [&](const QString& answer, const TArrayOfVariant& values) {
            trail.Events << QStringLiteral("reply ") + answer + u' ' + Show(values);
        });
    }
    // Returns a copy taken inside model.With, so the checks read a snapshot rather than live
    // state.
    MeetingState State()
    {
        return model.With([](MeetingState& s) { return s; });
    }
    // Starts an unpaused mode whose countdown equals its seconds; the default of 30 is what
    // run_zero_seconds_while_a_vote_runs expects to stay in place.
    void Mode(int type, std::uint32_t seconds = 30)
    {
        model.With([&](MeetingState& s) { s.Mode = {type, seconds, false, false, seconds}; });
    }
};

// Short builders keep the table rows readable. T decodes UTF-8, so Cyrillic literals arrive as
// text.
TVariant I(std::int32_t v) { return TVariant::Integer(v); }
TVariant B(bool v) { return TVariant::Boolean(v); }
TVariant T(const char* v) { return TVariant::Text(QString::fromUtf8(v)); }
TVariant Y(const QByteArray& v) { return TVariant::Bytes(v); }

// given runs before the verb and then runs after it; either may be left empty. An empty expected
// list means nothing at all happened, not even a reply.
struct VerbCase {
    const char* name;
    const char* login;
    const char* verb;
    TArrayOfVariant params;
    std::function<void(Verbs&)> given;
    QStringList expected; // the reply, pushes and forward, in order
    std::function<void(Verbs&)> then;
};

// Makes gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const VerbCase& c, std::ostream* os)
{
    *os << c.name;
}

// Twelve bytes, four for each card, which the expectations show as 24 hex digits.
const QByteArray kThreeCards = PackInts({500, 600, 700});

// Each row holds a name, a login, a verb, its values, an optional set-up, the expected trail and
// optional extra checks. A verb nobody knows, or the lowercase "run", gets no reply at all. A
// refused request gets only "reply NO []", with nothing pushed or forwarded.
const VerbCase kCases[] = {
    {"unknown_verb_gets_no_reply", "Operator", "FOO", {I(1)}, {}, {}, {}},
    {"ping_is_the_links", "Operator", "PING", {}, {}, {},
     [](Verbs& v) { EXPECT_TRUE(v.calls.Log.empty()); }},
    {"run_while_a_vote_runs", "Operator", "RUN", {I(2), I(60), B(false)}, [](Verbs& v) { v.Mode(3); },
     {"reply NO []"},
     [](Verbs& v) {
         // A second RUN while a vote runs is refused: the running mode stays, one warning is
         // logged and the link is not restarted.
         EXPECT_EQ(v.State().Mode.ModeType, 3);
         EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Warning).contains("Попытка повторного запуска режима"));
         EXPECT_EQ(v.linkCalls.restarts, 0);
     }},
    {"run_vote_with_vote_time_45", "Operator", "RUN", {I(3), I(30), B(true)},
     [](Verbs& v) { v.settings.voteTime = 45; },
     {"reply OK [Integer 45]", "Boardex RUN [Integer 3, Cardinal 45, Boolean True]",
      "Clone RUN [Integer 3, Integer 30, Boolean True]"},
     [](Verbs& v) {
         // The vote time of 45 replaces the requested 30 in the mode, the countdown, the reply and
         // the board push, while the clone still gets the 30 as sent. Every seat resets to vtNone,
         // the consoles go to vote mode and the link restarts once.
         const MeetingState s = v.State();
         EXPECT_EQ(s.Mode.Seconds, 45u);
         EXPECT_EQ(s.Mode.CountdownSteps, 45u);
         EXPECT_TRUE(s.Mode.Secret);
         for (const MeetingSeat& seat : s.Seats)
             EXPECT_EQ(seat.Vote, vtNone);
         EXPECT_EQ(v.block->Header.Command, link::cmdVoteMode);
         EXPECT_EQ(v.linkCalls.restarts, 1);
         EXPECT_EQ(v.calls.LastPanel(2), QStringLiteral("45"));
         // The start line uses the secret marker followed by the kind's Russian name from
         // ModeKinds() at index 3.
         EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Event)
                         .contains(QStringLiteral("Запуск режима ТАЙНОЕ ") + ModeKinds()[3].sRussian));
     }},
    {"run_vote_with_operators_time", "Operator", "RUN", {I(3), I(30), B(false)}, {},
     {"reply OK [Integer 0]", "Boardex RUN [Integer 3, Cardinal 30, Boolean False]",
      "Clone RUN [Integer 3, Integer 30, Boolean False]"},
     [](Verbs& v) { EXPECT_TRUE(v.linkCalls.pauses.empty()); }},
    {"run_with_reread_pauses_before_vote_mode", "Operator", "RUN", {I(2), I(30), B(false)},
     [](Verbs& v) { v.settings.reread = true; },
     {"reply OK [Integer 0]", "Boardex RUN [Integer 2, Cardinal 30, Boolean False]",
      "Clone RUN [Integer 2, Integer 30, Boolean False]"},
     [](Verbs& v) {
         // With reread on, a single pause of 500 is recorded, and the consoles still end up in
         // vote mode.
         EXPECT_EQ(v.linkCalls.pauses, (std::vector<int> {500}));
         EXPECT_EQ(v.block->Header.Command, link::cmdVoteMode);
     }},
    {"run_speech_ignores_the_vote_time", "Operator", "RUN", {I(1), I(60), B(false)},
     [](Verbs& v) { v.settings.voteTime = 45; },
     {"reply OK [Integer 45]", "Mixer SETTRIBUNE [Null]", "Boardex RUN [Integer 1, Cardinal 60, Boolean False]",
      "Clone RUN [Integer 1, Integer 60, Boolean False]"},
     [](Verbs& v) {
         // This mode keeps its own 60 seconds even though the reply carries the vote time of 45.
         // It records one event reading "60 сек", sends no console command and pushes SETTRIBUNE
         // to the Mixer.
         EXPECT_EQ(v.State().Mode.Seconds, 60u);
         ASSERT_EQ(v.calls.Events.size(), 1u);
         EXPECT_EQ(v.calls.Events[0].second, QStringLiteral("60 сек"));
         EXPECT_EQ(v.block->Header.Command, link::cmdNone);
     }},
    {"run_replaces_speech_time", "Operator", "RUN", {I(8), I(20), B(false)}, [](Verbs& v) { v.Mode(1, 100); },
     {"reply OK [Integer 0]", "Boardex RUN [Integer 8, Cardinal 20, Boolean False]",
      "Clone RUN [Integer 8, Integer 20, Boolean False]"},
     {}},
    {"run_vote_with_the_consoles_header_held_refused", "Operator", "RUN", {I(3), I(30), B(false)},
     [](Verbs& v) { v.block->Header.Lock = 0; }, {"reply NO []"},
     [](Verbs& v) {
         // A held header, Lock 0, refuses a vote: there is no mode, no command and no restart, and
         // one error line is logged. run_speech_needs_no_consoles shows the same header does not
         // stop type 1.
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         EXPECT_EQ(v.block->Header.Command, link::cmdNone);
         EXPECT_EQ(v.linkCalls.restarts, 0);
         EXPECT_EQ(v.calls.LastPanel(2), QStringLiteral("<none>"));
         EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Error)
                         .contains(QStringLiteral("Пульты не переведены в режим голосования. Режим не запущен")));
     }},
    {"run_speech_needs_no_consoles", "Operator", "RUN", {I(1), I(30), B(false)},
     [](Verbs& v) { v.block->Header.Lock = 0; },
     {"reply OK [Integer 0]", "Mixer SETTRIBUNE [Null]", "Boardex RUN [Integer 1, Cardinal 30, Boolean False]",
      "Clone RUN [Integer 1, Integer 30, Boolean False]"},
     {}},
    {"run_type_outside_32_bits_logged_as_received", "Operator", "RUN",
     {TVariant::Int64(4294967298), I(30), B(false)}, {}, {"reply NO []"},
     [](Verbs& v) {
         // 4294967298 is 2^32 + 2. Cut to 32 bits it would be 2, a type RUN accepts elsewhere, so
         // this checks that the full value is refused and logged as the text of the number
         // received.
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         const auto line = std::find_if(v.calls.Log.begin(), v.calls.Log.end(), [](const testing::LoggedLine& l) {
             return l.Text == QStringLiteral("Неизвестный режим %s");
         });
         ASSERT_NE(line, v.calls.Log.end());
         ASSERT_EQ(line->Params.size(), 1u);
         EXPECT_EQ(std::get<QString>(line->Params[0]), QStringLiteral("4294967298"));
     }},
    // A countdown of no second, a negative one and one past a day: refused
    // and logged, nothing started; the vote time setting counts instead.
    {"run_zero_seconds_refused", "Operator", "RUN", {I(3), I(0), B(false)}, {}, {"reply NO []"},
     [](Verbs& v) {
         // 0 lies outside 1 to 86400. The log line carries the received value as text and the two
         // bounds. With a vote time set, run_zero_seconds_with_the_vote_time accepts the same 0,
         // and the clone still gets 0.
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         EXPECT_EQ(v.block->Header.Command, link::cmdNone);
         EXPECT_EQ(v.linkCalls.restarts, 0);
         ASSERT_FALSE(v.calls.Log.empty());
         EXPECT_EQ(v.calls.Log.back().Text, QStringLiteral("Режим не запущен: время %s сек вне границ от %d до %d"));
         EXPECT_EQ(v.calls.Log.back().Params, (MeetingLogParams{QStringLiteral("0"), 1, 86400}));
     }},
    {"run_speech_of_minus_one_second_refused", "Operator", "RUN", {I(1), I(-1), B(false)}, {}, {"reply NO []"},
     [](Verbs& v) {
         // A negative count is logged as the text "-1", the way it was received.
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         EXPECT_EQ(v.calls.Log.back().Params.front(), (MeetingLogParams::value_type{QStringLiteral("-1")}));
     }},
    {"run_cardinal_max_seconds_refused", "Operator", "RUN", {I(2), TVariant::Cardinal(4294967295u), B(false)}, {},
     {"reply NO []"},
     [](Verbs& v) {
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         // The largest Cardinal is logged in full as unsigned text, not turned into a negative
         // number.
         EXPECT_EQ(v.calls.Log.back().Params.front(), (MeetingLogParams::value_type{QStringLiteral("4294967295")}));
     }},
    {"run_past_a_day_refused", "Operator", "RUN", {I(3), I(86401), B(false)}, {}, {"reply NO []"}, {}},
    {"run_of_a_day_accepted", "Operator", "RUN", {I(3), I(86400), B(false)}, {},
     {"reply OK [Integer 0]", "Boardex RUN [Integer 3, Cardinal 86400, Boolean False]",
      "Clone RUN [Integer 3, Integer 86400, Boolean False]"},
     {}},
    {"run_zero_seconds_with_the_vote_time", "Operator", "RUN", {I(3), I(0), B(false)},
     [](Verbs& v) { v.settings.voteTime = 45; },
     {"reply OK [Integer 45]", "Boardex RUN [Integer 3, Cardinal 45, Boolean False]",
      "Clone RUN [Integer 3, Integer 0, Boolean False]"},
     {}},
    {"run_zero_seconds_while_a_vote_runs", "Operator", "RUN", {I(3), I(0), B(false)}, [](Verbs& v) { v.Mode(3); },
     {"reply NO []"}, [](Verbs& v) { EXPECT_EQ(v.State().Mode.Seconds, 30u); }},
    {"run_type_12_refused", "Operator", "RUN", {I(12), I(30), B(false)}, {}, {"reply NO []"},
     [](Verbs& v) { EXPECT_EQ(v.State().Mode.ModeType, 0); }},
    {"run_type_0_refused", "Operator", "RUN", {I(0), I(30), B(false)}, {}, {"reply NO []"}, {}},
    {"run_from_the_chairman_refused", "Chairman", "RUN", {I(3), I(30), B(false)}, {}, {"reply NO []"},
     [](Verbs& v) {
         // The Chairman login may not start modes: the mode stays at 0 and exactly one warning is
         // logged.
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         EXPECT_EQ(v.calls.LogTexts(MeetingLogLevel::Warning).size(), 1);
     }},
    {"run_without_login_refused", "", "RUN", {I(3), I(30), B(false)}, {}, {"reply NO []"}, {}},
    {"run_short_refused", "Operator", "RUN", {I(3), I(30)}, {}, {"reply NO []"}, {}},
    {"run_wrong_kind_refused", "Operator", "RUN", {T("3"), I(30), B(false)}, {}, {"reply NO []"}, {}},
    {"pause_while_idle_refused", "Operator", "PAUSE", {B(true)}, {}, {"reply NO []"}, {}},
    {"pause_speech_time", "Operator", "PAUSE", {B(true)}, [](Verbs& v) { v.Mode(1); },
     {"reply OK []", "Clone PAUSE [Boolean True]", "Boardex PAUSE [Boolean True]"},
     [](Verbs& v) { EXPECT_TRUE(v.State().Mode.Paused); }},
    {"stop_while_idle", "Operator", "STOP", {}, {}, {"reply OK []", "Clone STOP []", "Boardex STOP [Null]"},
     [](Verbs& v) { EXPECT_EQ(v.block->Header.Command, link::cmdNone); }},
    {"stop_a_vote", "Operator", "STOP", {}, [](Verbs& v) { v.Mode(5); },
     {"reply OK []", "Clone STOP []", "Boardex STOP [Null]"},
     [](Verbs& v) {
         // STOP ends the running mode and puts the consoles back in work mode. stop_while_idle
         // shows that STOP with nothing running still replies OK but sends no console command.
         EXPECT_EQ(v.State().Mode.ModeType, 0);
         EXPECT_EQ(v.block->Header.Command, link::cmdWorkMode);
     }},
    {"chapter_shown", "Operator", "CHAPTER", {T(" Пункт 1\r\n"), T("Item 1")}, {},
     {"reply OK []", "Clone CHAPTER [Text ' Пункт 1\r\n', Text 'Item 1']",
      "Boardex CHAPTER [Integer 30, Text 'Пункт 1', Text 'Item 1']", "Call CHAPTER [Text 'Пункт 1']"},
     [](Verbs& v) {
         // The item is stored and pushed without its leading space and trailing line break, while
         // the clone gets the raw text. One event (0, text) is recorded.
         EXPECT_EQ(v.State().ItemRussian, QStringLiteral("Пункт 1"));
         ASSERT_EQ(v.calls.Events.size(), 1u);
         EXPECT_EQ(v.calls.Events[0], (std::pair<std::uint16_t, QString>(0, QStringLiteral("Пункт 1"))));
     }},
    {"chapter_technical_item", "Operator", "CHAPTER", {T("@Перерыв"), T("Break")}, {},
     {"reply OK []", "Clone CHAPTER [Text '@Перерыв', Text 'Break']", "Boardex CLEAR [Null]", "Call CLEAR [Null]"},
     [](Verbs& v) { EXPECT_EQ(v.calls.Events.size(), 1u); }},
    {"chapter_without_velmor", "Operator", "CHAPTER", {T("Пункт"), T("")}, {},
     {"reply OK []", "Clone CHAPTER [Text 'Пункт', Text '']", "Boardex CLEAR [Null]", "Call CLEAR [Null]"}, {}},
    {"chapter_empty_russian", "Operator", "CHAPTER", {T(""), T("Item")}, {},
     {"reply OK []", "Clone CHAPTER [Text '', Text 'Item']", "Boardex CHAPTER [Integer 30, Text '', Text 'Item']",
      "Call CHAPTER [Text '']"},
     {}},
    {"chapter_unlogged", "Operator", "CHAPTER", {T("a"), T("b"), B(false)},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.SpeakerRussian = QStringLiteral("x"); }); },
     {"reply OK []", "Clone CHAPTER [Text 'a', Text 'b', Boolean False]",
      "Boardex CHAPTER [Integer 30, Text 'a', Text 'b']", "Call CHAPTER [Text 'a']"},
     [](Verbs& v) {
         // A third value of false records no event and clears the speaker's name.
         EXPECT_TRUE(v.calls.Events.empty());
         EXPECT_TRUE(v.State().SpeakerRussian.isEmpty());
     }},
    {"chapter_line_breaks", "Operator", "CHAPTER", {T("а¤б"), T("c¤d"), B(false)}, {},
     {"reply OK []", "Clone CHAPTER [Text 'а¤б', Text 'c¤d', Boolean False]",
      "Boardex CHAPTER [Integer 30, Text 'а\nб', Text 'c\nd']", "Call CHAPTER [Text 'а\nб']"},
     {}},
    {"chapter_third_value_of_wrong_kind", "Operator", "CHAPTER", {T("a"), T("b"), I(0)}, {}, {"reply NO []"}, {}},
    {"clear", "Operator", "CLEAR", {},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.ItemRussian = s.SpeakerVelmor = QStringLiteral("x"); }); },
     {"reply OK []", "Clone CLEAR []", "Boardex CLEAR [Null]"},
     [](Verbs& v) {
         // CLEAR empties both the item and the Velmor speaker text.
         EXPECT_TRUE(v.State().ItemRussian.isEmpty());
         EXPECT_TRUE(v.State().SpeakerVelmor.isEmpty());
     }},
    {"speaker", "Operator", "SPEAKER", {T(" Иванов\r\n"), T("Ivanov ")}, {},
     {"reply OK []", "Clone SPEAKER [Text ' Иванов\r\n', Text 'Ivanov ']",
      "Boardex SPEAKER [Text 'Иванов', Text 'Ivanov']"},
     [](Verbs& v) { EXPECT_EQ(v.State().SpeakerRussian, QStringLiteral("Иванов")); }},
    {"entrance_without_chair_send", "Member", "ENTRANCE", {Y(kThreeCards)},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.ChairSend = false; }); },
     {"reply OK []", "Clone ENTRANCE [Bytes f401000058020000bc020000]",
      "Mixer ENTRANCE [Bytes f401000058020000bc020000]"},
     [](Verbs& v) {
         // Three packed cards count as three entrants and go on the entrance panel. With ChairSend
         // left on, as entrance_with_chair_send shows, the Chairman also gets the count.
         EXPECT_EQ(v.State().EntranceCount(), 3);
         EXPECT_EQ(v.calls.LastPanel(kPanelEntrance), QStringLiteral("Зарегистрировано 3 деп."));
     }},
    {"entrance_with_chair_send", "Member", "ENTRANCE", {Y(kThreeCards)}, {},
     {"reply OK []", "Clone ENTRANCE [Bytes f401000058020000bc020000]", "Chairman ENTRANCE [Integer 3]",
      "Mixer ENTRANCE [Bytes f401000058020000bc020000]"},
     {}},
    {"entrance_not_a_packed_list", "Member", "ENTRANCE", {Y("12345")}, {}, {"reply NO []"},
     [](Verbs& v) { EXPECT_EQ(v.State().EntranceCount(), 0); }},
    {"entrance_longer_than_any_hall", "Member", "ENTRANCE",
     {TVariant::Bytes(QByteArray(4 * (VerbDispatcher::kMaxEntranceCards + 1), '\x01'))}, {}, {"reply NO []"},
     [](Verbs& v) { EXPECT_EQ(v.State().EntranceCount(), 0); }},
    {"chair_send_off", "Member", "CHAIRSEND", {B(false)}, {}, {"reply OK []", "Chairman ENTRANCE [Byte 0]"},
     [](Verbs& v) { EXPECT_FALSE(v.State().ChairSend); }},
    {"chair_send_on", "Member", "CHAIRSEND", {B(true)},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.Entrance = kThreeCards; }); },
     {"reply OK []", "Chairman ENTRANCE [Integer 3]"}, {}},
    {"alien_card", "Member", "ALIENCARD", {I(4242)}, {}, {"reply OK []"},
     [](Verbs& v) {
         // An unknown card still gets OK; the warning carries the card number as its value.
         EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Warning).contains("Прочитана неизвестная карта %d"));
     }},
    {"mic_state_sent_by_nobody", "Mixer", "MICSTATE", {I(5), I(1)}, {}, {"reply NO []"}, {}},
    {"mic_states_sent_by_nobody", "Chairman", "MICSTATES", {I(5), I(1), I(7), I(2)}, {}, {"reply NO []"}, {}},
    {"send_list_call_from_mixer", "Mixer", "SENDLIST", {T("call"), T("x\r\n"), Y(PackInts({1}))}, {},
     {"reply OK []"}, {}},
    {"send_list_on", "Mixer", "SENDLIST", {T("on"), T("x\r\n"), Y(PackInts({1}))}, {},
     {"reply OK []", "Chairman SENDLIST [Text 'on', Text 'x\r\n', Bytes 01000000]",
      "Hall SENDLIST [Text 'on', Text 'x\r\n', Bytes 01000000]"},
     {}},
    {"send_list_request_printed", "Mixer", "SENDLIST", {T("request2"), T(""), Y("")},
     [](Verbs& v) { v.settings.printRequest = true; },
     {"reply OK []", "Chairman SENDLIST [Text 'request2', Text '', Bytes ]",
      "Call SENDLIST [Text 'request2', Text '', Bytes ]"},
     {}},
    {"stop_send", "Mixer", "STOPSEND", {B(true)}, {}, {"reply OK []", "Clone STOPSEND [Boolean True]"},
     [](Verbs& v) { EXPECT_TRUE(v.State().StopSend); }},
    {"get_place_lower_seat", "Call", "GETPLACE", {I(500)},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.Seats[3].Card = s.Seats[1].Card = 500; }); },
     {"reply OK [Integer 1]"}, {}},
    {"get_place_no_seat", "Call", "GETPLACE", {I(500)}, {}, {"reply NO []"}, {}},
    {"get_place_of_no_card", "Call", "GETPLACE", {I(-1)}, {}, {"reply NO []"}, {}},
    {"get_cards_none", "Mixer", "GETCARDS", {}, {}, {"reply OK [Text '', Bytes ]"}, {}},
    {"get_cards", "Mixer", "GETCARDS", {},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.Seats[2].Card = 600; }); },
     {"reply OK [Text '000000600\r\n', Bytes 02000000]"}, {}},
    {"get_entrance_num", "Chairman", "GETENTRANCENUM", {},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.Entrance = kThreeCards; }); },
     {"reply OK [Integer 3]"}, {}},
    {"exec_call", "Call", "EXECCALL", {I(1)}, {}, {"reply OK []"},
     [](Verbs& v) {
         // Calling seat 1 sets panel 1's command to cmdRed1 and logs the call with "место" and the
         // seat.
         EXPECT_EQ(v.block->Panels[1].Command, link::cmdRed1);
         ASSERT_FALSE(v.calls.Log.empty());
         EXPECT_EQ(v.calls.Log.back().Text, QStringLiteral("Вызов курьера"));
         EXPECT_EQ(v.calls.Log.back().Params, (MeetingLogParams {QStringLiteral("место"), 1}));
     }},
    {"exec_call_without_consoles_refused", "Call", "EXECCALL", {I(1)}, [](Verbs& v) { v.consoles.SetBlock(nullptr); },
     {"reply NO []"},
     [](Verbs& v) {
         // With no console block the call is refused, panel 1 keeps cmdNone, and a warning names
         // the seat.
         EXPECT_EQ(v.block->Panels[1].Command, link::cmdNone);
         EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Warning)
                         .contains(QStringLiteral("Нет пультов: вызов курьера на место %d не передан")));
     }},
    {"exec_call_seat_outside_the_table", "Call", "EXECCALL", {I(200)}, {}, {"reply NO []"}, {}},
    {"exec_call_negative_seat", "Call", "EXECCALL", {I(-1)}, {}, {"reply NO []"}, {}},
    {"load_text_empty", "Operator", "LOADTEXT", {T("a.txt")},
     [](Verbs& v) { v.stores.files[QStringLiteral("a.txt")] = QByteArray(); }, {"reply NO []"}, {}},
    {"load_text", "Agenda", "LOADTEXT", {T("a.txt")},
     [](Verbs& v) { v.stores.files[QStringLiteral("a.txt")] = WideToBytes(QStringLiteral("Да")); },
     {"reply OK [Text 'Да']"}, {}},
    {"save_text", "Mixer", "SAVETEXT", {T("b.txt"), T("Ю")}, {},
     {"reply OK []", "Clone SAVETEXT [Text 'b.txt', Text 'Ю']"},
     [](Verbs& v) { EXPECT_EQ(v.stores.files[QStringLiteral("b.txt")], QByteArray("\x2E\x04", 2)); }},
    {"file_list_three_values", "Mixer", "FILELIST", {T("*.sch"), T("name"), T("x")}, {},
     {"reply OK [Text 'a.txt\r\n']"},
     [](Verbs& v) { EXPECT_EQ(v.stores.listed, (QStringList {"*.sch|"})); }},
    {"file_list_with_order", "Mixer", "FILELIST", {T("*.sch"), T("name")}, {}, {"reply OK [Text 'a.txt\r\n']"},
     [](Verbs& v) { EXPECT_EQ(v.stores.listed, (QStringList {"*.sch|name"})); }},
    {"load_file_sent_by_nobody", "Mixer", "LOADFILE", {T("a")}, {}, {"reply NO []"}, {}},
    {"session", "Hall", "SESSION", {}, {},
     {"reply OK [Integer 4, Boolean False, Boolean True, Boolean True]"}, {}},
    {"get_num_protocol_sent_by_nobody", "Operator", "GETNUMPROTOCOL", {}, {}, {"reply NO []"}, {}},
    {"agenda", "Agenda", "AGENDA", {T("m"), T("a"), T("i"), T("s")}, {},
     {"reply OK []", "Clone AGENDA [Text 'm', Text 'a', Text 'i', Text 's']", "Operator AGENDA [Null]"},
     [](Verbs& v) {
         // The fourth value is what gets stored as agenda.spch, in WideToBytes form. A notice is
         // logged and the Operator gets a push.
         EXPECT_EQ(v.stores.files[QStringLiteral("agenda.spch")], WideToBytes(QStringLiteral("s")));
         EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Notice).contains("Обновлена повестка дня"));
     }},
    {"agenda_aux", "Agenda", "AGENDAUX", {T("a")}, {},
     {"reply OK []", "Clone AGENDAUX [Text 'a']", "Operator AGENDAUX [Null]"}, {}},
    {"load_photo", "Member", "LOADPHOTO", {I(500)}, {}, {"reply OK [Bytes 4a5047]"}, {}},
    {"load_photo_unknown_card", "Call", "LOADPHOTO", {I(501)}, {}, {"reply NO []"}, {}},
    {"load_big_photo", "Member", "LOADBIGPHOTO", {I(500)}, {}, {"reply OK [Bytes 424947]"}, {}},
    {"load_photo_place_empty_seat", "Hall", "LOADPHOTOPLACE", {I(0)}, {}, {"reply NO []"}, {}},
    {"load_photo_place_outside_the_table", "Hall", "LOADPHOTOPLACE", {I(999)}, {}, {"reply NO []"}, {}},
    {"load_photo_place", "Hall", "LOADPHOTOPLACE", {I(2)},
     [](Verbs& v) { v.model.With([](MeetingState& s) { s.Seats[2].Card = 500; }); },
     {"reply OK [Bytes 4a5047]"}, {}},
    {"message", "Mixer", "MESSAGE", {T("")}, {}, {"reply OK []", "Chairman MESSAGE [Text '']"}, {}},
    {"load_plan", "Chairman", "LOADPLAN", {}, {}, {"reply OK [Bytes 504943, Text '[Места]\r\n']"}, {}},
    {"save_plan_sent_by_nobody", "Mixer", "SAVEPLAN", {T("x")}, {}, {"reply NO []"}, {}},
    {"save_place", "Mixer", "SAVEPLACE", {I(3), I(17), T("10.77.0.150"), T("Место")}, {},
     {"reply OK []", "Clone SAVEPLACE [Integer 3, Integer 17, Text '10.77.0.150', Text 'Место']"},
     [](Verbs& v) {
         // Seat 3 gets the new address and microphone 17, and one place line is stored.
         // save_place_outside_the_table shows seat 4 is refused because only seats 0 to 3 exist.
         EXPECT_EQ(v.State().Seats[3].IP, QStringLiteral("10.77.0.150"));
         EXPECT_EQ(v.State().Seats[3].Mic, 17);
         EXPECT_EQ(v.stores.places, (QStringList {"3 17 10.77.0.150 Место"}));
     }},
    {"save_place_outside_the_table", "Mixer", "SAVEPLACE", {I(4), I(17), T("a"), T("b")}, {}, {"reply NO []"},
     [](Verbs& v) { EXPECT_TRUE(v.stores.places.isEmpty()); }},
    {"deputates", "Call", "DEPUTATES", {}, {},
     {"reply OK [Text '000000500\r\n000000600\r\n', Text 'Иванов Иван Иванович\r\nПетров Пётр Петрович\r\n']"},
     {}},
    {"tablets_none", "Member", "TABLETS", {}, {}, {"reply NO []"}, {}},
    {"test_flag", "Operator", "TEST", {B(false)}, {}, {"reply OK []", "Clone TEST [Boolean False]"},
     [](Verbs& v) { EXPECT_FALSE(v.settings.test); }},
    {"set_schema", "Mixer", "SETSCHEMA", {T("Сессия")}, {}, {"reply OK []", "Mixer SETSCHEMA [Text 'Сессия']"}, {}},
    {"clear_schema", "Mixer", "CLEARSCHEMA", {}, {}, {"reply OK []", "Mixer CLEARSCHEMA [Null]"}, {}},
    {"ask_first", "Mixer", "ASKFIRST", {}, {}, {"reply OK [Boolean True]"}, {}},
    {"verbs_are_case_sensitive", "Operator", "run", {I(3), I(30), B(false)}, {}, {}, {}},
};

// Runs each row of kCases as its own test.
class VerbTable : public ::testing::TestWithParam<VerbCase> {};

TEST_P(VerbTable, RepliesPushesAndForwardsInOrder)
{
    const VerbCase& c = GetParam();
    // A fresh Verbs for each row, so no state carries over from one case to the next.
    Verbs v;
    if (c.given)
        c.given(v);
    v.Send(QString::fromUtf8(c.login), QString::fromUtf8(c.verb), c.params);
    // The whole trail is compared, so an extra, missing or reordered push fails the case.
    EXPECT_EQ(v.trail.Events, c.expected);
    if (c.then)
        c.then(v);
}

// Each row's name becomes the test's suffix, so the names must stay unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, VerbTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every verb, even the unknown FOO, produces a log line before anything else.
TEST(VerbLog, EveryVerbIsLoggedFirst)
{
    Verbs v;
    // The text is 41 characters: forty digits and an X.
    v.Send(QStringLiteral("Operator"), QStringLiteral("FOO"),
           {T("0123456789012345678901234567890123456789X"), I(2)});
    // Turns the detailed form off for the second verb.
    v.dispatcher.SetDetailedLog(false);
    v.Send(QStringLiteral("Member"), QStringLiteral("ENTRANCE"), {Y(kThreeCards)});
    ASSERT_GE(v.calls.Log.size(), 2u);
    // The detailed line carries the login, the IP, the verb, the count of values and the values'
    // text cut to 40 characters plus "...". The short line keeps only the verb, the count and an
    // empty text.
    EXPECT_EQ(v.calls.Log[0].Text, QStringLiteral("%s/%s -> \"%s (%d) %s\""));
    EXPECT_EQ(v.calls.Log[0].Params,
              (MeetingLogParams {QStringLiteral("Operator"), QStringLiteral("10.77.0.2"), QStringLiteral("FOO"), 2,
                                 QStringLiteral("0123456789012345678901234567890123456789...")}));
    EXPECT_EQ(v.calls.Log[1].Text, QStringLiteral("-> \"%s (%d) %s\""));
    EXPECT_EQ(v.calls.Log[1].Params, (MeetingLogParams {QStringLiteral("ENTRANCE"), 1, QString()}));
}

// Calls the push helpers directly, without the dispatcher, to pin down the exact kinds and order
// of values in each push.
TEST(MeetingPushKinds, ResultAndConsolePushesCarryTheirTypeCodes)
{
    Trail trail;
    MeetingPushes pushes(trail);
    pushes.SendRegist({67, 20, true});
    VoteFigures f;
    f.Total = 100;
    f.For = 51;
    f.Against = 2;
    f.Abstained = 1;
    f.NotVoted = 46;
    f.Base = 100;
    f.Passed = true;
    f.ResultKind = 15;
    // The figures go out in their field order, followed by a last Boolean False.
    pushes.SendVote(f);
    // The card texts are joined with "\r\n" after each one, and the seat numbers are packed as
    // bytes.
    pushes.SendCards({"000000500", "-1"}, {1, 2});
    // The call list goes to the Call login, tagged 'call', with "\r\n" after each line.
    pushes.SendCallList({"000001F4Иванов"}, {1});
    pushes.ClearMics();
    EXPECT_EQ(trail.Events,
              (QStringList {
                  "Boardex REGIST [Byte 100, Integer 67, Integer 67, Integer 20, Boolean True]",
                  "Boardex VOTE [Integer 100, Integer 51, Integer 2, Integer 1, Integer 46, Integer 100, Boolean "
                  "True, Integer 15, Boolean False]",
                  "Mixer SENDCARDS [Text '000000500\r\n-1\r\n', Bytes 0100000002000000]",
                  "Call SENDLIST [Text 'call', Text '000001F4Иванов\r\n', Bytes 01000000]",
                  "Mixer CLRMICS [Null]",
              }));
}

// Texts a verb stores, one past its bound: "NO", a log line naming the
// verb, and nothing stored, pushed or forwarded; at the bound: stored.
TEST(VerbBounds, ATextPastItsBoundIsRefusedAndNothingIsStored)
{
    // Values one past each bound, plus a name exactly at the bound, which must still be accepted.
    const QString longName(VerbDispatcher::kMaxNameLength + 1, u'и');
    const QString name(VerbDispatcher::kMaxNameLength, u'и');
    const QString longText(VerbDispatcher::kMaxFileLength + 1, u'ю');
    const QString longItem(VerbDispatcher::kMaxItemLength + 1, u'п');
    struct Case {
        const char* what;
        const char* login;
        const char* verb;
        TArrayOfVariant params;
        bool accepted;
    };
    const Case cases[] = {
        {"a file name", "Mixer", "SAVETEXT", {TVariant::Text(longName), T("x")}, false},
        {"a file name at the bound", "Mixer", "SAVETEXT", {TVariant::Text(name), T("x")}, true},
        {"a file's text", "Agenda", "SAVETEXT", {T("pattern.txt"), TVariant::Text(longText)}, false},
        {"a file's bytes", "Mixer", "SAVEFILE", {T("a.set"), Y(QByteArray(VerbDispatcher::kMaxFileLength + 1, 'x'))},
         false},
        {"a file's bytes at the bound", "Mixer", "SAVEFILE",
         {T("a.set"), Y(QByteArray(VerbDispatcher::kMaxFileLength, 'x'))}, true},
        {"a file name of bytes", "Mixer", "SAVEFILE", {TVariant::Text(longName), Y("x")}, false},
        {"an agenda list", "Agenda", "AGENDA", {T("m"), T("a"), T("i"), TVariant::Text(longText)}, false},
        {"the additional list", "Agenda", "AGENDAUX", {TVariant::Text(longText)}, false},
        {"a seat's address", "Mixer", "SAVEPLACE", {I(1), I(2), TVariant::Text(longName), T("Место")}, false},
        {"a seat's name", "Mixer", "SAVEPLACE", {I(1), I(2), T("10.77.0.1"), TVariant::Text(longName)}, false},
        {"a seat's name at the bound", "Mixer", "SAVEPLACE", {I(1), I(2), T("10.77.0.1"), TVariant::Text(name)},
         true},
        {"an agenda item", "Operator", "CHAPTER", {TVariant::Text(longItem), T("Item")}, false},
        {"an item's Velmor text", "Operator", "CHAPTER", {T("Пункт"), TVariant::Text(longItem)}, false},
        {"a speaker", "Operator", "SPEAKER", {TVariant::Text(longItem), T("")}, false},
    };
    // A fresh Verbs for each case, with the trace naming the value under test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Verbs v;
        // Seat 1's address is taken before the verb so that a refused SAVEPLACE can be shown to
        // leave it unchanged.
        const QString address = v.State().Seats[1].IP;
        v.Send(QString::fromUtf8(c.login), QString::fromUtf8(c.verb), c.params);
        ASSERT_FALSE(v.trail.Events.isEmpty());
        if (c.accepted) {
            EXPECT_EQ(v.trail.Events.front(), QStringLiteral("reply OK []"));
            // An accepted SAVETEXT or SAVEFILE fills files and an accepted SAVEPLACE fills places,
            // so at least one of the two must be non-empty.
            EXPECT_FALSE(v.stores.files.empty() && v.stores.places.isEmpty());
            continue;
        }
        // A refused value gets exactly one "reply NO []", with nothing pushed, forwarded or
        // stored, and no item, speaker or event left behind.
        EXPECT_EQ(v.trail.Events, QStringList{QStringLiteral("reply NO []")});
        EXPECT_TRUE(v.stores.files.empty());
        EXPECT_TRUE(v.stores.places.isEmpty());
        EXPECT_EQ(v.State().Seats[1].IP, address);
        EXPECT_TRUE(v.State().ItemRussian.isEmpty());
        EXPECT_TRUE(v.State().SpeakerRussian.isEmpty());
        EXPECT_TRUE(v.calls.Events.empty());
        EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Warning)
                        .contains(QStringLiteral("Команда %s отклонена: значение %d длиной %s больше %s")));
    }
}

// The database refuses the row: the verb answers "NO" and logs the error;
// nothing is forwarded, pushed or changed.
TEST(VerbBounds, AStoreTheDatabaseRefusesIsNeverAnsweredOk)
{
    struct Case {
        const char* login;
        const char* verb;
        TArrayOfVariant params;
    };
    const Case cases[] = {
        {"Mixer", "SAVETEXT", {T("a.set"), T("x")}},
        {"Mixer", "SAVEFILE", {T("a.set"), Y("x")}},
        {"Mixer", "DELETEFILE", {T("a.set")}},
        {"Agenda", "AGENDA", {T("m"), T("a"), T("i"), T("s")}},
        {"Agenda", "AGENDAUX", {T("a")}},
        {"Mixer", "SAVEPLACE", {I(1), I(2), T("10.77.0.1"), T("Место")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        Verbs v;
        // Every store call fails, standing in for a database that refuses the row.
        v.stores.fail = true;
        const QString address = v.State().Seats[1].IP;
        v.Send(QString::fromUtf8(c.login), QString::fromUtf8(c.verb), c.params);
        // The only entry is the "NO" reply: a failed store is neither forwarded to the clone nor
        // pushed.
        EXPECT_EQ(v.trail.Events, QStringList{QStringLiteral("reply NO []")});
        EXPECT_TRUE(v.calls.LogTexts(MeetingLogLevel::Error).contains(QStringLiteral("Команда %s: не записано в базу: %s")));
        // A refused SAVEPLACE leaves the seat's address as it was before the verb.
        EXPECT_EQ(v.State().Seats[1].IP, address);
    }
}

} // namespace
} // namespace rudivi::server
