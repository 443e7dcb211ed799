// Agenda's archive commands on a local folder tree: "Новая", "Из архива...",
// "В архив" and "В архив как..." with their questions answered by the test,
// and a speaker typed on the speakers page joining the templates.
#include "tools/agenda/agenda_program.h"

#include "runtime/questions.h"
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rudivi::agenda {
namespace {

class AgendaLocalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto scripted = std::make_unique<TScriptedQuestions>();
        script = scripted.get();
        previous = SetQuestions(std::move(scripted));
    }
    void TearDown() override { SetQuestions(std::move(previous)); }

    std::unique_ptr<TAgendaProgram> Start(const QDate& today = QDate(2026, 12, 16))
    {
        auto p = std::make_unique<TAgendaProgram>(dir.path() + u"/bin/"_qs, u"Data"_qs, today);
        p->SetupArchive();
        return p;
    }
    QString Year(int year) const { return dir.path() + u"/bin/Data/Archive/"_qs + QString::number(year) + u'/'; }
    static QStringList Items(const QString& file)
    {
        const auto bytes = ReadFileBytes(file);
        return bytes ? ArchiveItems(*bytes) : QStringList{u"<none>"_qs};
    }
    QStringList AskedTexts() const
    {
        QStringList texts;
        for (const auto& asked : script->Asked())
            if (asked.kind == TScriptedQuestions::TKind::Message)
                texts << asked.message.text;
        return texts;
    }

    QTemporaryDir dir;
    TScriptedQuestions* script = nullptr;
    std::unique_ptr<TQuestions> previous;
};

// "В архив" asks before it writes over the agenda of that name; No leaves
// the files and the edits, Yes keeps the older file as ".bak".
TEST_F(AgendaLocalTest, StoreAsksBeforeWritingOverAndKeepsABackup)
{
    auto p = Start();
    const QString base = Year(2026) + u"2026-12-16"_qs;
    ASSERT_EQ(p->ArchiveName, base);
    p->Model.Lists[alMain] = {u"Первый"_qs};
    p->MarkEdited();
    p->Store();
    EXPECT_TRUE(AskedTexts().isEmpty());
    EXPECT_EQ(Items(base + u".agdm"_qs), QStringList{u"Первый"_qs});
    EXPECT_FALSE(p->Model.AgendaEdited);
    EXPECT_TRUE(p->Status2.isEmpty());

    p->Model.Lists[alMain] = {u"Второй"_qs};
    p->MarkEdited();
    script->AnswerButton(TMsgButton::No);
    p->Store();
    EXPECT_EQ(AskedTexts(), QStringList{u"Файл существует. Переписать?"_qs});
    EXPECT_EQ(Items(base + u".agdm"_qs), QStringList{u"Первый"_qs});
    EXPECT_TRUE(p->Model.AgendaEdited);

    script->AnswerButton(TMsgButton::Yes);
    p->Store();
    EXPECT_EQ(Items(base + u".agdm"_qs), QStringList{u"Второй"_qs});
    EXPECT_EQ(Items(base + u".agdm.bak"_qs), QStringList{u"Первый"_qs});
    EXPECT_FALSE(p->Model.AgendaEdited);
}

