// The desk against the real Server with the demo data: Member finds it by
// broadcast, takes the deputies, tablets and photos, registers deputies from
// the card reader (a socat pseudo-terminal) and sends the list, which the
// Chairman and Mixer (scripted workstations) receive.
#include "controls/forms/glass_btn.h"
#include "controls/forms/unit_zzz.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/numbers.h"
#include "registration/member/tests/member_rig.h"
#include "runtime/myfuncs.h"
#include "runtime/vocabulary.h"
#include "testing/display/test_display.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/sntp/fake_sntp_server.h"
#include "testing/wsclient/ws_client.h"

#include <QTemporaryDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>

namespace rudivi::member::testing {
namespace {

using server::testing::TServerFolder;
using server::testing::TServerRun;
using rudivi::testing::TWsClient;
using rudivi::testing::TWsPush;

// The line the Server prints once it is ready; RunServer waits for it after every launch.
const QString kMeetingReady = QStringLiteral("Рабочее заседание");

// Each test runs a real Server on its own PostgreSQL database, a card reader on a pseudo-terminal,
// and the desk. The members are destroyed in reverse order, so the rig goes before the reader, the
// Server and the loopback NTP server. TearDown drops the rig first anyway, while the display still
// exists.
class MemberServer : public rudivi::testing::TDisplayTest {
protected:
    void TearDown() override
    {
        FRig.reset();
        TDisplayTest::TearDown();
    }
    // Needs a PostgreSQL cluster described by the environment. An ASSERT here only returns from
    // the helper, so every test checks HasFatalFailure after calling it.
    void StartServer(const char* dbName)
    {
        const std::optional<rudivi::testing::PgTestEnv> env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env.has_value()) << "no PostgreSQL cluster";
        FFolder = std::make_unique<TServerFolder>(*env, dbName, true);
        RunServer();
    }
    // Kept apart from StartServer so a test can launch a new Server on the same folder and
    // database after it has killed the old one.
    void RunServer()
    {
        FServer = std::make_unique<TServerRun>(*FFolder);
        ASSERT_TRUE(FServer->WaitForLine(kMeetingReady)) << FServer->Output().toStdString();
    }
    // Logs a scripted workstation in on port 33000 and keeps it pinging, so the Server keeps its
    // link.
    std::unique_ptr<TWsClient> Workstation(const char* login)
    {
        auto ws = std::make_unique<TWsClient>(QStringLiteral("127.0.0.1"), 33000);
        EXPECT_TRUE(ws->LogIn(QString::fromLatin1(login)));
        ws->StartPinging(100);
        return ws;
    }
    // The desk linked, updated from the Server and shown.
    void StartDesk()
    {
        // The reader is made first because its path goes into Member.cfg as the only card port.
        FReader = MakeCardReader();
        ASSERT_TRUE(FReader->Ok());
        FRig = std::make_unique<TMemberRig>(FReader->Path(), QStringLiteral("[Main]\r\nTablet=0\r\n"));
        ASSERT_TRUE(FRig->Start()) << FRig->log.join('\n').toStdString();
        FRig->Show();
        // The "Отчеты" state is recorded before N14Click, which is answered "Да" and brings the
        // deputies from the Server.
        FReportsBeforeUpdate = FRig->form->N2->isEnabled();
        FRig->questions->AnswerButton(TMsgButton::Yes);
        FRig->form->N14Click();
    }
    // Each card read once the one before is registered: two cards in one
    // read of the reader are one card and its bounce.
    void RegisterCards(const QList<int>& cards)
    {
        // Each next card is sent only after the count has reached before + i + 1. Two cards in one
        // read would count as one card and its bounce.
        const int before = Form().Db().CountRegistered();
        for (int i = 0; i < cards.size(); ++i) {
            ASSERT_TRUE(FReader->Send(CardLine(cards[i])));
            ASSERT_TRUE(SpinUntil([&] { return Form().Db().CountRegistered() == before + i + 1; }))
                << FRig->log.join('\n').toStdString();
        }
    }
    void SwitchSendingOn()
    {
        // The button is set down and then its handler is called, as a click would do.
        Form().btnSend->SetDown(true);
        Form().btnSendClick();
        ASSERT_TRUE(Desk().SendOn());
    }
    TformMain& Form() { return *FRig->form; }
    TMemberDesk& Desk() { return FRig->form->Desk(); }

