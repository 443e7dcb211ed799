// The agenda's files: item lines, list texts, archive bytes, the local store
// with its backups, templates, and the editor's rules on the lists.
#include "tools/agenda/agenda_files.h"
#include "tools/agenda/agenda_model.h"

#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rudivi::agenda {
namespace {

QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AgendaFilesTest, ItemLinesCarryTabAndSpeakersOnlyWhenPresent)
{
    const struct {
        const char* russian;
        const char* velmor;
        QStringList speakers;
        const char* line;
    } cases[] = {
        {"О бюджете", "", {}, "О бюджете"},
        {"О бюджете", "", {"Иванов", "Петров"}, "О бюджете§Иванов;Петров"},
        {"О бюджете", "Budget", {}, "О бюджете\tBudget"},
        {"  О бюджете\r\n ", " Budget ", {" Иванов "}, "О бюджете\tBudget§Иванов"},
        {"Пункт\tс табуляцией", "", {}, "Пункт с табуляцией"},
        {"", "Budget", {}, "\tBudget"},
        {"-1", "", {}, "-1"},
        {"12 вопрос", "", {}, "12 вопрос"},
    };
    for (const auto& c : cases) {
        const auto line = BuildItem(QString::fromUtf8(c.russian), QString::fromUtf8(c.velmor), c.speakers);
        ASSERT_TRUE(line.has_value()) << c.russian;
        EXPECT_EQ(*line, QString::fromUtf8(c.line));
        const TEditorTexts back = SetTopic(*line);
        EXPECT_EQ(BuildItem(back.russian, back.velmor, back.speakers), line);
    }
}

TEST(AgendaFilesTest, RefusedItems)
{
    const struct {
        const char* russian;
        const char* velmor;
        QStringList speakers;
    } cases[] = {
        {"", "", {}},         {"  ", "\r\n", {"Иванов"}}, {"12", "", {}},         {"$1F", "", {}},
        {"О бюджете", "7", {}}, {"0", "Budget", {}},       {"Цена § 5", "", {}},  {"О бюджете", "", {"Ива§нов"}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BuildItem(QString::fromUtf8(c.russian), QString::fromUtf8(c.velmor), c.speakers).has_value())
            << c.russian << " / " << c.velmor;
}

TEST(AgendaFilesTest, ListTextsAndArchiveBytes)
{
    EXPECT_EQ(ListText({}), QString());
    EXPECT_EQ(ListText({u"а"_qs, u"б"_qs}), u"а\r\nб\r\n"_qs);
    EXPECT_EQ(ReadStoredAgendaText(u"agenda.agdm"_qs, u"а\r\nб\r\n"_qs).items, (QStringList{u"а"_qs, u"б"_qs}));
    EXPECT_EQ(ArchiveBytes({}), QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(ArchiveBytes({u"A"_qs}), QByteArray("\xFF\xFE" "A\0\r\0\n\0", 8));
    const QStringList items{u"Повестка\tAgenda§Иванов"_qs, u"2. Второй"_qs};
    EXPECT_EQ(ArchiveItems(ArchiveBytes(items)), items);
    // Written by another tool without a signature: Windows-1251.
    EXPECT_EQ(ArchiveItems(QByteArray("\xCF\xF3\xED\xEA\xF2\r\n\xC2\xF2\xEE\xF0\xEE\xE9")),
              (QStringList{u"Пункт"_qs, u"Второй"_qs}));
}

TEST(AgendaFilesTest, FolderAndDayName)
{
    EXPECT_EQ(DayBaseName(QDate(2026, 1, 5)), u"2026-01-05"_qs);
    EXPECT_EQ(LocalArchiveFolder(u"/d/Data/"_qs, 2025), u"/d/Data/Archive/2025/"_qs);
}

class LocalStoreTest : public ::testing::Test {
protected:
    QString Base() const { return dir.path() + u"/Archive/2026/2026-03-01"_qs; }
    QTemporaryDir dir;
};

TEST_F(LocalStoreTest, EmptyListLeavesItsOlderFileAndLoadingBringsItBack)
{
    TAgendaLists first{QStringList{u"м1"_qs}, QStringList{u"д1"_qs}, QStringList{u"и1"_qs}, QStringList{u"в1"_qs}};
    ASSERT_FALSE(StoreLocalAgenda(Base(), first, true).has_value());
    TAgendaLists second{QStringList{u"м2"_qs}, QStringList{}, QStringList{u"и2"_qs}, QStringList{}};
    ASSERT_FALSE(StoreLocalAgenda(Base(), second, true).has_value());
    EXPECT_FALSE(QFile::exists(Base() + u".agda.bak"_qs));
    TAgendaLists loaded;
    QStringList refusals;
    LoadLocalAgenda(Base(), loaded, refusals);
    EXPECT_TRUE(refusals.isEmpty());
    EXPECT_EQ(loaded[alMain], second[alMain]);
    EXPECT_EQ(loaded[alAux], first[alAux]);
    EXPECT_EQ(loaded[alSpeech], first[alSpeech]);
}

TEST_F(LocalStoreTest, BackupKeepsTheVersionBeforeTheFirstStore)
{
    TAgendaLists lists{QStringList{u"исходный"_qs}, {}, {}, {}};
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, true).has_value());
    EXPECT_FALSE(QFile::exists(Base() + u".agdm.bak"_qs));
    lists[alMain] = QStringList{u"первый"_qs};
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, true).has_value());
    lists[alMain] = QStringList{u"второй"_qs};
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, true).has_value());
    EXPECT_EQ(ArchiveItems(ReadAll(Base() + u".agdm.bak"_qs)), QStringList{u"исходный"_qs});
    EXPECT_EQ(ArchiveItems(ReadAll(Base() + u".agdm"_qs)), QStringList{u"второй"_qs});
}