// "В архив как..." takes the chosen name for the caption and the later
// stores, writes no backup; "Из архива..." asks first when there are edits
// and brings the lists back under the caption of the file.
TEST_F(AgendaLocalTest, StoreUnderANewNameAndOpenItAgain)
{
    auto p = Start();
    p->Model.Lists[alMain] = {u"Вопрос"_qs};
    p->Model.Lists[alSpeech] = {u"Иванов"_qs};
    const QString chosen = Year(2026) + u"сессия"_qs;
    script->AnswerFile(chosen + u".agdm"_qs);
    p->StoreAs();
    EXPECT_EQ(p->ArchiveName, chosen);
    EXPECT_EQ(p->Caption, u"Подготовка повестки дня - "_qs + chosen);
    EXPECT_EQ(Items(chosen + u".agdm"_qs), QStringList{u"Вопрос"_qs});
    EXPECT_EQ(Items(chosen + u".spch"_qs), QStringList{u"Иванов"_qs});
    EXPECT_FALSE(QFile::exists(chosen + u".agda"_qs)); // an empty list is not written
    EXPECT_FALSE(QFile::exists(chosen + u".agdm.bak"_qs));

    auto reader = Start();
    reader->Model.Lists[alMain] = {u"Правка"_qs};
    reader->MarkEdited();
    script->AnswerButton(TMsgButton::No);
    reader->OpenArchive();
    EXPECT_EQ(reader->Model.Lists[alMain], QStringList{u"Правка"_qs});
    EXPECT_TRUE(reader->Model.AgendaEdited);

    script->AnswerButton(TMsgButton::Yes);
    script->AnswerFile(chosen + u".agdm"_qs);
    reader->OpenArchive();
    EXPECT_EQ(reader->Model.Lists[alMain], QStringList{u"Вопрос"_qs});
    EXPECT_EQ(reader->Model.Lists[alSpeech], QStringList{u"Иванов"_qs});
    EXPECT_EQ(reader->ArchiveName, chosen);
    EXPECT_EQ(reader->Caption, u"Подготовка повестки дня - "_qs + chosen);
    EXPECT_FALSE(reader->Model.AgendaEdited);
    // A cancelled dialog changes nothing.
    script->AnswerFile(QString());
    reader->OpenArchive();
    EXPECT_EQ(reader->ArchiveName, chosen);
}

// "Новая" asks every time; on the first day of a new year the day's name
// lies in the folder of the year the program started in.
TEST_F(AgendaLocalTest, NewNamesTheDayInTheFolderOfTheStartYear)
{
    auto p = Start(QDate(2026, 12, 31));
    p->Model.Lists[alMain] = {u"Вопрос"_qs};
    script->AnswerButton(TMsgButton::No);
    EXPECT_FALSE(p->New(QDate(2027, 1, 1)));
    EXPECT_EQ(p->Model.Lists[alMain], QStringList{u"Вопрос"_qs});
    EXPECT_EQ(p->ArchiveName, Year(2026) + u"2026-12-31"_qs);

    script->AnswerButton(TMsgButton::Yes);
    EXPECT_TRUE(p->New(QDate(2027, 1, 1)));
    EXPECT_TRUE(p->Model.Lists[alMain].isEmpty());
    EXPECT_EQ(p->ArchiveName, Year(2026) + u"2027-01-01"_qs);
    EXPECT_EQ(AskedTexts(), (QStringList{u"Данные будут потеряны. Продолжить?"_qs,
                                         u"Данные будут потеряны. Продолжить?"_qs}));
}

// A new speaker stored on the speakers page joins the sorted speaker
// templates; a local archive writes them to speech.txt at once.
TEST_F(AgendaLocalTest, ANewSpeakerJoinsTheTemplatesAndTheLocalFile)
{
    auto p = Start();
    p->Model.SpeakerTemplates = {u"Петров"_qs};
    p->Model.ChoosePage(alSpeech);
    ASSERT_TRUE(p->Done(u"Иванов"_qs, QString(), {}));
    EXPECT_EQ(p->Model.SpeakerTemplates, (QStringList{u"Иванов"_qs, u"Петров"_qs}));
    EXPECT_TRUE(p->Model.TemplatesEdited);
    EXPECT_EQ(Items(p->DataPath + u"speech.txt"_qs), (QStringList{u"Иванов"_qs, u"Петров"_qs}));
    // Closing asks about the agenda first, then about the templates.
    script->AnswerButton(TMsgButton::Yes);
    script->AnswerButton(TMsgButton::Cancel);
    EXPECT_FALSE(p->CanClose());
    EXPECT_EQ(AskedTexts(), (QStringList{u"Данные будут потеряны. Выйти из программы?"_qs,
                                         u"Шаблоны не сохранены. Выйти из программы?"_qs}));
}

} // namespace
} // namespace rudivi::agenda
