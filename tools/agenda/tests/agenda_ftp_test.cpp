// The FTP archive against a real FTP server (pyftpdlib on 127.0.0.1:21 in the
// test's namespace): the start check and folders, storing, opening, storing
// under a new name with the file-list dialog answered by the test, the
// overwrite question, an empty folder, failures and the switch to local work.
#include "tools/agenda/agenda_program.h"
#include "tools/agenda/ftpfunc.h"

#include "runtime/questions.h"
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace rudivi::agenda {
namespace {

const QString kUser = u"anna"_qs;
// A password with every sign that parts an address: "/", "@", ":" and "%".
const QString kPassword = u"s3/cr@t:p%w"_qs;

QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(name.left(name.lastIndexOf(u'/')));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class AgendaFtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(UserHome() + u"/hall/root"_qs));
        ASSERT_TRUE(QDir().mkpath(AnonymousHome()));
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral(RUDIVI_SOURCE_DIR "/tools/agenda/tests/ftp_server.py"),
                     {kUser, kPassword, UserHome(), AnonymousHome()});
        ASSERT_TRUE(server.waitForStarted());
        QByteArray seen;
        while (!seen.contains("ready") && server.waitForReadyRead(20000))
            seen += server.readAll();
        ASSERT_TRUE(seen.contains("ready")) << seen.toStdString();
        auto scripted = std::make_unique<TScriptedQuestions>();
        questions = scripted.get();
        previous = SetQuestions(std::move(scripted));
    }
    void TearDown() override
    {
        SetQuestions(std::move(previous));
        StopServer();
        FtpRootDir.clear();
    }
    void StopServer()
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
    }
    QString UserHome() const { return dir.path() + u"/user"_qs; }
    QString AnonymousHome() const { return dir.path() + u"/anonymous"_qs; }
    QString Root() const { return UserHome() + u"/hall/root/"_qs; }
    QString UserAddress(const QString& hostPart = u"127.0.0.1"_qs) const
    {
        return u"ftp://"_qs + kUser + u':' + kPassword + u'@' + hostPart + u"/hall/root"_qs;
    }
    std::unique_ptr<TAgendaProgram> Program(const QString& address)
    {
        auto program = std::make_unique<TAgendaProgram>(dir.path() + u"/bin/"_qs, address, QDate(2026, 12, 16));
        program->ChooseRemoteName = [this](const QStringList& names, bool writable) -> std::optional<TListChoice> {
            listed = names;
            listedWritable = writable;
            if (!choice)
                return std::nullopt;
            TListChoice answer = *choice;
            answer.newValue = !ListCaptions(names).contains(answer.name);
            return answer;
        };
        program->SetupArchive();
        return program;
    }
    void Fill(TAgendaProgram& p)
    {
        p.Model.Lists[alMain] = {u"1. Бюджет\tBudget§Иванов"_qs, u"2. Разное"_qs};
        p.Model.Lists[alAux].clear();
        p.Model.Lists[alInit] = {u"Инициатива"_qs};
        p.Model.Lists[alSpeech] = {u"Иванов"_qs};
        p.MarkEdited();
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& asked : questions->Asked())
            texts << asked.message.text;
        return texts;
    }

    QTemporaryDir dir;
    QProcess server;
    TScriptedQuestions* questions = nullptr;
    std::unique_ptr<TQuestions> previous;
    std::optional<TListChoice> choice;
    QStringList listed;
    bool listedWritable = false;
};

TEST_F(AgendaFtpTest, StartMakesTheFoldersAndFetchesTheTemplatesWithAPlaceholder)
{
    WriteAll(Root() + u"Agenda/pattern.txt"_qs, ArchiveBytes({u"Шаблон"_qs}));
    WriteAll(Root() + u"Agenda/speech.txt"_qs, ArchiveBytes({u"Петров"_qs, u"Иванов"_qs}));
    auto p = Program(UserAddress());
    EXPECT_TRUE(p->UseFtp);
    EXPECT_FALSE(p->LocalEnabled);
    EXPECT_EQ(p->Status2, u"ftp://anna@127.0.0.1/hall/root"_qs) << "logged in, the password not shown";
    EXPECT_EQ(p->FtpPassword, kPassword);
    EXPECT_TRUE(QDir(Root() + u"Archive"_qs).exists());
    EXPECT_EQ(p->Model.Patterns, (QStringList{u"%"_qs, u"Шаблон"_qs}));
    EXPECT_EQ(p->Model.SpeakerTemplates, (QStringList{u"Иванов"_qs, u"Петров"_qs}));
    EXPECT_EQ(p->ArchiveName, u"2026-12-16"_qs);
}