TEST_F(LocalStoreTest, StoreUnderANewNameMakesNoBackup)
{
    TAgendaLists lists{QStringList{u"а"_qs}, {}, {}, {}};
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, false).has_value());
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, false).has_value());
    EXPECT_FALSE(QFile::exists(Base() + u".agdm.bak"_qs));
}

TEST_F(LocalStoreTest, LoadingEmptiesAListWhoseFileIsMissing)
{
    TAgendaLists lists{QStringList{u"м"_qs}, {}, {}, {}};
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, true).has_value());
    TAgendaLists open{QStringList{u"старое"_qs}, QStringList{u"старое"_qs}, QStringList{u"старое"_qs}, {}};
    QStringList refusals;
    LoadLocalAgenda(Base(), open, refusals);
    EXPECT_EQ(open[alMain], QStringList{u"м"_qs});
    EXPECT_TRUE(open[alAux].isEmpty());
    EXPECT_TRUE(open[alInit].isEmpty());
    EXPECT_TRUE(refusals.isEmpty());
}

// A file of the agenda that is no text is refused by name; the others load.
TEST_F(LocalStoreTest, AMalformedFileIsRefusedByNameAndTheOthersLoad)
{
    TAgendaLists lists{QStringList{u"м"_qs}, {}, QStringList{u"и"_qs}, {}};
    ASSERT_FALSE(StoreLocalAgenda(Base(), lists, true).has_value());
    QFile odd(Base() + u".agdi"_qs);
    ASSERT_TRUE(odd.open(QIODevice::Append));
    odd.write("\x0A"); // an odd number of bytes after the UTF-16 signature
    odd.close();
    TAgendaLists open;
    QStringList refusals;
    LoadLocalAgenda(Base(), open, refusals);
    EXPECT_EQ(open[alMain], QStringList{u"м"_qs});
    EXPECT_TRUE(open[alInit].isEmpty());
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0], u"Файл \""_qs + Base() + u".agdi\" не прочитан: нечётное число байтов"_qs);
}