    // The last "ENTRANCE" the Mixer received, once it holds `count` cards.
    std::optional<QList<std::int32_t>> MixerList(TWsClient& mixer, int count)
    {
        std::optional<QList<std::int32_t>> list;
        SpinUntil([&] {
            const std::vector<TWsPush> pushes = mixer.PushesOf(QStringLiteral("ENTRANCE"));
            if (pushes.empty() || pushes.back().Values.isEmpty())
                return false;
            const QList<std::int32_t> cards = UnpackInts(pushes.back().Values[0].AsBytes());
            if (cards.size() != count)
                return false;
            list = cards;
            return true;
        });
        return list;
    }
    // The Server's entrance list as the Mixer asks for it, once it holds `count` cards.
    std::optional<QList<std::int32_t>> ServerList(TWsClient& mixer, int count)
    {
        std::optional<QList<std::int32_t>> list;
        SpinUntil([&] {
            const rudivi::testing::TWsReply reply = mixer.Send(QStringLiteral("GETENTRANCE"));
            if (reply.Header != QLatin1String("OK") || reply.Values.isEmpty())
                return false;
            list = UnpackInts(reply.Values[0].AsBytes());
            if (list->size() == count)
                return true;
            Spin(200);
            return false;
        }, 60000);
        return list;
    }
    // The Chairman's ENTRANCE carries the number of registered deputies as an integer, while the
    // Mixer's carries the cards themselves.
    std::optional<int> ChairmanCount(TWsClient& chairman, int count)
    {
        std::optional<int> seen;
        SpinUntil([&] {
            const std::vector<TWsPush> pushes = chairman.PushesOf(QStringLiteral("ENTRANCE"));
            if (pushes.empty() || pushes.back().Values.isEmpty())
                return false;
            seen = pushes.back().Values[0].AsInteger();
            return *seen == count;
        });
        return seen;
    }

    rudivi::testing::TLoopbackNtp FNtp;
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
    std::unique_ptr<rudivi::testing::TPtyDevice> FReader;
    std::unique_ptr<TMemberRig> FRig;
    // Set by StartDesk before the update, to show that "Отчеты" only became enabled once the
    // deputies arrived.
    bool FReportsBeforeUpdate = true;
};

TEST_F(MemberServer, CardsRegisterAndTheListReachesChairmanAndMixer)
{
    StartServer("member_entrance");
    if (HasFatalFailure())
        return;
    StartDesk();
    if (HasFatalFailure())
        return;
    // The Server is found by broadcast, and its 10.77.0. address is logged and shown in the server
    // panel.
    EXPECT_TRUE(FRig->log.join('\n').contains(QStringLiteral("Найден сервер по адресу 10.77.0.")));
    // The clock's line comes when its request ends.
    EXPECT_TRUE(rudivi::testing::ProcessEventsUntil(
        [&] { return FRig->log.contains(QStringLiteral("Время получено от 127.0.0.1")); }));
    EXPECT_TRUE(Desk().Panel(kPanelServer).startsWith(QStringLiteral("10.77.0.")));
    EXPECT_EQ(Desk().Panel(kPanelReader), FReader->Path());
    // N15 is disabled while the link is up.
    EXPECT_FALSE(Form().N15->isEnabled());
    EXPECT_FALSE(Desk().MeetingName.isEmpty());
    EXPECT_FALSE(FReportsBeforeUpdate) << "\"Отчеты\" waits for deputies";
    EXPECT_TRUE(Form().N2->isEnabled()) << "the update brought them";

    // The update: the 100 active deputies, the tablets behind 0 / 0, a photo file each.
    ASSERT_EQ(Desk().Deputies().size(), 100u);
    const std::vector<TTablet> tablets = Form().Db().Tablets();
    ASSERT_EQ(tablets.size(), 4u);
    EXPECT_EQ(tablets[0].number, 0);
    EXPECT_EQ(tablets[1].card, 13912528);
    const QList<std::int32_t> none = Form().Db().RegisteredCards();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(QFile::exists(PhotoFile(FRig->Folder(), 13912528)));
    EXPECT_FALSE(QImage(PhotoFile(FRig->Folder(), 13900097)).isNull());

    auto chairman = Workstation("Chairman");
    auto mixer = Workstation("Mixer");
    // Switching sending on also sets the chairman's switch down, and both workstations at once
    // receive an empty list, or a count of 0.
    Form().btnSend->SetDown(true);
    Form().btnSendClick();
    EXPECT_TRUE(Desk().SendOn());
    EXPECT_TRUE(Form().btnChair->Down());
    EXPECT_EQ(MixerList(*mixer, 0), QList<std::int32_t>{});
    EXPECT_EQ(ChairmanCount(*chairman, 0), 0);
    EXPECT_EQ(Desk().Panel(kPanelSent), QString::fromUtf8(kSentText));

    RegisterCards({13912528, 13900097, 13900194});
    const std::optional<QList<std::int32_t>> list = MixerList(*mixer, 3);
    ASSERT_TRUE(list.has_value());
    // The Mixer's cards match the desk's registered cards, in the same order.
    EXPECT_EQ(*list, Form().Db().RegisteredCards());
    EXPECT_EQ(ChairmanCount(*chairman, 3), 3);
    EXPECT_EQ(Desk().Display().status, QString::fromUtf8(kRegisteredText));

    // A withdrawal.
    int row = 0;
    // Searches the desk's rows for the card to withdraw. The demo data contains it, since it was
    // registered above.
    while (Desk().Deputies()[size_t(row)].card != 13900097)
        ++row;
    Desk().SelectRow(row);
    // "Да" confirms the withdrawal asked by N17, and both workstations then see two cards.
    FRig->questions->AnswerButton(TMsgButton::Yes);
    Form().N17->trigger();
    const std::optional<QList<std::int32_t>> after = MixerList(*mixer, 2);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, Form().Db().RegisteredCards());
    EXPECT_EQ(ChairmanCount(*chairman, 2), 2);

