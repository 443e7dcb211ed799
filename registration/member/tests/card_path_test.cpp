// The card path of the desk: tablets on or off x what the display shows x the
// kind of card read -> the deputy's row, the status, the countdown and what
// went to the Server.
#include "registration/member/tests/member_fixture.h"

#include "runtime/questions.h"
#include "runtime/vocabulary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rudivi::member::testing {
namespace {

// Builds one desk over a fresh fixture database. It swaps a scripted question box into the global
// questions slot, runs the desk's start-up, and optionally switches sending on. It then sets the
// link state and empties the send record, so a test sees only what its own steps send.
class TDeskRig {
public:
    explicit TDeskRig(bool tablets, bool sending = true, bool linkUp = true)
    {
        // SetQuestions takes ownership of the scripted box and hands back the one it replaces.
        // FQuestions keeps a plain pointer so the test can script answers, and the destructor puts
        // the previous box back.
        FPrevious = SetQuestions(std::unique_ptr<TQuestions>(FQuestions = new TScriptedQuestions));
        TDeskHooks hooks;
        hooks.log = [this](const QString& text) { log << text; };
        desk = std::make_unique<TMemberDesk>(fixture.Db(), fixture.Folder(), hooks);
        desk->SetLink(&link);
        desk->withTablet = tablets;
        // Declines the question FormShow asks at start, so the fixture's registrations stand. The
        // card cases rely on kPetrov still being registered with tablet 7.
        FQuestions->AnswerButton(TMsgButton::No);
        desk->FormShow();
        if (sending)
            desk->btnSendClick(true);
        // The link state is set only after sending was switched on. A rig built with linkUp false
        // therefore still had an up link in the constructor; tests that need sending to fail
        // against a down link pass sending = false.
        link.up = linkUp;
        // Drops the ENTRANCE and CHAIRSEND sent while switching on, so expected verb lists start
        // empty.
        link.sent.clear();
    }
    // The scripted box returned by SetQuestions is a temporary unique_ptr and is destroyed here.
    ~TDeskRig() { SetQuestions(std::move(FPrevious)); }

    TScriptedQuestions& Questions() { return *FQuestions; }
    // Verbs in send order, the form in which TCardCase::sent and the other tests state what went
    // out.
    QStringList Verbs() const
    {
        QStringList v;
        for (const TSent& s : link.sent)
            v << s.verb;
        return v;
    }

