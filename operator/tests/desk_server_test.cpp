// The desk against the real Server, Padmux and PostgreSQL: what the Operator's
// controls send arrives at the Server, which pushes it on to the board.
#include "operator/desk.h"

#include "link/tcp_client.h"
#include "runtime/agenda_text.h"
#include "runtime/cp1251.h"
#include "runtime/text_file.h"
#include "server/store/database.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace operator_desk;
using rudivi::link::TArrayOfVariant;
using rudivi::link::TVariant;
using rudivi::link::VarType::Boolean;
using rudivi::link::VarType::Cardinal;
using rudivi::link::VarType::Integer;
using rudivi::server::testing::kPatienceMs;
using rudivi::server::testing::TServerFolder;
using rudivi::server::testing::TServerRun;
using rudivi::testing::TWsClient;
using namespace std::chrono_literals;

namespace {

// Each test starts its own Server on its own database and logs in a board client that records
// pushes. An Operator link feeds pushes to a TOperatorDesk whose requests go back out over that
// same link.
class OperatorDeskServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cluster is found through the environment, so without it every test fails at once.
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through scripts/test.sh";
        FEnv = *env;
        // Cases run in parallel on one cluster: a database of their own each.
        FDbName = "op_" + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                              .toLower()
                              .left(56)
                              .toStdString();
        FFolder = std::make_unique<TServerFolder>(FEnv, FDbName, true);
        FServer = std::make_unique<TServerRun>(*FFolder);
        QElapsedTimer waited;
        waited.start();
        // Clients connect only after the Server has logged how the meeting was decided; each wait
        // looks for a line for up to 500 ms.
        while (waited.elapsed() < kPatienceMs && !MeetingDecided())
            FServer->WaitForLine(QStringLiteral("заседание"), 500);
        ASSERT_TRUE(MeetingDecided()) << FServer->Output().toStdString();
        FBoard = LogIn(QStringLiteral("Boardex"));
        FLink.SetAddr(QStringLiteral("127.0.0.1"));
        FLink.SetPort(33000);
        waited.restart();
        // Retries every 200 ms, because the Server may still be opening its port.
        while (!FLink.Connect(QStringLiteral("Operator")) && waited.elapsed() < kPatienceMs)
            QThread::msleep(200);
        ASSERT_TRUE(FLink.Connected());
        // Pushes the Server sends on the Operator link are handed to the desk.
        FLink.SetOnMessage([this](rudivi::link::TTCPclient&, const QString& verb, const TArrayOfVariant& values) {
            FDesk->OnPush(verb, values);
        });
        TDeskSettings settings;
        settings.voteSeconds = 2;
        // The desk's send is the link's blocking exchange. A vote time of 2 s keeps vote
        // countdowns short: 20 ticks, and the RUN below carries 2.
        FDesk = std::make_unique<TOperatorDesk>(
            [this](const QString& verb, const TArrayOfVariant& values, TArrayOfVariant* reply) {
                return FLink.SendAndReceive(verb, values, reply);
            },
            settings);
        // Sounds are kept as file names. Posted work is held back until PingDesk runs it.
        FDesk->onSound = [this](TDeskSound sound) { FSounds.push_back(SoundFileName(sound)); };
        FDesk->postAfterExchange = [this](std::function<void()> work) { FPosted.push_back(std::move(work)); };
        // The session is asked before the lists are loaded, in the desk's start order.
        FDesk->AskSession();
        FDesk->LoadAtStart();
    }

    void TearDown() override
    {
        // The Server's output is printed only when the test has failed.
        if (HasFailure() && FServer)
            std::cout << FServer->Output().toStdString() << std::endl;
    }

    bool MeetingDecided() const
    {
        // Either line means the meeting kind is settled.
        return FServer->HasLine(QStringLiteral("Рабочее заседание?» — ответ")) ||
               FServer->HasLine(QStringLiteral("Тестовое заседание"));
    }

    std::unique_ptr<TWsClient> LogIn(const QString& login)
    {
        auto client = std::make_unique<TWsClient>(QStringLiteral("127.0.0.1"), 33000);
        QElapsedTimer waited;
        waited.start();
        // Retries every 200 ms until patience runs out; the client then keeps its link alive by
        // pinging every 100 ms.
        while (!client->LogIn(login) && waited.elapsed() < kPatienceMs)
            QThread::msleep(200);
        EXPECT_TRUE(client->Connected()) << login.toStdString();
        client->StartPinging(100);
        return client;
    }

    // One ping of the desk's link, then what the pushes posted, as the
    // window's queued calls run after the exchange.
    void PingDesk()
    {
        QThread::msleep(550);
        FLink.Ping();
        std::vector<std::function<void()>> posted;
        // Swapping first means work posted while this loop runs waits for the next ping instead of
        // growing the vector being walked.
        posted.swap(FPosted);
        for (auto& work : posted)
            work();
    }

    // Ticks the desk's gauge until its countdown is over.
    void CountDown()
    {
        // The cap stops a gauge that never ends from hanging the test.
        for (int i = 0; i < 100000 && FDesk->Gauge().Shown(); ++i)
            FDesk->Tick();
    }

    std::optional<rudivi::testing::TWsPush> BoardGets(const QString& verb)
    {
        // Waits up to kPatienceMs for a push of that verb and gives nothing when none comes.
        return FBoard->WaitForPush(verb, std::chrono::milliseconds(kPatienceMs));
    }

    std::vector<std::pair<int, bool>> ResultRows()
    {
        // Opens its own connection on each call and returns (event, test) for every row with a
        // nonzero event, in voting_id order.
        rudivi::server::TDbQueue queue;
        rudivi::server::TDatabase db(queue);
        db.Open(FEnv.ConnectionString(FDbName));
        std::vector<std::pair<int, bool>> rows;
        for (const auto& row :
             db.Exec(QStringLiteral("select event, test from vote.voting where event <> 0 order by voting_id")).rows)
            rows.emplace_back(row.Int("event"), row.Bool("test"));
        db.Close();
        return rows;
    }

    rudivi::testing::PgTestEnv FEnv;
    std::string FDbName;
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
    std::unique_ptr<TWsClient> FBoard;
    rudivi::link::TTCPclient FLink;
    std::unique_ptr<TOperatorDesk> FDesk;
    std::vector<QString> FSounds;
    std::vector<std::function<void()>> FPosted;
};

} // namespace