    // A foreign card is told to the Server once.
    ASSERT_TRUE(FReader->Send(CardLine(4242)));
    // The same unknown card is read twice. The Server must log it once, and the 500 ms wait gives
    // a second report time to arrive before the count.
    ASSERT_TRUE(FReader->Send(CardLine(4242)));
    ASSERT_TRUE(SpinUntil([&] { return Desk().Display().unknownShown; }));
    EXPECT_TRUE(FServer->WaitForLine(QStringLiteral("Прочитана неизвестная карта 4242"), 10000));
    Spin(500);
    EXPECT_EQ(FServer->CountLines(QStringLiteral("Прочитана неизвестная карта 4242")), 1);
}

TEST_F(MemberServer, TheDialogReconnectsAndCheckingTheLinkLeavesOneLink)
{
    StartServer("member_lost");
    if (HasFatalFailure())
        return;
    StartDesk();
    if (HasFatalFailure())
        return;
    // SIGKILL gives the desk no orderly close. It notices the loss by itself: the server panel
    // shows kNoLinkText, the lost dialog opens, and N15 becomes enabled.
    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(SpinUntil([&] { return Desk().Panel(kPanelServer) == QString::fromUtf8(kNoLinkText); }));
    ASSERT_NE(Form().LostDialog(), nullptr);
    EXPECT_TRUE(SpinUntil([&] { return Form().LostDialog()->isVisible(); }));
    EXPECT_TRUE(Form().N15->isEnabled());
    EXPECT_TRUE(FRig->log.contains(QString::fromUtf8(kLostText)));

    RunServer();
    if (HasFatalFailure())
        return;
    // Button1 of the lost dialog reconnects to the new Server at the same address.
    Form().LostDialog()->Button1()->click();
    ASSERT_TRUE(SpinUntil([&] { return Desk().Panel(kPanelServer).startsWith(QStringLiteral("10.77.0.")); }))
        << FRig->log.join('\n').toStdString();
    EXPECT_TRUE(Form().N15->isEnabled()) << "the dialog's login leaves it as the loss did";

    // The Server tells the Chairman when a "Member" link ends: checking the
    // link frees the old one before it logs in anew.
    auto chairman = Workstation("Chairman");
    // The pause lets the Chairman's login pushes arrive, so that clearing them leaves only what
    // the check of the link causes.
    Spin(300);
    chairman->ClearPushes();
    // N15 ends the old link before logging in again. The Server tells the Chairman with an
    // ENTRANCE push carrying a Byte, and the new link still answers SESSION.
    Form().N15Click();
    ASSERT_TRUE(Form().Link().Up());
    EXPECT_FALSE(Form().N15->isEnabled());
    const std::optional<TWsPush> ended = chairman->WaitForPush(QStringLiteral("ENTRANCE"), std::chrono::seconds(10));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->Values.at(0).Type(), link::VarType::Byte);
    EXPECT_TRUE(Form().Link().Request(QStringLiteral("SESSION"), {}) == QStringLiteral("OK"));
}