TEST_F(LocalStoreTest, FailedStoreSaysWhyAndWritesNoLaterList)
{
    ASSERT_TRUE(QDir().mkpath(Base() + u".agdm"_qs)); // a folder in the file's place
    TAgendaLists lists{QStringList{u"м"_qs}, QStringList{u"д"_qs}, {}, {}};
    const auto failure = StoreLocalAgenda(Base(), lists, false);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(QFile::exists(Base() + u".agda"_qs));
}

TEST_F(LocalStoreTest, OversizedFileIsNotRead)
{
    const QString name = dir.path() + u"/big.agdm"_qs;
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(kMaxFileSize + 1));
    f.close();
    EXPECT_FALSE(ReadFileBytes(name).has_value());
    const auto refused = ReadListFile(name);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->refusal, u"Файл \""_qs + name + u"\" не прочитан: больше 16 МБ"_qs);
    ASSERT_TRUE(f.resize(kMaxFileSize));
    EXPECT_TRUE(ReadFileBytes(name).has_value());
    EXPECT_FALSE(ReadListFile(dir.path() + u"/none.agdm"_qs).has_value()) << "no file: nothing to read";
}

TEST(AgendaTemplatesTest, PlaceholderIsNeverStored)
{
    const QStringList stored{u"Шаблон 1"_qs, u"Шаблон 2"_qs};
    QStringList shown = TemplatesWithPlaceholder(stored);
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], u"%"_qs);
    TAgendaModel model;
    model.Patterns = shown;
    model.StampPlaceholder(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7)));
    EXPECT_EQ(model.Patterns[0], u"09:05:07 16.12.2026"_qs);
    EXPECT_EQ(StoredTemplates(model.Patterns), stored);
    // A round trip adds no line.
    EXPECT_EQ(StoredTemplates(TemplatesWithPlaceholder(StoredTemplates(model.Patterns))), stored);
}