TEST_F(OperatorDeskServer, RegistrationRunsOnTheServerAndTheBoardGetsItsResult)
{
    // Registration is mode 2. The RUN push must carry the exact types Integer, Cardinal and
    // Boolean, not just the values, with the fixture's 2 s and no secret.
    FDesk->PressModeButton(u"Button19");
    ASSERT_TRUE(FDesk->Start());
    ASSERT_TRUE(FDesk->Gauge().Shown());
    const auto run = BoardGets(QStringLiteral("RUN"));
    ASSERT_TRUE(run);
    ASSERT_EQ(run->Values.size(), 3);
    EXPECT_EQ(run->Values[0].Type(), Integer);
    EXPECT_EQ(run->Values[0].AsInteger(), 2);
    EXPECT_EQ(run->Values[1].Type(), Cardinal);
    EXPECT_EQ(run->Values[1].AsInt64(), 2);
    EXPECT_EQ(run->Values[2].Type(), Boolean);
    EXPECT_FALSE(run->Values[2].AsBoolean());
    CountDown();
    // A vote run sounds at its start and at the end of its countdown.
    EXPECT_EQ(FSounds, (std::vector<QString>{QStringLiteral("Run.wav"), QStringLiteral("Stop.wav")}));
    EXPECT_TRUE(BoardGets(QStringLiteral("REGIST")));
}