// "SESSION" follows the login at start and "Проверить связь"; the lost-
// connection dialog's reconnect sends the list again but asks no "SESSION".
TEST_F(MemberServer, TheMeetingIsAskedAfterTheStartAndACheckOfTheLinkOnly)
{
    // These are the Server's log lines for an incoming SESSION and CHAIRSEND. Each Server process
    // has its own output, so counts restart at zero after a restart.
    const QString sessionAsked = QStringLiteral("-> \"SESSION (");
    const QString chairAsked = QStringLiteral("-> \"CHAIRSEND (");
    StartServer("member_session");
    if (HasFatalFailure())
        return;
    StartDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(FServer->WaitForLine(sessionAsked)) << FServer->Output().toStdString();
    SwitchSendingOn();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(FServer->WaitForLine(chairAsked));
    // Exactly one SESSION followed the start-up login.
    EXPECT_EQ(FServer->CountLines(sessionAsked), 1);

    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(SpinUntil([&] { return Form().LostDialog() && Form().LostDialog()->isVisible(); }));
    RunServer();
    if (HasFatalFailure())
        return;
    Form().LostDialog()->Button1()->click();
    ASSERT_TRUE(SpinUntil([&] { return Form().Link().Up() && !Form().LostDialog()->isVisible(); }, 120000))
        << FRig->log.join('\n').toStdString();
    // The list and the chairman's switch come after the login; a "SESSION"
    // would have come before them.
    ASSERT_TRUE(FServer->WaitForLine(chairAsked)) << FServer->Output().toStdString();
    // The dialog's reconnect sends the list and the chairman's switch, but no SESSION.
    EXPECT_EQ(FServer->CountLines(sessionAsked), 0) << FServer->Output().toStdString();

    // A check of the link asks SESSION once more, and the meeting name stays filled.
    Form().N15Click();
    ASSERT_TRUE(Form().Link().Up());
    EXPECT_TRUE(FServer->WaitForLine(sessionAsked)) << FServer->Output().toStdString();
    EXPECT_EQ(FServer->CountLines(sessionAsked), 1);
    EXPECT_FALSE(Desk().MeetingName.isEmpty());
}

