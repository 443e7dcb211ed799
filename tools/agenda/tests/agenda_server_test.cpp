// Agenda's exchanges against the real Server in the test's namespace, with a
// scripted Operator that receives the pushes and reads the file store.
#include "tools/agenda/agenda_program.h"

#include "runtime/cp1251.h"
#include "runtime/questions.h"
#include "runtime/text_file.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/wsclient/ws_client.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <csignal>
#include <iostream>

namespace rudivi::agenda {
namespace {

using link::TVariant;
using rudivi::testing::TWsClient;
using server::testing::TServerFolder;
using server::testing::TServerRun;

// Each case gets its own Server on a fresh database, an Operator client that is logged in and
// pinging, and an Agenda program aimed at that Server on loopback, with scripted questions
// installed last.
class AgendaServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        // If this assertion fails, SetUp stops here and the later members stay null; TearDown
        // checks op and run for null before using them.
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
        // A database of its own for each case, since cases run side by side.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The lowercased case name keeps the databases of parallel cases apart:
        // "EmptyMainListSendsNothing" becomes "agenda_emptymainlistsendsnothing".
        folder = std::make_unique<TServerFolder>(*env, "agenda_" + QString::fromStdString(name).toLower().toStdString(), true);
        run = std::make_unique<TServerRun>(*folder);
        // The Server serves the workstations once its start-up has decided the meeting.
        QElapsedTimer started;
        started.start();
        // The loop waits in 500 ms steps on lines containing "заседание". It stops only when
        // MeetingDecided sees one of its two lines or patience runs out, so any other line
        // containing that word does not end the wait.
        while (started.elapsed() < server::testing::kPatienceMs && !MeetingDecided())
            run->WaitForLine(u"заседание"_qs, 500);
        ASSERT_TRUE(MeetingDecided()) << run->Output().toStdString();
        op = std::make_unique<TWsClient>(u"127.0.0.1"_qs, kServerPort);
        QElapsedTimer waited;
        waited.start();
        // LogIn is retried every 200 ms until it succeeds or patience runs out; the Connected
        // check below tells which one happened.
        while (!op->LogIn(u"Operator"_qs) && waited.elapsed() < server::testing::kPatienceMs)
            QThread::msleep(200);
        ASSERT_TRUE(op->Connected()) << run->Output().toStdString();
        op->StartPinging(100);
        // The data path is relative to the Server's folder, and the fixed date gives the day's
        // archive the name 2026-12-16.
        program = std::make_unique<TAgendaProgram>(folder->Path(), u"./Data/"_qs, QDate(2026, 12, 16));
        program->Server.address = u"127.0.0.1"_qs;
        // This read timeout bounds how long Fetch and Send wait on a Server that is stopped in
        // UnansweredOrRefusedFetchKeepsTheLists.
        program->Server.readTimeoutMs = 3000;
        program->SetupArchive();
        auto scripted = std::make_unique<TScriptedQuestions>();
        questions = scripted.get();
        previous = SetQuestions(std::move(scripted));
    }
    void TearDown() override
    {
        SetQuestions(std::move(previous));
        if (op)
            op->StopPinging();
        // This only runs when the case failed. It waits up to a second for a line that marks the
        // end of the output, and prints the collected Server output only if that wait times out.
        if (HasFailure() && run && run->WaitForLine(u"\x01"_qs, 1000) == false)
            std::cout << run->Output().toStdString() << std::endl;
    }
    bool MeetingDecided() const
    {
        // Either line shows that start-up has decided whether the meeting is a working one or a
        // test one.
        return run->HasLine(u"Рабочее заседание?» — ответ"_qs) || run->HasLine(u"Тестовое заседание"_qs);
    }
    QString LoadText(const QString& name)
    {
        // Pinging is paused around the request and started again afterwards, so the client sends
        // nothing else during the exchange.
        op->StopPinging();
        const auto reply = op->Send(u"LOADTEXT"_qs, {TVariant::Text(name)});
        op->StartPinging(100);
        // A refused request and an empty reply both give an empty string, so an absent file and an
        // empty file look the same to the checks.
        return reply.Header == "OK" && !reply.Values.empty() ? reply.Values[0].AsText() : QString();
    }
    QStringList Texts() const
    {
        // Unlike the local test, this collects the text of every question asked, whatever its
        // kind, including the "Выполнено" notices.
        QStringList texts;
        for (const auto& asked : questions->Asked())
            texts << asked.message.text;
        return texts;
    }