TEST_F(OperatorDeskServer, SecretVoteSendsTrueAndTestModeMarksTheRow)
{
    // Test mode is set before the run. Secret is pressed after the open mode 9, so the mode stays
    // selected and the flag goes out true.
    FDesk->TestClicked(true);
    FDesk->PressModeButton(u"Button3"); // mode 9
    FDesk->SecretClicked(true);
    ASSERT_TRUE(FDesk->Start());
    const auto run = BoardGets(QStringLiteral("RUN"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Values.value(0).AsInteger(), 9);
    EXPECT_TRUE(run->Values.value(2).AsBoolean());
    ASSERT_TRUE(BoardGets(QStringLiteral("VOTE")));
    QElapsedTimer waited;
    waited.start();
    auto rows = ResultRows();
    // The vote row appears only some time after the push, so the database is polled every 200 ms
    // until patience runs out.
    while (rows.empty() && waited.elapsed() < kPatienceMs) {
        QThread::msleep(200);
        rows = ResultRows();
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].second) << "the row of a vote in test mode is marked test";
}

TEST_F(OperatorDeskServer, SpeechPauseStopAndClearReachTheBoard)
{
    FDesk->PressModeButton(u"Button16"); // 3 minutes
    ASSERT_TRUE(FDesk->Start());
    const auto run = BoardGets(QStringLiteral("RUN"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Values.value(1).AsInt64(), 180);
    // The speech at 180 s starts silently, unlike the registration above.
    EXPECT_TRUE(FSounds.empty()) << "a speech starts without a sound";
    FDesk->Pause();
    const auto pause = BoardGets(QStringLiteral("PAUSE"));
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->Values.value(0).AsBoolean());
    FDesk->Stop();
    EXPECT_TRUE(BoardGets(QStringLiteral("STOP")));
    // Stop hides the gauge at once, and Clear leaves no mode selected.
    EXPECT_FALSE(FDesk->Gauge().Shown());
    FDesk->Clear();
    EXPECT_TRUE(BoardGets(QStringLiteral("CLEAR")));
    EXPECT_EQ(FDesk->Choice().selectedMode, kModeNone);
}

TEST_F(OperatorDeskServer, ARefusedRunLeavesTheGaugeHiddenAndTheLinkPinging)
{
    auto other = LogIn(QStringLiteral("Operator"));
    // A second Operator starts a run first, so the Server refuses the desk's run. Start still
    // reports true, yet the gauge stays hidden and no sound plays.
    ASSERT_EQ(other->Send(QStringLiteral("RUN"), {TVariant::Integer(3), TVariant::Integer(30), TVariant::Boolean(false)})
                  .Header,
              QStringLiteral("OK"));
    FDesk->PressModeButton(u"Button19");
    EXPECT_TRUE(FDesk->Start());
    EXPECT_FALSE(FDesk->Gauge().Shown());
    EXPECT_TRUE(FSounds.empty());
    // The link must survive the refusal and still answer a ping.
    PingDesk();
    EXPECT_TRUE(FLink.Connected());
}