TEST_F(MemberServer, CheckingTheLinkWhileTheServerIsDownKeepsTheDialogAndTheDeskComesBackByItself)
{
    StartServer("member_freeze");
    if (HasFatalFailure())
        return;
    StartDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Form().Timer1()->Enabled());
    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(SpinUntil([&] { return Form().LostDialog() && Form().LostDialog()->isVisible(); }));
    // While the start-up link's dialog is open, the desk's timer stands still, and so does the
    // clock panel.
    EXPECT_FALSE(Form().Timer1()->Enabled()) << "the start-up link's dialog stops the desk's tick";

    // "Проверить связь" with no Server answering changes nothing.
    ASSERT_TRUE(Form().N15->isEnabled());
    // Triggered with no Server answering, the check changes nothing: the dialog, the stopped timer
    // and the enabled N15 all stay.
    Form().N15->trigger();
    ASSERT_NE(Form().LostDialog(), nullptr);
    EXPECT_TRUE(Form().LostDialog()->isVisible()) << "the dialog and its retry stay";
    EXPECT_FALSE(Form().Timer1()->Enabled());
    EXPECT_TRUE(Form().N15->isEnabled());
    // The clock text is noted so that its change can show the timer running again after the
    // return.
    const QString clock = Desk().Panel(kPanelClock);

    RunServer();
    if (HasFatalFailure())
        return;
    // Nothing is clicked here: the dialog's retry reconnects by itself within 120 seconds once the
    // Server is back.
    ASSERT_TRUE(SpinUntil([&] { return Form().Link().Up() && !Form().LostDialog()->isVisible(); }, 120000))
        << FRig->log.join('\n').toStdString();
    EXPECT_TRUE(FRig->log.contains(QString::fromUtf8(controls::kRestoredText)));
    EXPECT_TRUE(Form().Timer1()->Enabled());
    EXPECT_TRUE(SpinUntil([&] { return Desk().Panel(kPanelClock) != clock; })) << "the clock moves again";
    EXPECT_TRUE(Desk().Panel(kPanelServer).startsWith(QStringLiteral("10.77.0.")));
    EXPECT_TRUE(Form().N15->isEnabled()) << "the dialog's login leaves it as the loss did";
    EXPECT_EQ(Form().Link().Request(QStringLiteral("SESSION"), {}), QStringLiteral("OK"));
}

TEST_F(MemberServer, AfterTheServerRestartsTheDeskSendsItsWholeListAgain)
{
    StartServer("member_restart");
    if (HasFatalFailure())
        return;
    StartDesk();
    if (HasFatalFailure())
        return;
    SwitchSendingOn();
    if (HasFatalFailure())
        return;
    RegisterCards({13912528, 13900097, 13900194});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Form().Db().RegisteredCards().size(), 3);

    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(SpinUntil([&] { return Form().LostDialog() && Form().LostDialog()->isVisible(); }));
    RunServer();
    if (HasFatalFailure())
        return;
    // The workstations log in to the new Server before the desk comes back, so the Chairman sees
    // the list the desk resends.
    auto chairman = Workstation("Chairman");
    auto mixer = Workstation("Mixer");
    ASSERT_TRUE(SpinUntil([&] { return Form().Link().Up() && !Form().LostDialog()->isVisible(); }, 120000))
        << FRig->log.join('\n').toStdString();
    // The desk came back by itself: the new Server holds the whole list.
    EXPECT_EQ(ServerList(*mixer, 3), Form().Db().RegisteredCards());
    EXPECT_EQ(chairman->Send(QStringLiteral("GETENTRANCENUM")).Values.value(0).AsInteger(), 3);
    EXPECT_EQ(Desk().Panel(kPanelSent), QString::fromUtf8(kSentText));

    // The chairman's switch came back too: the next list's count reaches the Chairman.
    chairman->ClearPushes();
    // A fourth card reaches the Chairman as a count of 4, which shows that the chairman's switch
    // was restored as well.
    RegisterCards({13900291});
    EXPECT_EQ(ChairmanCount(*chairman, 4), 4);
    EXPECT_EQ(MixerList(*mixer, 4), Form().Db().RegisteredCards());

    // A registration while the Server is away is sent with the rest once it is back.
    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(SpinUntil([&] { return Form().LostDialog()->isVisible(); }));
    // This card is registered in the local database while the link is down, and the sent panel
    // shows kNotSentText.
    RegisterCards({13900388});
    EXPECT_EQ(Desk().Panel(kPanelSent), QString::fromUtf8(kNotSentText)) << "not sent while the link is down";
    RunServer();
    if (HasFatalFailure())
        return;
    Form().LostDialog()->Button1()->click();
    ASSERT_TRUE(SpinUntil([&] { return Form().Link().Up(); }, 120000)) << FRig->log.join('\n').toStdString();
    // A new Mixer is needed because the first one was connected to the Server that was killed. The
    // five cards it sees include the one registered offline.
    auto mixer2 = Workstation("Mixer");
    EXPECT_EQ(ServerList(*mixer2, 5), Form().Db().RegisteredCards());
}