TEST_F(AgendaFtpTest, MissingTemplatesEnableLocalWork)
{
    auto p = Program(UserAddress());
    EXPECT_TRUE(p->LocalEnabled);
    EXPECT_EQ(p->Model.Patterns, QStringList{u"%"_qs});
    EXPECT_TRUE(p->Model.SpeakerTemplates.isEmpty());
}

TEST_F(AgendaFtpTest, StoreWritesAllFourFilesAndOpenBringsThemBack)
{
    auto p = Program(UserAddress());
    Fill(*p);
    p->Store();
    EXPECT_EQ(Texts(), QStringList{u"Готово"_qs});
    EXPECT_FALSE(p->Model.AgendaEdited);
    EXPECT_TRUE(p->Status2.isEmpty());
    const QString base = Root() + u"Archive/2026-12-16"_qs;
    EXPECT_EQ(FileBytes(base + u".agda"_qs), QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(ArchiveItems(FileBytes(base + u".agdm"_qs)), p->Model.Lists[alMain]);

    // Storing again asks before it writes over the agenda.
    questions->AnswerButton(TMsgButton::No);
    p->Model.Lists[alMain] = {u"другой"_qs};
    p->Store();
    EXPECT_EQ(Texts().last(), u"Файл будет переписан. Продолжить?"_qs);
    EXPECT_NE(ArchiveItems(FileBytes(base + u".agdm"_qs)), QStringList{u"другой"_qs});

    const TAgendaLists stored{ArchiveItems(FileBytes(base + u".agdm"_qs)), {}, {u"Инициатива"_qs}, {u"Иванов"_qs}};
    auto reader = Program(UserAddress());
    reader->Model.Lists[alAux] = {u"останется ли?"_qs};
    choice = TListChoice{u"2026-12-16"_qs, false};
    reader->OpenArchive();
    EXPECT_EQ(listed, QStringList{u"2026-12-16.agdm"_qs});
    EXPECT_FALSE(listedWritable);
    EXPECT_EQ(reader->Model.Lists, stored);
    EXPECT_FALSE(reader->Model.AgendaEdited);
    EXPECT_TRUE(QFile::exists(base + u".agdm"_qs)); // a retrieval leaves the files
}

// An archived file that reads as no text is refused by name while the
// others of the agenda open; one plainly in another encoding reads right.
TEST_F(AgendaFtpTest, OpeningRefusesAMalformedFileByNameAndReadsTheOthers)
{
    const QString base = Root() + u"Archive/2026-12-15"_qs;
    WriteAll(base + u".agdm"_qs, u"Бюджет\r\n"_qs.toUtf8());
    WriteAll(base + u".agda"_qs, ArchiveBytes({u"Доп"_qs}) + "\x0A");
    WriteAll(base + u".agdi"_qs, ArchiveBytes({u"Инициатива"_qs}));
    WriteAll(base + u".spch"_qs, ArchiveBytes({}));
    WriteAll(Root() + u"Agenda/pattern.txt"_qs, ArchiveBytes({}));
    WriteAll(Root() + u"Agenda/speech.txt"_qs, ArchiveBytes({}));
    auto p = Program(UserAddress());
    choice = TListChoice{u"2026-12-15"_qs, false};
    ASSERT_TRUE(p->OpenArchive());
    EXPECT_EQ(p->Model.Lists[alMain], QStringList{u"Бюджет"_qs});
    EXPECT_TRUE(p->Model.Lists[alAux].isEmpty());
    EXPECT_EQ(p->Model.Lists[alInit], QStringList{u"Инициатива"_qs});
    EXPECT_FALSE(p->LocalEnabled) << "every file was retrieved";
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_EQ(Texts()[0], u"Файл \"Archive/2026-12-15.agda\" не прочитан: нечётное число байтов"_qs);
}

TEST_F(AgendaFtpTest, EmptyFolderSaysSoAndChangesNothing)
{
    auto p = Program(UserAddress());
    p->Model.Lists[alMain] = {u"своё"_qs};
    p->OpenArchive();
    EXPECT_EQ(Texts(), QStringList{u"Пустой каталог"_qs});
    EXPECT_EQ(p->Model.Lists[alMain], QStringList{u"своё"_qs});
}

TEST_F(AgendaFtpTest, StoreUnderANewNameAsksOnlyForAnExistingOne)
{
    auto p = Program(UserAddress());
    Fill(*p);
    choice = TListChoice{u"утро"_qs, true};
    p->StoreAs();
    EXPECT_TRUE(listedWritable);
    EXPECT_EQ(Texts(), QStringList{u"Готово"_qs});
    EXPECT_EQ(p->ArchiveName, u"утро"_qs);
    EXPECT_TRUE(QFile::exists(Root() + u"Archive/утро.spch"_qs));

    Fill(*p);
    questions->AnswerButton(TMsgButton::Yes);
    p->StoreAs();
    EXPECT_EQ(listed, QStringList{u"утро.agdm"_qs});
    EXPECT_EQ(Texts(), (QStringList{u"Готово"_qs, u"Файл будет переписан. Продолжить?"_qs, u"Готово"_qs}));

    choice.reset(); // cancelled: nothing asked, stored or changed
    Fill(*p);
    p->StoreAs();
    EXPECT_EQ(Texts().size(), 3);
    EXPECT_TRUE(p->Model.AgendaEdited);
}

TEST_F(AgendaFtpTest, AnonymousLoginWorksInTheFtpRoot)
{
    auto p = Program(u"ftp://127.0.0.1"_qs);
    EXPECT_TRUE(QDir(AnonymousHome() + u"/Archive"_qs).exists());
    Fill(*p);
    p->Store();
    EXPECT_TRUE(QFile::exists(AnonymousHome() + u"/Archive/2026-12-16.agdm"_qs));
}

TEST_F(AgendaFtpTest, PortInTheAddressIsNotUsed)
{
    auto p = Program(UserAddress(u"127.0.0.1:2121"_qs));
    EXPECT_EQ(p->FtpHost, u"127.0.0.1"_qs);
    EXPECT_NE(p->Status2, QString::fromUtf8(kNoFtpText));
    EXPECT_TRUE(QDir(Root() + u"Archive"_qs).exists());
}

TEST_F(AgendaFtpTest, FailedStoreKeepsTheEditsAndEnablesLocalWork)
{
    auto p = Program(UserAddress());
    Fill(*p);
    StopServer();
    p->Store();
    EXPECT_EQ(Texts().last(), u"Не сохранено"_qs);
    EXPECT_EQ(questions->Asked().last().message.kind, TMsgKind::Error);
    EXPECT_TRUE(p->Model.AgendaEdited);
    EXPECT_EQ(p->Status2, QString::fromUtf8(kEditedText));
    EXPECT_TRUE(p->LocalEnabled);
}

TEST_F(AgendaFtpTest, StoreFailingAtALaterListKeepsTheEditsAndStoresNothingAfterIt)
{
    auto p = Program(UserAddress());
    Fill(*p);
    // A folder under the initiatives' file name makes its upload fail after
    // the main and the additional lists went through.
    const QString base = Root() + u"Archive/2026-12-16"_qs;
    ASSERT_TRUE(QDir().mkpath(base + u".agdi"_qs));
    p->Store();
    EXPECT_EQ(Texts().last(), u"Не сохранено"_qs);
    EXPECT_EQ(questions->Asked().last().message.kind, TMsgKind::Error);
    EXPECT_EQ(ArchiveItems(FileBytes(base + u".agdm"_qs)), p->Model.Lists[alMain]);
    EXPECT_TRUE(QFile::exists(base + u".agda"_qs));
    EXPECT_FALSE(QFile::exists(base + u".spch"_qs));
    EXPECT_TRUE(p->Model.AgendaEdited);
    EXPECT_EQ(p->Status2, QString::fromUtf8(kEditedText));
    EXPECT_TRUE(p->LocalEnabled);
}

TEST_F(AgendaFtpTest, RetrievalDeletesOrRenamesOrKeepsTheFileByMode)
{
    auto p = Program(UserAddress());
    const TFtpLogin login{u"127.0.0.1"_qs, u"21"_qs, kUser, kPassword};
    const QByteArray bytes = ArchiveBytes({u"строка"_qs});
    const struct {
        int mode;
        bool kept, renamed;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const auto& c : cases) {
        const QString file = Root() + u"Archive/a.agdm"_qs;
        WriteAll(file, bytes);
        WriteAll(Root() + u"Archive/a.old"_qs, "older");
        QByteArray got;
        ASSERT_TRUE(FtpGetStream(login, kFtpTimeout, c.mode, u"Archive/a.agdm"_qs, got)) << c.mode;
        EXPECT_EQ(got, bytes) << c.mode;
        EXPECT_EQ(QFile::exists(file), c.kept) << c.mode;
        // Mode 2 keeps the retrieved file under the ".old" name, replacing
        // an older one; the other modes leave that older one alone.
        EXPECT_EQ(FileBytes(Root() + u"Archive/a.old"_qs), c.renamed ? bytes : QByteArray("older")) << c.mode;
    }
    QByteArray got = "stale";
    EXPECT_FALSE(FtpGetStream(login, kFtpTimeout, 0, u"Archive/missing.agdm"_qs, got));
    EXPECT_TRUE(got.isEmpty());
}

TEST_F(AgendaFtpTest, WrongPasswordFailsTheCheckAndLocalWorkMakesTheYearFolder)
{
    auto p = Program(u"ftp://anna:wrong@127.0.0.1/hall/root"_qs);
    EXPECT_EQ(p->Status2, QString::fromUtf8(kNoFtpText));
    EXPECT_TRUE(p->LocalEnabled);
    EXPECT_EQ(p->Model.Patterns, QStringList{QString::fromUtf8(kEmptyTemplatesText)});
    questions->AnswerButton(TMsgButton::Yes);
    p->SwitchLocal(QDate(2026, 12, 16));
    EXPECT_FALSE(p->UseFtp);
    EXPECT_FALSE(p->LocalEnabled);
    const QString folder = dir.path() + u"/bin/Data/Archive/2026/"_qs;
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(p->ArchiveName, folder + u"2026-12-16"_qs);
    EXPECT_EQ(p->Model.Patterns, QStringList{u"%"_qs});
}

TEST(FtpMaskTest, WholeNameMatchesIgnoringCase)
{
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"2026-12-16.agdm", "*.agdm", true},  {"2026-12-16.AGDM", "*.agdm", true},
        {"2026-12-16.agdm.bak", "*.agdm", false}, {"Archive/a.agdm", "*.agdm", true},
        {"a.agdm", "?.agdm", true},           {"ab.agdm", "?.agdm", false},
        {"утро.agdm", "УТРО.agdm", true},     {"x", "", false},
        {"", "*", true},                      {"abc", "a*c*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " ~ " << c.mask;
}

// A listing whose entries carry a folder part gives the bare names; the
// mask is matched against the whole listed name.
TEST(FtpMaskTest, ListedNamesAreBareAndMatchedWhole)
{
    const QByteArray listing = "Archive/2026-12-16.agdm\r\n2026-12-17.AGDM\r\nArchive/2026-12-16.agda\r\n\r\n"
                               "old/2026-12-15.agdm\n";
    EXPECT_EQ(ListedNames(listing, u"*.agdm"_qs),
              (QStringList{u"2026-12-16.agdm"_qs, u"2026-12-17.AGDM"_qs, u"2026-12-15.agdm"_qs}));
    EXPECT_TRUE(ListedNames(listing, u"2026-12-16.agdm"_qs).isEmpty()); // listed as Archive/...
    EXPECT_EQ(ListedNames(listing, u"2026-12-17.agdm"_qs), QStringList{u"2026-12-17.AGDM"_qs});
    EXPECT_TRUE(ListedNames(QByteArray(), u"*"_qs).isEmpty());
}

TEST(FtpListDialogTest, NamesWithForbiddenCharactersAreNotTaken)
{
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a*", "a?", "<a>", "a|b", "a+b", "#1", "50%", "\"q\"", "a\tb"})
        EXPECT_FALSE(ListNameAcceptable(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"2026-12-16", "утро", "a b.c"})
        EXPECT_TRUE(ListNameAcceptable(QString::fromUtf8(good))) << good;
    EXPECT_EQ(ListCaptions({u"a.agdm"_qs, u"b"_qs}), (QStringList{u"a"_qs, u"b"_qs}));
}

} // namespace
} // namespace rudivi::agenda