    std::unique_ptr<TServerFolder> folder;
    std::unique_ptr<TServerRun> run;
    std::unique_ptr<TWsClient> op;
    std::unique_ptr<TAgendaProgram> program;
    TScriptedQuestions* questions = nullptr;
    std::unique_ptr<TQuestions> previous;
};

TEST_F(AgendaServerTest, SendReachesTheOperatorAndTheFileStore)
{
    // The four lists in order are main, additional, initiative and speakers; the checks below map
    // them to agdm, agda, agdi and spch.
    program->Model.Lists = {QStringList{u"1. Бюджет\tBudget§Иванов"_qs, u"2. Разное"_qs}, QStringList{u"Доп"_qs},
                            QStringList{}, QStringList{u"Иванов"_qs}};
    program->MarkEdited();
    // No answer is queued, yet the confirmation below still shows the send going through to the
    // file store.
    program->Send();
    EXPECT_EQ(Texts(), (QStringList{u"Повестка и список на сервере будут переписаны. Продолжить?"_qs, u"Выполнено"_qs}));
    EXPECT_FALSE(program->Model.AgendaEdited);
    EXPECT_TRUE(op->WaitForPush(u"AGENDA"_qs, std::chrono::seconds(20)).has_value());
    // Each item is stored with CRLF after it, including the last one; the empty third list is
    // stored as an empty text.
    EXPECT_EQ(LoadText(u"agenda.agdm"_qs), u"1. Бюджет\tBudget§Иванов\r\n2. Разное\r\n"_qs);
    EXPECT_EQ(LoadText(u"agenda.agda"_qs), u"Доп\r\n"_qs);
    EXPECT_EQ(LoadText(u"agenda.agdi"_qs), QString());
    EXPECT_EQ(LoadText(u"agenda.spch"_qs), u"Иванов\r\n"_qs);

    // Fetching gives the same lists back.
    const TAgendaLists sent = program->Model.Lists;
    program->Model.Clear();
    program->Fetch();
    EXPECT_EQ(program->Model.Lists, sent);

    // The additional list alone; the edited state stays.
    program->Model.Lists[alAux] = {u"Новый доп"_qs};
    program->MarkEdited();
    op->ClearPushes();
    // Only agenda.agda is rewritten and the AGENDAUX push follows; unlike Send, the edited mark
    // stays set.
    program->SendAux();
    EXPECT_TRUE(op->WaitForPush(u"AGENDAUX"_qs, std::chrono::seconds(20)).has_value());
    EXPECT_EQ(LoadText(u"agenda.agda"_qs), u"Новый доп\r\n"_qs);
    EXPECT_TRUE(program->Model.AgendaEdited);
}

TEST_F(AgendaServerTest, EmptyMainListSendsNothing)
{
    program->Model.Lists[alAux] = {u"Доп"_qs};
    // With the main list empty, Send asks nothing and stores nothing; the additional list is not
    // sent on its own.
    program->Send();
    EXPECT_TRUE(questions->Asked().isEmpty());
    EXPECT_EQ(LoadText(u"agenda.agda"_qs), QString());
}