TEST_F(OperatorDeskServer, AgendaPushReloadsAndAChosenItemGoesToTheBoardAndThePastList)
{
    auto agenda = LogIn(QStringLiteral("Agenda"));
    const QString item1 = QStringLiteral("1. О бюджете\t1. Budget");
    const QString item2 = QStringLiteral("2. О дорогах\t2. Roads");
    // The first text fills Main and the fourth fills Speech; the two empty texts between them stay
    // empty.
    ASSERT_EQ(agenda->Send(QStringLiteral("AGENDA"),
                           {TVariant::Text(item1 + "\r\n" + item2 + "\r\n"), TVariant::Text(QString()),
                            TVariant::Text(QString()), TVariant::Text(QStringLiteral("Иванов\tIvanov\r\n"))})
                  .Header,
              QStringLiteral("OK"));
    // The push only posts the reload; it runs here, after the exchange.
    PingDesk();
    ASSERT_EQ(FDesk->Lists().Lines(TListId::Main), QStringList({item1, item2})) << "reloaded after the push";
    EXPECT_EQ(FDesk->Lists().Lines(TListId::Speech), QStringList({QStringLiteral("Иванов\tIvanov")}));

    // CHAPTER carries the Russian and velmor parts at values 1 and 2, with the item's number
    // dropped.
    ASSERT_TRUE(FDesk->ChooseItem(TListId::Main, 0));
    auto chapter = BoardGets(QStringLiteral("CHAPTER"));
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->Values.value(1).AsText(), QStringLiteral("О бюджете"));
    EXPECT_EQ(chapter->Values.value(2).AsText(), QStringLiteral("Budget"));

    // Without clearing, the wait below would match the earlier CHAPTER.
    FBoard->ClearPushes();
    // The second choice moves item1 to past.txt on the Server; LOADTEXT reads back what was saved.
    ASSERT_TRUE(FDesk->ChooseItem(TListId::Main, 1));
    ASSERT_TRUE(BoardGets(QStringLiteral("CHAPTER")));
    EXPECT_EQ(FDesk->Lists().Lines(TListId::Main), QStringList({item2}));
    const auto past = agenda->Send(QStringLiteral("LOADTEXT"), {TVariant::Text(QStringLiteral("past.txt"))});
    ASSERT_EQ(past.Header, QStringLiteral("OK"));
    EXPECT_EQ(past.Values.value(0).AsText(), item1 + "\r\n");

    ASSERT_TRUE(FDesk->ChooseSpeaker(TListId::Speech, 0));
    const auto speaker = BoardGets(QStringLiteral("SPEAKER"));
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->Values.value(0).AsText(), QStringLiteral("Иванов"));
    // The desk's own label matches the caption of the speaker it sent.
    EXPECT_EQ(FDesk->SpeakerLabel(), QStringLiteral("Выступает Иванов"));
}

TEST_F(OperatorDeskServer, AStoredPastListSurvivesTheFirstMoveAfterARestart)
{
    auto agenda = LogIn(QStringLiteral("Agenda"));
    const QString earlier = QStringLiteral("0. Дело прошлого заседания");
    // past.txt is stored before the desk loads anything, as after a restart.
    ASSERT_EQ(agenda->Send(QStringLiteral("SAVETEXT"),
                           {TVariant::Text(QStringLiteral("past.txt")), TVariant::Text(earlier + "\r\n")})
                  .Header,
              QStringLiteral("OK"));
    const QString item1 = QStringLiteral("1. Первый\t1. First");
    const QString item2 = QStringLiteral("2. Второй\t2. Second");
    ASSERT_EQ(agenda->Send(QStringLiteral("AGENDA"),
                           {TVariant::Text(item1 + "\r\n" + item2 + "\r\n"), TVariant::Text(QString()),
                            TVariant::Text(QString()), TVariant::Text(QString())})
                  .Header,
              QStringLiteral("OK"));
    PingDesk();
    ASSERT_TRUE(FDesk->ChooseItem(TListId::Main, 0));
    ASSERT_TRUE(FDesk->ChooseItem(TListId::Main, 1));
    const auto past = agenda->Send(QStringLiteral("LOADTEXT"), {TVariant::Text(QStringLiteral("past.txt"))});
    ASSERT_EQ(past.Header, QStringLiteral("OK"));
    // The desk's first move must read the stored file, so the earlier line stays ahead of item1.
    EXPECT_EQ(past.Values.value(0).AsText(), earlier + "\r\n" + item1 + "\r\n");
}