    // Declared before desk, so it is built first and destroyed after the desk that uses its
    // database and folder.
    TFixtureDb fixture;
    // Also outlives desk, which holds only a pointer to it through SetLink.
    TRecordingLink link;
    std::unique_ptr<TMemberDesk> desk;
    QStringList log;

private:
    // Not owning: the object belongs to the questions slot from construction until the destructor.
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
};

// One row of the card table: the setup (tablets, cards read before), the card under test, and the
// expected row, display and sends.
struct TCardCase {
    const char* name;
    bool tablets;
    std::vector<int> before; // cards read first
    int card;
    int rowCard;             // the deputy whose row is checked
    bool registered;
    // nullopt means the deputy holds no tablet afterwards; tcard below follows the same rule.
    std::optional<int> tablet;
    std::optional<int> tcard;
    const char* status;
    TColor colour;
    // Ticks left before the display returns to waiting; 0 with the waiting text means no countdown
    // runs.
    int countdown;
    // Only the verbs sent by the last read, because the test empties the record after the before
    // cards.
    QStringList sent;
    int spin = 0;            // the tablet number shown afterwards
};

// gtest prints the parameter with this on failure, so a report names the case instead of dumping
// the struct's bytes.
void PrintTo(const TCardCase& c, std::ostream* os)
{
    *os << c.name;
}

class CardPath : public ::testing::TestWithParam<TCardCase> {};

TEST_P(CardPath, RowStatusCountdownAndSends)
{
    const TCardCase& c = GetParam();
    TDeskRig rig(c.tablets);
    for (int card : c.before)
        rig.desk->CardRead(card);
    // Without this, sends from the before cards would mix into the comparison with c.sent.
    rig.link.sent.clear();
    rig.desk->CardRead(c.card);

    // The row checked can belong to a different card than the one read, for example a tablet card
    // whose owner's row is checked.
    const TDeputy row = rig.fixture.Row(c.rowCard);
    EXPECT_EQ(row.registered, c.registered);
    EXPECT_EQ(row.tablet, c.tablet);
    EXPECT_EQ(row.tcard, c.tcard);
    const TDisplay& d = rig.desk->Display();
    EXPECT_EQ(d.status, QString::fromUtf8(c.status));
    EXPECT_EQ(d.statusColor, c.colour);
    EXPECT_EQ(d.countdown, c.countdown);
    EXPECT_EQ(d.tablet, c.spin);
    EXPECT_EQ(rig.Verbs(), c.sent);
}

// In the table, ENTRANCE appears only where the read turns an unregistered deputy into a
// registered one, and ALIENCARD only for kForeign read while no unknown card is shown.
const QStringList kEntrance{QStringLiteral("ENTRANCE")};
const QStringList kNothing{};
const QStringList kAlien{QStringLiteral("ALIENCARD")};

// TabletWithinLongIsAssigned: kIvanov read with tablets on gives the yellow take-tablet status
// with 15 ticks, and kTablet3Card inside those ticks gives kIvanov tablet 3, tcard 5003 and the
// green status with 5. TabletSevenMovesToAnotherDeputy checks kPetrov, who held tablet 7 in the
// fixture: he stays registered but loses the tablet. ForeignCardTwiceSendsOnce contrasts with the
// countdown test below, where the same card is sent again once the display has gone back to
// waiting.
INSTANTIATE_TEST_SUITE_P(
    Member, CardPath,
    ::testing::Values(
        TCardCase{"TabletsOffDeputyRegisters", false, {}, kIvanov, kIvanov, true, {}, {}, kRegisteredText,
                  kLightGreen, 5, kEntrance},
        TCardCase{"TabletsOnDeputyAsksForTablet", true, {}, kIvanov, kIvanov, true, {}, {}, kTakeTabletText,
                  kLightYellow, 15, kEntrance},
        TCardCase{"TabletWithinLongIsAssigned", true, {kIvanov}, kTablet3Card, kIvanov, true, 3, kTablet3Card,
                  kRegisteredText, kLightGreen, 5, kNothing, 3},
        TCardCase{"DeputyAgainReleasesTablet", true, {kIvanov, kTablet3Card}, kIvanov, kIvanov, true, {}, {},
                  kTakeTabletText, kLightYellow, 15, kNothing},
        TCardCase{"TabletWhileWaitingOnlySetsNumber", true, {}, kTablet3Card, kIvanov, false, {}, {}, kWaitingText,
                  kLightYellow, 0, kNothing, 3},
        TCardCase{"TabletSevenMovesToAnotherDeputy", true, {kIvanov}, kTablet7Card, kPetrov, true, {}, {},
                  kRegisteredText, kLightGreen, 5, kNothing, 7},
        TCardCase{"RegisteredDeputyReleasesTabletSendsNothing", false, {}, kPetrov, kPetrov, true, {}, {},
                  kRegisteredText, kLightGreen, 5, kNothing},
        TCardCase{"ForeignCardSendsAlienCard", true, {}, kForeign, kIvanov, false, {}, {}, kUnknownCardText,
                  kLightRed, 5, kAlien},
        TCardCase{"ForeignCardTwiceSendsOnce", false, {kForeign}, kForeign, kIvanov, false, {}, {},
                  kUnknownCardText, kLightRed, 5, kNothing},
        TCardCase{"TabletAfterForeignCardRegistersNobody", true, {kForeign}, kTablet3Card, kIvanov, false, {}, {},
                  kUnknownCardText, kLightRed, 5, kNothing, 3}),
    [](const ::testing::TestParamInfo<TCardCase>& info) { return std::string(info.param.name); });

// kPetrov is registered in the fixture, so reading kSidorov makes the ENTRANCE bytes two 32-bit
// cards in RegisteredCards order. The default link answer "OK" makes the panel show the sent text.
TEST(CardPathSending, EntranceCarriesEveryRegisteredCardLittleEndian)
{
    TDeskRig rig(false);
    rig.desk->CardRead(kSidorov);
    ASSERT_EQ(rig.link.sent.size(), 1u);
    const QByteArray bytes = rig.link.sent[0].params.at(0).AsBytes();
    EXPECT_EQ(bytes, QByteArray::fromHex("ea030000eb030000")); // 1002, 1003
    EXPECT_EQ(rig.desk->Panel(kPanelSent), QString::fromUtf8(kSentText));
}

TEST(CardPathSending, SwitchingOnSendsEntranceAndChairSendTrue)
{
    // Sending is left off in the rig, so this click is the first switch-on and its sends are not
    // cleared.
    TDeskRig rig(false, false);
    rig.desk->btnSendClick(true);
    ASSERT_EQ(rig.Verbs(), (QStringList{"ENTRANCE", "CHAIRSEND"}));
    EXPECT_TRUE(rig.link.sent[1].params.at(0).AsBoolean());
    EXPECT_TRUE(rig.desk->ChairOn());
    // Switching off clears the chair flag without a further send, which the size check of 2
    // confirms.
    rig.desk->btnSendClick(false);
    EXPECT_FALSE(rig.desk->ChairOn());
    EXPECT_EQ(rig.link.sent.size(), 2u);
}

// The link is down before the click, so sending cannot switch on. Registration still happens
// locally while nothing is sent.
TEST(CardPathSending, WithoutLinkSendingStaysOffAndNothingGoes)
{
    TDeskRig rig(false, false, false);
    rig.desk->btnSendClick(true);
    EXPECT_FALSE(rig.desk->SendOn());
    rig.desk->CardRead(kIvanov);
    rig.desk->CardRead(kForeign);
    EXPECT_TRUE(rig.link.sent.empty());
    EXPECT_TRUE(rig.fixture.Row(kIvanov).registered);
    EXPECT_EQ(rig.desk->Panel(kPanelSent), QString::fromUtf8(kNotSentText));
}

TEST(CardPathSending, NotAnsweredOkShowsNotSent)
{
    TDeskRig rig(false);
    // An empty reply string instead of "OK" counts as not answered, whatever the reply values.
    rig.link.answer = [](const QString&, const link::TArrayOfVariant&, link::TArrayOfVariant*) { return QString(); };
    rig.desk->CardRead(kIvanov);
    EXPECT_EQ(rig.desk->Panel(kPanelSent), QString::fromUtf8(kNotSentText));
}

// kForeign shows the red status for 5 ticks. The fifth tick returns to waiting and clears the card
// text and the unknown flag, after which the same card is sent as ALIENCARD a second time.
TEST(CardPathCountdown, DisplayReturnsToWaitingAndForeignCardIsSentAgain)
{
    TDeskRig rig(false);
    rig.desk->CardRead(kForeign);
    for (int i = 0; i < 5; ++i)
        rig.desk->Tick(QDateTime::currentDateTime());
    EXPECT_EQ(rig.desk->Display().status, QString::fromUtf8(kWaitingText));
    EXPECT_TRUE(rig.desk->Display().cardText.isEmpty());
    EXPECT_FALSE(rig.desk->Display().unknownShown);
    rig.desk->CardRead(kForeign);
    EXPECT_EQ(rig.link.Count("ALIENCARD"), 2);
    EXPECT_EQ(rig.link.sent.back().params.at(0).AsInteger(), kForeign);
}

// The boundary of the countdown: after 4 of 5 ticks the count is 1 and the registered status still
// shows.
TEST(CardPathCountdown, FourTicksKeepTheRegisteredDisplay)
{
    TDeskRig rig(false);
    rig.desk->CardRead(kIvanov);
    for (int i = 0; i < 4; ++i)
        rig.desk->Tick(QDateTime::currentDateTime());
    EXPECT_EQ(rig.desk->Display().status, QString::fromUtf8(kRegisteredText));
    EXPECT_EQ(rig.desk->Display().countdown, 1);
}

TEST(CardPathWithdraw, OnlyForASelectedRegisteredDeputyAndKeepsTheTablet)
{
    TDeskRig rig(true);
    // Row indexes follow Deputies(), ordered by name and then card.
    rig.desk->SelectRow(0); // Ivanov, not registered
    rig.desk->N17Click();
    // Withdrawal asks nothing for an unregistered row, so the only question so far is the start-up
    // one.
    EXPECT_TRUE(rig.Questions().Asked().size() == 1); // only the new-day question
    rig.desk->SelectRow(1); // Petrov, registered with tablet 7
    EXPECT_EQ(rig.desk->Display().cardTag, kPetrov);
    rig.Questions().AnswerButton(TMsgButton::Yes);
    // A Yes answer confirms the withdrawal. kPetrov stays holding tablet 7, and ENTRANCE carries
    // empty bytes because no card is registered any more.
    rig.desk->N17Click();
    EXPECT_EQ(rig.Questions().Asked().back().message.text, QString::fromUtf8(kWithdrawText));
    const TDeputy petrov = rig.fixture.Row(kPetrov);
    EXPECT_FALSE(petrov.registered);
    EXPECT_EQ(petrov.tablet, 7);
    EXPECT_EQ(rig.Verbs(), kEntrance);
    EXPECT_EQ(rig.link.sent[0].params.at(0).AsBytes(), QByteArray());
    // 5 deputies and 3 tablets, counting the fixture's tablet 0, with nobody registered.
    EXPECT_EQ(rig.desk->Panel(kPanelCounts), QStringLiteral("Всего 5, комп. 3, зарегистрировано 0"));
}

TEST(CardPathManual, WarningsAndRegistrationWithTypedTablet)
{
    TDeskRig rig(true);
    // Without a selected row, the button only warns that a card must be read.
    rig.desk->btnRegistClick();
    EXPECT_EQ(rig.Questions().Asked().back().message.text, QString::fromUtf8(kReadCardText));
    rig.desk->SelectRow(2); // Sidorov
    rig.desk->EditDisplay().tablet = 9;
    // Tablet 9 is not in the tablet table, so the button warns and registers nothing.
    rig.desk->btnRegistClick();
    EXPECT_EQ(rig.Questions().Asked().back().message.text, QString::fromUtf8(kTabletNumberText));
    EXPECT_FALSE(rig.fixture.Row(kSidorov).registered);
    // Tablet 3 is found, and its card 5003 is stored as tcard. Unlike a card read, the display
    // goes straight back to waiting with no countdown, and the log line gives name (card) / tablet
    // number (tablet card).
    rig.desk->EditDisplay().tablet = 3;
    rig.desk->btnRegistClick();
    EXPECT_EQ(rig.fixture.Row(kSidorov).tablet, 3);
    EXPECT_EQ(rig.fixture.Row(kSidorov).tcard, kTablet3Card);
    EXPECT_EQ(rig.desk->Display().status, QString::fromUtf8(kWaitingText));
    EXPECT_EQ(rig.desk->Display().countdown, 0);
    EXPECT_TRUE(rig.log.contains(QStringLiteral("Сидоров Сидор Сидорович (1003) / комп. 3 (5003)")));
}

TEST(CardPathFailure, AFailedStatementReopensTheDeputiesAndTellsWhy)
{
    TDeskRig rig(false);
    // Through a separate connection, the trigger makes every update of deputate abort with the
    // given message, so the registration statement behind CardRead fails.
    rig.fixture.Exec("create trigger no_update before update on deputate "
                     "begin select raise(abort, 'диск полон'); end");
    rig.desk->CardRead(kIvanov);
    ASSERT_FALSE(rig.Questions().Asked().isEmpty());
    EXPECT_EQ(rig.Questions().Asked().back().message.kind, TMsgKind::Error);
    EXPECT_TRUE(rig.Questions().Asked().back().message.text.contains(QStringLiteral("диск полон")));
    // After the failure the desk reloads its list, which still has all 5 rows, and kIvanov stays
    // unregistered.
    EXPECT_EQ(rig.desk->Deputies().size(), 5u);
    EXPECT_FALSE(rig.fixture.Row(kIvanov).registered);
    // Once the trigger is gone, the same desk registers normally, so the failure left no state
    // behind.
    rig.fixture.Exec("drop trigger no_update");
    rig.desk->CardRead(kSidorov);
    EXPECT_EQ(rig.desk->Display().status, QString::fromUtf8(kRegisteredText));
    EXPECT_TRUE(rig.fixture.Row(kSidorov).registered);
}

TEST(CardPathSession, MeetingNameFromTheServersData)
{
    using link::TVariant;
    struct TCase {
        link::TArrayOfVariant values;
        const char* name;
    };
    // Values are the meeting number and three flags. Read from the cases: the first flag replaces
    // the number with the extraordinary wording, the second adds the continuation suffix, and the
    // third puts the test prefix in front.
    const TCase cases[] = {
        {{TVariant::Integer(12), TVariant::Boolean(false), TVariant::Boolean(false), TVariant::Boolean(false)},
         "12-е заседание Высшей Палаты Области Вельмор"},
        {{TVariant::Integer(12), TVariant::Boolean(true), TVariant::Boolean(true), TVariant::Boolean(false)},
         "Внеочередное заседание Высшей Палаты Области Вельмор (продолжение)"},
        {{TVariant::Integer(3), TVariant::Boolean(false), TVariant::Boolean(true), TVariant::Boolean(true)},
         "ТЕСТ 3-е заседание Высшей Палаты Области Вельмор (продолжение)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MeetingName(c.values), QString::fromUtf8(c.name));
}

} // namespace
} // namespace rudivi::member::testing

namespace rudivi::member::testing {
namespace {

// The update from the Server: the list merged, a photo per card (the big one
// first), the tablets. A photo that is no picture keeps the card's old file.
TEST(DeskUpdate, PhotosAreSavedAndABrokenOneKeepsTheOldFile)
{
    // Sending is off, so the only sends recorded are the update's requests.
    TDeskRig rig(false);
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG"); // any picture format is decoded by its first bytes
    }
    // A file already in kPetrov's photo place, used to see that a bad photo does not overwrite it.
    const QString oldFile = PhotoFile(rig.fixture.Folder(), kPetrov);
    QDir().mkpath(QFileInfo(oldFile).absolutePath());
    {
        QFile f(oldFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old photo");
    }
    // The Server's list holds only 1001 and 1002, so the merge drops the other three rows. Every
    // card is first asked for its big photo, refused here, and then for its small one.
    rig.link.answer = [&](const QString& verb, const link::TArrayOfVariant& params, link::TArrayOfVariant* reply) {
        reply->clear();
        if (verb == QLatin1String("DEPUTATES")) {
            *reply = {link::TVariant::Text(QStringLiteral("000001001\r\n000001002\r\n")),
                      link::TVariant::Text(QStringLiteral("Иванов Иван Иванович\r\nПетров Петр Петрович\r\n"))};
            return QStringLiteral("OK");
        }
        if (verb == QLatin1String("LOADBIGPHOTO"))
            return QStringLiteral("NO");
        if (verb == QLatin1String("LOADPHOTO")) {
            // kPetrov's photo bytes do not decode as a picture; kIvanov's are the PNG made above.
            const bool broken = params.at(0).AsInteger() == kPetrov;
            *reply = {link::TVariant::Bytes(broken ? QByteArray("\xFF\xD8\xFF garbage") : jpeg)};
            return QStringLiteral("OK");
        }
        // One tablet line; the update also keeps tablet 0, hence the count of 2 at the end.
        if (verb == QLatin1String("TABLETS")) {
            *reply = {link::TVariant::Text(QStringLiteral("1\r\n")), link::TVariant::Text(QStringLiteral("013912528\r\n"))};
            return QStringLiteral("OK");
        }
        // Any other verb gets an empty answer, which the desk treats as not OK.
        return QString();
    };
    // Agrees to the update question, which is asked with Cancel as its default button.
    rig.Questions().AnswerButton(TMsgButton::Yes);
    rig.desk->N14Click();
    EXPECT_EQ(rig.Questions().Asked().back().message.text, QString::fromUtf8(kUpdateText));
    EXPECT_EQ(rig.Questions().Asked().back().message.defaultButton, TMsgButton::Cancel);
    EXPECT_EQ(rig.Verbs(), (QStringList{"DEPUTATES", "LOADBIGPHOTO", "LOADPHOTO", "LOADBIGPHOTO", "LOADPHOTO",
                                        "TABLETS"}));
    EXPECT_EQ(rig.desk->Deputies().size(), 2u);
    const QImage saved(PhotoFile(rig.fixture.Folder(), kIvanov));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(40, 60));
    QFile old(oldFile);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old photo"));
    bool logged = false;
    // The broken photo is logged with kPetrov's card number.
    for (const QString& line : rig.log)
        logged = logged || line.contains(QString::number(kPetrov));
    EXPECT_TRUE(logged) << rig.log.join('\n').toStdString();
    EXPECT_EQ(rig.fixture.Db().CountTablets(), 2);
}

// Cancel at the update question stops the update before any request goes out.
TEST(DeskUpdate, CancelledQuestionAsksNothing)
{
    TDeskRig rig(false);
    rig.Questions().AnswerButton(TMsgButton::Cancel);
    rig.desk->N14Click();
    EXPECT_TRUE(rig.link.sent.empty());
}

} // namespace
} // namespace rudivi::member::testing