TEST(MemberAlone, AFoundReaderIsShownOnLightGreen)
{
    // A stand-alone desk with a reader but no Server: the reader panel shows the pseudo-terminal's
    // path on light green.
    rudivi::testing::TDisplayApp app;
    std::unique_ptr<rudivi::testing::TPtyDevice> reader = MakeCardReader();
    ASSERT_TRUE(reader->Ok());
    TMemberRig rig(reader->Path());
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(rig.form->Desk().Panel(kPanelReader), reader->Path()) << "a device path, as Linux names it";
    registration::TDeskStatusBar* bar = rig.form->StatusBar1;
    EXPECT_EQ(bar->PanelText(kPanelReader), reader->Path());
    EXPECT_EQ(bar->PanelColor(kPanelReader), ColorFromBGR(kLightGreen));
    // At the designed size the panel is drawn at its designed width. The pixel 3 pixels inside its
    // corner is on the fill, not on the text or the border.
    rig.form->resize(TformMain::kDesignedWidth, TformMain::kDesignedHeight);
    const QImage shot = bar->grab().toImage();
    EXPECT_EQ(shot.pixelColor(bar->PanelRect(kPanelReader).topLeft() + QPoint(3, 3)), ColorFromBGR(kLightGreen));
}

// A reader found under a long path (a folder of an installation's own, as
// a link to the device): its panel shows the path whole, and the panels
// after it move to the right.
TEST(MemberAlone, ALongReaderPathIsShownWhole)
{
    rudivi::testing::TDisplayApp app;
    std::unique_ptr<rudivi::testing::TPtyDevice> reader = MakeCardReader();
    ASSERT_TRUE(reader->Ok());
    // A symbolic link in a deep folder gives a reader path longer than the panel's designed width.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/rudivi-member-desk-folder.XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.path() + QStringLiteral("/entrance/member/cardport");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(reader->Path(), link));
    TMemberRig rig(link);
    ASSERT_TRUE(rig.Start());
    rig.form->resize(TformMain::kDesignedWidth, TformMain::kDesignedHeight);
    registration::TDeskStatusBar* bar = rig.form->StatusBar1;
    ASSERT_EQ(bar->PanelText(kPanelReader), link);
    const QRect panel = bar->PanelRect(kPanelReader);
    EXPECT_GT(QFontMetrics(bar->font()).horizontalAdvance(link), bar->PanelWidth(kPanelReader)) << "the path is longer than the panel's design";
    // The panel grows to the text's width plus at least 12 pixels, and the next panel starts right
    // after it.
    EXPECT_GE(panel.width(), QFontMetrics(bar->font()).horizontalAdvance(link) + 12);
    EXPECT_EQ(bar->PanelRect(kPanelReader + 1).left(), panel.right() + 1);
    // The path's last letter is drawn inside the panel, on its fill.
    const QImage shot = bar->grab().toImage();
    // The text is taken to start 7 pixels inside the panel. Any dark pixel, with lightness under
    // 100, in the last 8 columns before its end shows the final letters were drawn.
    const int textEnd = panel.left() + 7 + QFontMetrics(bar->font()).horizontalAdvance(link);
    bool inked = false;
    for (int x = textEnd - 8; x < textEnd && !inked; ++x)
        for (int y = panel.top() + 2; y < panel.bottom() - 1 && !inked; ++y)
            inked = shot.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(inked) << "the end of the path is not drawn";
}

TEST(MemberAlone, WithoutAServerTheDeskWorksAlone)
{
    rudivi::testing::TDisplayApp app;
    // With an empty port list and no Server, the desk still starts. It shows kStandaloneText and
    // "Нет картридера" on red, and leaves N15 enabled so the link can be checked later.
    TMemberRig rig;
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(rig.form->Desk().Panel(kPanelServer), QString::fromUtf8(kStandaloneText));
    EXPECT_EQ(rig.form->Desk().Panel(kPanelReader), QStringLiteral("Нет картридера"));
    EXPECT_EQ(rig.form->StatusBar1->PanelColor(kPanelReader), ColorFromBGR(kLightRed));
    EXPECT_TRUE(rig.log.contains(QStringLiteral("Адрес не получен")));
    EXPECT_TRUE(rig.form->N15->isEnabled());
}

} // namespace
} // namespace rudivi::member::testing