// Agenda texts put into the file store as files (the Mixer's "SAVEFILE", as
// the Server's "Записать файл в DB" does) in other encodings: the desk reads
// what is plainly another encoding right, so the board gets the item as
// written; a text that reads as none is refused (its list empty) and logged;
// items and lines past their bounds are cut and logged.
TEST_F(OperatorDeskServer, StoredAgendaTextsAreReadRightOrRefusedAndTheirBoundsHold)
{
    QStringList log;
    FDesk->onLog = [&log](const QString& line) { log << line; };
    auto mixer = LogIn(QStringLiteral("Mixer"));
    mixer->StopPinging();
    const QString item = QStringLiteral("1. О бюджете\tBudget");
    QString many;
    // kMaxAgendaItems + 500 lines, and a name 6000 characters past the line limit, go beyond both
    // bounds.
    for (int i = 0; i < rudivi::kMaxAgendaItems + 500; ++i)
        many += QStringLiteral("Инициатива %1\r\n").arg(i);
    const QString longName = QString(rudivi::kMaxAgendaLineLength + 6000, QChar(u'ж'));
    // One 0x01 byte ahead of UTF-16LE bytes shifts every code unit by a byte; the desk is expected
    // to refuse the text and leave Aux empty.
    const QByteArray shifted = "\x01" + rudivi::EncodeText(QStringLiteral("2. Разное\r\n"), rudivi::TextEncoding::Utf16LE, false);
    // The expectations below map agdm to Main, agda to Aux, agdi to Init, spch to Speech and
    // meeting.txt to the meeting line.
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("agenda.agdm"), (item + QStringLiteral("\r\n")).toUtf8()},
        {QStringLiteral("agenda.agda"), shifted},
        {QStringLiteral("agenda.agdi"), rudivi::EncodeText(many, rudivi::TextEncoding::Utf16LE, true)},
        {QStringLiteral("agenda.spch"),
         rudivi::EncodeText(longName + QStringLiteral("\r\n"), rudivi::TextEncoding::Utf16BE, true)},
        {QStringLiteral("meeting.txt"), rudivi::ToCp1251(QStringLiteral("Сессия\tSession\r\n"))},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_EQ(mixer->Send(QStringLiteral("SAVEFILE"), {TVariant::Text(name), TVariant::Bytes(bytes)}).Header,
                  QStringLiteral("OK"))
            << name.toStdString();
    // Reloads every list from the store.
    FDesk->AllBookmarks();
    EXPECT_EQ(FDesk->Lists().Lines(TListId::Main), QStringList{item});
    EXPECT_TRUE(FDesk->Lists().Lines(TListId::Aux).isEmpty());
    // Init keeps only the first kMaxAgendaItems lines, and the log reports the count before the
    // cut.
    ASSERT_EQ(FDesk->Lists().Lines(TListId::Init).size(), rudivi::kMaxAgendaItems);
    EXPECT_EQ(FDesk->Lists().Lines(TListId::Init).last(),
              QStringLiteral("Инициатива %1").arg(rudivi::kMaxAgendaItems - 1));
    // The long speaker line is cut to kMaxAgendaLineLength characters.
    EXPECT_EQ(FDesk->Lists().Lines(TListId::Speech), QStringList{longName.left(rudivi::kMaxAgendaLineLength)});
    EXPECT_EQ(FDesk->MeetingLine().sRussian, QStringLiteral("Сессия"));
    EXPECT_EQ(FDesk->MeetingLine().sVelmor, QStringLiteral("Session"));
    const QString said = log.join(u'\n');
    EXPECT_TRUE(said.contains(QStringLiteral("Текст \"agenda.agda\" не прочитан"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\"agenda.agdm\": прочитан в кодировке UTF-8"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\"agenda.agdi\": строк %1").arg(rudivi::kMaxAgendaItems + 500)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("\"agenda.spch\": строк длиннее"))) << said.toStdString();

    // The item read as UTF-8 reaches the board split as written.
    ASSERT_TRUE(FDesk->ChooseItem(TListId::Main, 0));
    const auto chapter = BoardGets(QStringLiteral("CHAPTER"));
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->Values.value(1).AsText(), QStringLiteral("О бюджете"));
    EXPECT_EQ(chapter->Values.value(2).AsText(), QStringLiteral("Budget"));
}
