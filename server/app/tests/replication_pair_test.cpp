// Replication between two computers: the master is the Server program in this
// process (its window offscreen, so that its settings and temporary cards are
// changed as the operator changes them), the clone a Server of its own on
// another computer of the hall's network. Changes of every replicated kind come
// in random order, from the window and from workstations: meeting settings and
// protocol numbers, results of registrations (with consoles), temporary cards
// given and returned, the entrance list, seats of the plan, stored files and
// texts, the agenda item and speaker. The clone's database must then hold what
// the master's holds, and after a takeover right after the last change the
// clone is the master with the same state and stores the next protocol
// number, once.
#include "runtime/myfuncs.h"
#include "runtime/os/caption_lock.h"
#include "runtime/tests/widget_app.h"
#include "server/app/server_program.h"
#include "server/forms/session_panel.h"
#include "server/forms/test_tab.h"
#include "testing/consolesim/console_sim.h"
#include "testing/serverfixture/hosted_server.h"
#include "testing/serverfixture/meeting_server.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QThread>

#include <algorithm>
#include <iostream>
#include <random>

namespace rudivi::server {
namespace {

using link::TVariant;
using rudivi::testing::TWsClient;
using testing::kPatienceMs;
using testing::LogInAt;
using testing::ProcessUntil;
using testing::TServerFolder;
using testing::TServerRun;

constexpr int kConsoles = 12;

// The rows replication keeps alike, one text per row, table by table.
QStringList Dump(TDatabase& db)
{
    const char* queries[] = {
        "select concat_ws('|', session, continue, protocol, entrance) as r from files.configuration",
        "select concat_ws('|', event_date, event_time, session, continue, protocol, test, event, description, total, "
        "positive, negative, neutral, notvote, success, deputates, votes) as r from vote.voting order by voting_id",
        "select concat_ws('|', event_date, event_time, event, test, fio, place, panel) as r from vote.conference "
        "order by conference_id",
        "select concat_ws('|', deputate_id, card, private_card, active) as r from vote.deputate order by deputate_id",
        "select concat_ws('|', filename, md5(data)) as r from files.dbfs order by filename",
        "select md5(plan) as r from files.hall where hall_id = 0",
    };
    QStringList rows;
    for (const char* query : queries) {
        rows << QString::fromLatin1(query).section(QLatin1String(" from "), 1, 1).section(u' ', 0, 0);
        for (const TDbRow& row : db.Exec(QString::fromLatin1(query)).rows)
            rows << row.Text("r");
    }
    return rows;
}


class ReplicationPair : public rudivi::testing::TWidgetTest {
protected:
    void TearDown() override
    {
        FHall.Stop();
        FWorkstations.clear();
        if (HasFailure() && FClone)
            std::cout << FClone->Output().toStdString() << std::endl;
        FProgram.reset();
        FClone.reset();
        if (FOldQuestions)
            SetQuestions(std::move(FOldQuestions));
        FMasterDb.Close();
        FCloneDb.Close();
        TWidgetTest::TearDown();
    }