TEST_F(AgendaServerTest, TemplatesTravelWithoutTheirPlaceholder)
{
    // The placeholder at the head of the patterns is stamped with the time. "Выполнено 2+1" counts
    // 2 patterns and 1 speaker, and pattern.txt holds the patterns without the placeholder.
    program->Model.Patterns = TemplatesWithPlaceholder({u"Шаблон 1"_qs, u"Шаблон 2"_qs});
    program->Model.StampPlaceholder(QDateTime::currentDateTime());
    program->Model.SpeakerTemplates = {u"Иванов"_qs};
    program->Model.TemplatesEdited = true;
    program->SendTemplates();
    EXPECT_EQ(Texts().last(), u"Выполнено 2+1"_qs);
    EXPECT_FALSE(program->Model.TemplatesEdited);
    EXPECT_EQ(LoadText(u"pattern.txt"_qs), u"Шаблон 1\r\nШаблон 2\r\n"_qs);

    // Two rounds of fetching and sending show that the placeholder is put back as "%" on each
    // fetch but never stored, so the patterns do not grow.
    for (int round = 0; round < 2; ++round) {
        program->Model.Patterns.clear();
        program->FetchTemplates();
        EXPECT_EQ(program->Model.Patterns, (QStringList{u"%"_qs, u"Шаблон 1"_qs, u"Шаблон 2"_qs}));
        program->SendTemplates();
    }
    EXPECT_EQ(LoadText(u"pattern.txt"_qs), u"Шаблон 1\r\nШаблон 2\r\n"_qs);
    // A local archive keeps the fetched templates beside its data.
    EXPECT_EQ(ArchiveItems(*ReadFileBytes(program->DataPath + u"speech.txt"_qs)), QStringList{u"Иванов"_qs});
}

TEST_F(AgendaServerTest, TitleIsStoredUnderTheTypedName)
{
    // With one language empty, it refuses before asking for a file name.
    program->SaveTitle(u"Сессия"_qs, QString());
    EXPECT_EQ(Texts(), QStringList{u"Заполните данные на обоих языках"_qs});
    // A cancelled name prompt stores nothing and adds no message, so the last text is still the
    // earlier refusal.
    questions->AnswerInput(std::nullopt);
    program->SaveTitle(u"Сессия"_qs, u"Session"_qs);
    EXPECT_EQ(Texts().last(), u"Заполните данные на обоих языках"_qs);
    questions->AnswerInput(u"anthem.txt"_qs);
    // The Russian side is trimmed and the pair is stored as one tab-separated line with no line
    // end.
    program->SaveTitle(u" Гимн "_qs, u"Anthem"_qs);
    EXPECT_EQ(Texts().last(), u"Выполнено"_qs);
    EXPECT_EQ(LoadText(u"anthem.txt"_qs), u"Гимн\tAnthem"_qs);
}