// The list keys on the active list.
TEST(AgendaModelTest, ListKeys)
{
    TAgendaModel m;
    m.Lists[alMain] = {u"a"_qs, u"b"_qs, u"c"_qs};
    m.Selected[alMain] = 0;
    EXPECT_FALSE(m.MoveUp());
    EXPECT_FALSE(m.AgendaEdited);
    EXPECT_TRUE(m.MoveDown());
    EXPECT_EQ(m.Lists[alMain], (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
    EXPECT_EQ(m.Selected[alMain], 1);
    EXPECT_TRUE(m.AgendaEdited);
    EXPECT_TRUE(m.MoveDown());
    EXPECT_FALSE(m.MoveDown());
    EXPECT_EQ(m.Selected[alMain], 2);
    EXPECT_TRUE(m.MoveUp());
    EXPECT_EQ(m.Lists[alMain], (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
    m.Selected[alMain] = 2;
    EXPECT_TRUE(m.DeleteItem());
    EXPECT_EQ(m.Selected[alMain], 1); // the last item
    m.Selected[alMain] = 0;
    EXPECT_TRUE(m.DeleteItem());
    EXPECT_EQ(m.Selected[alMain], 0);
    EXPECT_EQ(m.Lists[alMain], QStringList{u"a"_qs});

    m.AgendaEdited = false;
    EXPECT_FALSE(m.Paste().has_value()); // an empty copy buffer does nothing
    EXPECT_FALSE(m.AgendaEdited);
    m.CopyItem();
    m.InsertMode = false;
    EXPECT_EQ(m.Paste(), u"a"_qs);
    EXPECT_TRUE(m.InsertMode);
    EXPECT_TRUE(m.AgendaEdited);
    EXPECT_EQ(m.EditSelected(), u"a"_qs);
    EXPECT_FALSE(m.InsertMode);
}

TEST(AgendaModelTest, StoreInsertsAfterOrReplacesAndSelectsTheNext)
{
    TAgendaModel m;
    m.StoreItem(u"первый"_qs); // nothing selected: at the top
    m.SelectNext();
    EXPECT_EQ(m.Selected[alMain], 0);
    m.StoreItem(u"второй"_qs);
    m.SelectNext();
    EXPECT_EQ(m.Lists[alMain], (QStringList{u"первый"_qs, u"второй"_qs}));
    EXPECT_EQ(m.Selected[alMain], 1);
    m.Selected[alMain] = 0;
    ASSERT_TRUE(m.EditSelected());
    m.StoreItem(u"заменён"_qs);
    EXPECT_EQ(m.Lists[alMain], (QStringList{u"заменён"_qs, u"второй"_qs}));
    // Esc: nothing stored, the next item selected.
    m.SelectNext();
    EXPECT_EQ(m.Selected[alMain], 1);
}

TEST(AgendaModelTest, SpeakersPageListsTheSpeakersOfTheItems)
{
    TAgendaModel m;
    m.StoreItem(u"Вопрос"_qs);
    EXPECT_TRUE(m.Lists[alSpeech].isEmpty());
    m.StoreItem(*BuildItem(u"О бюджете"_qs, {}, {u"Петров"_qs}));
    EXPECT_EQ(m.Lists[alSpeech], QStringList{u"Петров"_qs});
    m.Page = alAux;
    m.StoreItem(*BuildItem(u"Разное"_qs, {}, {u"Иванов"_qs, u"Петров"_qs}));
    EXPECT_EQ(m.Lists[alSpeech], (QStringList{u"Иванов"_qs, u"Петров"_qs}));
    // A speaker typed on the speakers page joins the templates once.
    m.ChoosePage(alSpeech);
    bool added = false;
    m.StoreItem(u"Сидоров"_qs, &added);
    EXPECT_TRUE(added);
    EXPECT_TRUE(m.TemplatesEdited);
    m.StoreItem(u"Сидоров"_qs, &added);
    EXPECT_FALSE(added);
    EXPECT_EQ(m.SpeakerTemplates, QStringList{u"Сидоров"_qs});
}

TEST(AgendaModelTest, PreviewTexts)
{
    const struct {
        const char* box;
        const char* shown;
    } cases[] = {
        {"12. Закон о бюджете", "Закон о бюджете"},
        {"1.2.3", ""},
        {"3D-печать", "3D-печать"},
        {"Первая¤вторая", "Первая\nвторая"},
        {"  5.  Пункт ", "Пункт"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto [russian, velmor] = PreviewTexts(QString::fromUtf8(c.box), QString::fromUtf8(c.box));
        EXPECT_EQ(russian, QString::fromUtf8(c.shown)) << c.box;
        EXPECT_EQ(velmor, QString::fromUtf8(c.shown)) << c.box;
    }
}

TEST(AgendaModelTest, ClipboardNormaliser)
{
    EXPECT_FALSE(NormaliseClipboard(u"plain \"text\""_qs).has_value());
    EXPECT_EQ(NormaliseClipboard(u"«а»\t“б” \u0093в\u0094"_qs), u"\"а\" \"б\" \"в\""_qs);
}

TEST(AgendaModelTest, TemplateSearch)
{
    const QStringList t{u"%"_qs, u"Бюджет"_qs, u"арбитраж"_qs, u"Акт"_qs};
    EXPECT_EQ(NextTemplateByChar(t, -1, u'а'), 2);
    EXPECT_EQ(NextTemplateByChar(t, 2, u'А'), 3);
    EXPECT_EQ(NextTemplateByChar(t, 3, u'а'), 2); // wraps
    EXPECT_EQ(NextTemplateByChar(t, 0, u'я'), -1);
    EXPECT_EQ(FindByPrefix(t, u"ар"_qs), 2);
    EXPECT_EQ(FindByPrefix(t, u"а"_qs, 3), 3);
    EXPECT_EQ(FindByPrefix(t, QString()), -1);
}

} // namespace
} // namespace rudivi::agenda