    std::unique_ptr<TServerFolder> FMasterFolder, FCloneFolder;
    std::unique_ptr<TQuestions> FOldQuestions;
    std::unique_ptr<TServerProgram> FProgram;
    std::unique_ptr<TServerRun> FClone;
    TDbQueue FMasterQueue, FCloneQueue;
    TDatabase FMasterDb {FMasterQueue}, FCloneDb {FCloneQueue};
    rudivi::testing::TConsoleSim FSim;
    rudivi::testing::TConsoleHall FHall {FSim, kConsoles};
    std::vector<std::unique_ptr<TWsClient>> FWorkstations;
};

TEST_F(ReplicationPair, TheCloneHoldsEveryChangeAndTakesOverWithTheNextProtocolNumber)
{
    RUDIVI_REQUIRE_PG(env);
    FMasterFolder = std::make_unique<TServerFolder>(env, "repl_pair_m", true);
    FCloneFolder = std::make_unique<TServerFolder>(env, "repl_pair_c", true);
    FMasterDb.Open(env.ConnectionString("repl_pair_m"));
    FCloneDb.Open(env.ConnectionString("repl_pair_c"));
    ASSERT_EQ(Dump(FMasterDb), Dump(FCloneDb)) << "both start from the same data";

    ASSERT_NO_FATAL_FAILURE(testing::StartHostedServer(*FMasterFolder, FOldQuestions, FProgram));
    TformMain* window = FProgram->Window();
    TSessionPanel* panel = window->SessionPanel;
    ASSERT_NE(panel, nullptr);
    TServerStartup& master = FProgram->Startup();
    ASSERT_TRUE(ProcessUntil([] { return os::FindProgramByCaption(QStringLiteral("Padmux")).IsValid(); }));
    std::vector<std::int32_t> cards;
    for (const TDbRow& row : FMasterDb.Exec(QStringLiteral("select card from vote.deputate where active order by card")).rows)
        cards.push_back(row.Int("card"));
    ASSERT_GE(cards.size(), size_t(kConsoles) + 10);
    FHall.With([&](rudivi::testing::TConsoleSim& sim) {
        for (int c = 0; c < kConsoles; ++c) {
            sim.Status(c).Card = cards[size_t(c)];
            sim.Status(c).Mode = 1;
        }
    });
    FHall.Start();

    FClone = std::make_unique<TServerRun>(*FCloneFolder, QStringLiteral("10.78.0.2"));
    // Changes while the clone is still starting (it has not logged in yet):
    // it must still end with them.
    ASSERT_TRUE(FClone->WaitForLine(QStringLiteral("Режим дублера"))) << FClone->Output().toStdString();
    panel->spinSession->setValue(panel->spinSession->value() + 1);
    panel->spinProtocol->setValue(4);
    panel->spinGarnitura->setValue(panel->spinGarnitura->value() + 2);
    ASSERT_TRUE(master.DeputyStore().RegisterAtEntrance(cards.back()));
    ASSERT_TRUE(FClone->WaitForLine(QStringLiteral("Связь с основным сервером установлена")))
        << FClone->Output().toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return master.TcpServer()->Clients().contains(QStringLiteral("Clone 10.78.0.2")); }));

    const QString local = QStringLiteral("127.0.0.1");
    TWsClient& operatorDesk = *FWorkstations.emplace_back(LogInAt(local, QStringLiteral("Operator")));
    TWsClient& member = *FWorkstations.emplace_back(LogInAt(local, QStringLiteral("Member")));
    TWsClient& mixer = *FWorkstations.emplace_back(LogInAt(local, QStringLiteral("Mixer")));
    TWsClient& agenda = *FWorkstations.emplace_back(LogInAt(local, QStringLiteral("Agenda")));
    for (auto& w : FWorkstations)
        w->StartPinging(200);

    std::mt19937 random(103);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int session = panel->spinSession->value();
    int results = 0;
    std::vector<std::int32_t> given; // deputies' cards that hold a temporary card
    const auto result = [&] {
        const int before = FMasterDb.Exec(QStringLiteral("select count(*) as n from vote.voting where event = 2"))
                               .rows.at(0).Int("n");
        FHall.With([&](rudivi::testing::TConsoleSim& sim) {
            for (int c = 0; c < kConsoles; ++c)
                sim.Status(c).Vote = std::uint8_t(pick(2));
        });
        // The previous result's row comes just before its mode ends.
        ASSERT_TRUE(ProcessUntil([&] {
            return operatorDesk.Send(QStringLiteral("RUN"), {TVariant::Integer(2), TVariant::Integer(1),
                                                             TVariant::Boolean(false)})
                       .Header == QStringLiteral("OK");
        }));
        ASSERT_TRUE(ProcessUntil([&] {
            return FMasterDb.Exec(QStringLiteral("select count(*) as n from vote.voting where event = 2"))
                       .rows.at(0).Int("n") > before;
        }));
        ++results;
    };

    // Every kind three times, in random order; the last change is a result.
    std::vector<int> kinds;
    for (int kind = 0; kind < 13; ++kind)
        kinds.insert(kinds.end(), 3, kind);
    std::shuffle(kinds.begin(), kinds.end(), random);
    kinds.push_back(0);
    const int kChanges = int(kinds.size());
    for (int i = 0; i < kChanges; ++i) {
        const int kind = kinds[size_t(i)];
        SCOPED_TRACE("change " + std::to_string(i) + ", kind " + std::to_string(kind));
        switch (kind) {
        case 0: // a registration and its result, which moves the protocol number on
            if (i == kChanges - 1) {
                ASSERT_EQ(operatorDesk.Send(QStringLiteral("TEST"), {TVariant::Boolean(false)}).Header, "OK");
            }
            ASSERT_NO_FATAL_FAILURE(result());
            break;
        case 1: // a new meeting number (each one new: no result shares a number by design)
            session += 1 + pick(3);
            panel->spinSession->setValue(session);
            break;
        case 2:
            panel->cbContinue->setChecked(!panel->cbContinue->isChecked());
            break;
        case 3:
            panel->spinProtocol->setValue(panel->spinProtocol->value() + 1 + pick(5));
            break;
        case 4:
            panel->spinGarnitura->setValue(18 + pick(40));
            break;
        case 5:
            ASSERT_EQ(operatorDesk.Send(QStringLiteral("TEST"), {TVariant::Boolean(pick(3) == 0)}).Header, "OK");
            break;
        case 6: { // a temporary card given, or one returned
            TDeputies& deputies = master.DeputyStore();
            if (!given.empty() && pick(2) == 0) {
                const size_t at = size_t(pick(int(given.size())));
                const std::int32_t own = given[at];
                std::int32_t held = -1;
                for (const TGridRow& row : deputies.Grid())
                    if (row.red && deputies.FindByCard(row.cardText.toInt()) &&
                        deputies.FindByCard(row.cardText.toInt())->privateCard == own)
                        held = row.cardText.toInt();
                ASSERT_GT(held, 0);
                ASSERT_TRUE(deputies.ReturnTmpCard(held));
                given.erase(given.begin() + std::ptrdiff_t(at));
            } else {
                const QStringList free = deputies.TmpCards();
                ASSERT_FALSE(free.isEmpty());
                std::int32_t own = 0;
                do
                    own = cards[size_t(kConsoles + pick(int(cards.size()) - kConsoles))];
                while (std::find(given.begin(), given.end(), own) != given.end());
                ASSERT_TRUE(deputies.GiveTmpCard(own, free[pick(int(free.size()))].toInt()));
                given.push_back(own);
            }
            break;
        }
        case 7: { // the entrance list from the entrance desk
            QList<std::int32_t> entrance;
            for (std::int32_t card : cards)
                if (pick(2) == 0)
                    entrance << card;
            ASSERT_EQ(member.Send(QStringLiteral("ENTRANCE"), {TVariant::Bytes(PackInts(entrance))}).Header, "OK");
            break;
        }
        case 8: { // a seat of the plan from the Mixer
            const int seat = pick(40);
            ASSERT_EQ(mixer.Send(QStringLiteral("SAVEPLACE"),
                                 {TVariant::Integer(seat), TVariant::Integer(1 + pick(99)),
                                  TVariant::Text(QStringLiteral("10.77.0.%1").arg(100 + seat)),
                                  TVariant::Text(QStringLiteral("Место %1.%2").arg(seat).arg(i))})
                          .Header,
                      "OK");
            break;
        }
        case 9: { // a stored file, or one deleted
            const QString name = QStringLiteral("schema%1.sch").arg(pick(4));
            if (pick(3) == 0) {
                mixer.Send(QStringLiteral("DELETEFILE"), {TVariant::Text(name)});
            } else {
                QByteArray bytes(64 + pick(4000), '\0');
                for (char& b : bytes)
                    b = char(pick(256));
                ASSERT_EQ(mixer.Send(QStringLiteral("SAVEFILE"), {TVariant::Text(name), TVariant::Bytes(bytes)}).Header,
                          "OK");
            }
            break;
        }
        case 10: // a stored text
            ASSERT_EQ(operatorDesk.Send(QStringLiteral("SAVETEXT"),
                                        {TVariant::Text(QStringLiteral("notes%1.txt").arg(pick(3))),
                                         TVariant::Text(QStringLiteral("Заметки ¤ %1").arg(random()))})
                          .Header,
                      "OK");
            break;
        case 11: // the agenda, as Agenda sends it
            ASSERT_EQ(agenda.Send(QStringLiteral("AGENDA"),
                                  {TVariant::Text(QStringLiteral("Повестка %1").arg(i)), TVariant::Text(QStringLiteral("Aux")),
                                   TVariant::Text(QStringLiteral("Info")), TVariant::Text(QStringLiteral("Speech"))})
                          .Header,
                      "OK");
            break;
        case 12: // the item and the speaker
            ASSERT_EQ(operatorDesk.Send(QStringLiteral("CHAPTER"),
                                        {TVariant::Text(QStringLiteral("Вопрос %1").arg(i)),
                                         TVariant::Text(QStringLiteral("Item %1").arg(i)), TVariant::Boolean(false)})
                          .Header,
                      "OK");
            ASSERT_EQ(operatorDesk.Send(QStringLiteral("SPEAKER"), {TVariant::Text(QStringLiteral("Докладчик %1").arg(i)),
                                                                     TVariant::Text(QStringLiteral("Speaker"))})
                          .Header,
                      "OK");
            break;
        }
        QCoreApplication::processEvents();
    }
    ASSERT_GE(results, 2);

    // The clone has taken every message once its database holds what the master's does.
    QStringList masterRows, cloneRows;
    ASSERT_TRUE(ProcessUntil([&] {
        masterRows = Dump(FMasterDb);
        cloneRows = Dump(FCloneDb);
        return master.TcpServer()->Queued(QStringLiteral("Clone")) == 0 && masterRows == cloneRows;
    })) << "master:\n" << masterRows.join(u'\n').toStdString() << "\nclone:\n" << cloneRows.join(u'\n').toStdString();
    EXPECT_FALSE(FClone->HasLine(QStringLiteral("Сообщение отклонено")));
    EXPECT_FALSE(FClone->HasLine(QStringLiteral("не выполнено")));

    const TMeetingSettings& settings = master.Settings();
    const link::TArrayOfVariant sessionValues = settings.SessionValues(false);
    const std::int32_t protocol = settings.Protocol();
    const QByteArray entrance = master.Meeting().With([](MeetingState& s) { return s.Entrance; });
    ASSERT_FALSE(settings.Test());

    // The master goes away without "BYE": the clone takes over.
    FWorkstations.clear();
    window->tabTest->CheckBox2->setChecked(true); // "Не посылать BYE"
    FProgram.reset();
    ASSERT_TRUE(FClone->WaitForLine(QStringLiteral("Потерян сервер. Режим основного сервера")))
        << FClone->Output().toStdString();
    const QString clone = QStringLiteral("10.78.0.2");
    auto newOperator = LogInAt(clone, QStringLiteral("Operator"));
    auto newMixer = LogInAt(clone, QStringLiteral("Mixer"));
    EXPECT_EQ(newOperator->Send(QStringLiteral("SESSION")).Values, sessionValues);
    EXPECT_EQ(FCloneDb.Exec(QStringLiteral("select protocol from files.configuration")).rows.at(0).Int("protocol"),
              protocol);
    EXPECT_EQ(newMixer->Send(QStringLiteral("GETENTRANCE")).Values, (link::TArrayOfVariant {TVariant::Bytes(entrance)}));

    const auto rowsWith = [&](std::int32_t number) {
        return FCloneDb
            .Exec(QStringLiteral("select count(*) as n from vote.voting where event = 2 and not test and session = %1 "
                                 "and protocol = %2")
                      .arg(sessionValues[0].AsInteger())
                      .arg(number))
            .rows.at(0).Int("n");
    };
    ASSERT_EQ(rowsWith(protocol), 0);
    ASSERT_EQ(rowsWith(protocol - 1), 1);
    // The new master's first result takes the next number, once; the number moves on.
    QElapsedTimer waited;
    waited.start();
    // The new master's consoles' block comes with its takeover.
    rudivi::testing::TWsReply run;
    for (;;) {
        run = newOperator->Send(QStringLiteral("RUN"), {TVariant::Integer(2), TVariant::Integer(1), TVariant::Boolean(false)});
        if (run.Header == QStringLiteral("OK") || waited.elapsed() > kPatienceMs)
            break;
        QThread::msleep(200);
    }
    ASSERT_EQ(run.Header, "OK") << FClone->Output().toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return rowsWith(protocol) == 1; })) << FClone->Output().toStdString();
    EXPECT_EQ(rowsWith(protocol - 1), 1);
    EXPECT_TRUE(ProcessUntil([&] {
        return FCloneDb.Exec(QStringLiteral("select protocol from files.configuration")).rows.at(0).Int("protocol") ==
               protocol + 1;
    }));
}

} // namespace
} // namespace rudivi::server