// Texts put into the file store as files rather than by "SAVETEXT" (here by
// the Mixer's "SAVEFILE", as the Server's "Записать файл в DB" does): what is
// plainly another encoding is fetched right, what reads as no text is
// refused by name and its list stays empty, and a long line is cut.
TEST_F(AgendaServerTest, StoredTextsInOtherEncodingsAreReadRightOrRefusedByName)
{
    // The Mixer puts raw bytes into the file store, so the reader has to cope with whatever
    // encoding they are in.
    auto mixer = std::make_unique<TWsClient>(u"127.0.0.1"_qs, kServerPort);
    ASSERT_TRUE(mixer->LogIn(u"Mixer"_qs));
    const QString main = u"1. О бюджете\tBudget§Иванов\r\n2. Разное\r\n"_qs;
    const QByteArray little = EncodeText(main, TextEncoding::Utf16LE, false);
    // The item is 500 characters over the limit; reading cuts it to exactly kMaxAgendaLineLength.
    const QString longItem = QString(kMaxAgendaLineLength + 500, u'я');
    const struct {
        QString name;
        QByteArray bytes;
    } stored[] = {
        {u"agenda.agdm"_qs, main.toUtf8()},
        {u"agenda.agda"_qs, EncodeText(u"Доп\r\n"_qs, TextEncoding::Utf16BE, true)},
        {u"agenda.agdi"_qs, "\x01" + little},
        {u"agenda.spch"_qs, EncodeText(u"Иванов\r\n"_qs + longItem + u"\r\n"_qs, TextEncoding::Utf16LE, true)},
    };
    for (const auto& file : stored)
        ASSERT_EQ(mixer->Send(u"SAVEFILE"_qs, {TVariant::Text(file.name), TVariant::Bytes(file.bytes)}).Header, "OK");
    program->Fetch();
    EXPECT_EQ(program->Model.Lists[alMain], (QStringList{u"1. О бюджете\tBudget§Иванов"_qs, u"2. Разное"_qs}));
    EXPECT_EQ(program->Model.Lists[alAux], QStringList{u"Доп"_qs});
    EXPECT_TRUE(program->Model.Lists[alInit].isEmpty());
    EXPECT_EQ(program->Model.Lists[alSpeech], (QStringList{u"Иванов"_qs, longItem.left(kMaxAgendaLineLength)}));
    // Only the shifted file causes a question, and it is a warning; the UTF-8 and UTF-16 files
    // read silently.
    ASSERT_EQ(questions->Asked().size(), 1);
    EXPECT_EQ(questions->Asked()[0].message.kind, TMsgKind::Warning);
    EXPECT_EQ(Texts()[0],
              u"Текст \"agenda.agdi\" не прочитан: байты не читаются как текст (сдвиг на нечётный байт или другая кодировка)"_qs);

    // The templates go through the same reader.
    ASSERT_EQ(mixer->Send(u"SAVEFILE"_qs, {TVariant::Text(u"speech.txt"_qs), TVariant::Bytes(QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16))})
                  .Header,
              "OK");
    ASSERT_EQ(mixer->Send(u"SAVEFILE"_qs, {TVariant::Text(u"pattern.txt"_qs), TVariant::Bytes(ToCp1251(u"Шаблон\r\n"_qs))})
                  .Header,
              "OK");
    // The CP1251 patterns read right, while the PNG header in speech.txt is refused by name and
    // leaves SpeakerTemplates empty.
    program->FetchTemplates();
    EXPECT_EQ(program->Model.Patterns, (QStringList{u"%"_qs, u"Шаблон"_qs}));
    EXPECT_TRUE(program->Model.SpeakerTemplates.isEmpty());
    ASSERT_EQ(questions->Asked().size(), 2);
    EXPECT_TRUE(Texts()[1].startsWith(u"Текст \"speech.txt\" не прочитан"_qs)) << Texts()[1].toStdString();
}

TEST_F(AgendaServerTest, UnansweredOrRefusedFetchKeepsTheLists)
{
    program->Model.Lists[alMain] = {u"своё"_qs};
    program->MarkEdited();
    // A Server that takes the connection but never answers.
    ASSERT_TRUE(run->Signal(SIGSTOP));
    questions->AnswerButton(TMsgButton::Yes);
    // Even after Yes to dropping the edits, a failed fetch keeps the lists and the edited mark.
    program->Fetch();
    // The Server is resumed here only so that it can take the SIGKILL below.
    ASSERT_TRUE(run->Signal(SIGCONT));
    EXPECT_EQ(program->Model.Lists[alMain], QStringList{u"своё"_qs});
    EXPECT_TRUE(program->Model.AgendaEdited);

    // A Server that is gone.
    ASSERT_TRUE(run->Signal(SIGKILL));
    run->WaitForEnd();
    questions->AnswerButton(TMsgButton::Yes);
    program->Fetch();
    EXPECT_EQ(program->Model.Lists[alMain], QStringList{u"своё"_qs});
    EXPECT_TRUE(program->Model.AgendaEdited);
    // Sending to a Server that is gone ends with an error message, and the edits stay marked.
    program->Send();
    EXPECT_EQ(Texts().last(), u"Нет связи с сервером"_qs);
    EXPECT_EQ(questions->Asked().last().message.kind, TMsgKind::Error);
    EXPECT_TRUE(program->Model.AgendaEdited);
}

} // namespace
} // namespace rudivi::agenda
