// The file store and the plan row against the real database.
#include "meeting_db_fixture.h"

#include "server/store/file_store.h"
#include "server/store/records.h"
#include "runtime/hallplan.h"
#include "runtime/myinifiles.h"
#include "runtime/text_file.h"
#include "runtime/myfuncs.h"

#include <thread>

using namespace rudivi::server;
using rudivi::server::testing::MeetingDb;

using FileStoreTest = MeetingDb;

TEST_F(FileStoreTest, SavingANameTwiceKeepsOneRowWithTheNewerBytes)
{
    // Saving the same name again replaces the bytes instead of adding a row; a name not in the
    // store loads as empty bytes, and after DeleteFromDB it loads as empty again.
    TFileStore store(db);
    store.SaveToDB("notebook.lst", "first");
    store.SaveToDB("notebook.lst", "second");
    EXPECT_EQ(Query1("select count(*) from files.dbfs where filename = 'notebook.lst'"), "1");
    EXPECT_EQ(store.LoadFromDB("notebook.lst"), "second");
    EXPECT_EQ(store.LoadFromDB("missing.lst"), QByteArray());
    store.DeleteFromDB("notebook.lst");
    EXPECT_EQ(store.LoadFromDB("notebook.lst"), QByteArray());
}

TEST_F(FileStoreTest, ConcurrentSavesOfOneNameKeepOneRow)
{
    TFileStore store(db);
    std::vector<std::thread> threads;
    // Four threads save the same name ten times each, 40 saves in all, and exactly one row must
    // remain.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 10; ++k)
                store.SaveToDB("agenda.agdm", QByteArray::number(i));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Query1("select count(*) from files.dbfs"), "1");
}

TEST_F(FileStoreTest, TextRoundTripKeepsCyrillicAndSurrogatePairs)
{
    TFileStore store(db);
    const QString text = QString::fromUtf8("Пункт 1\tҚазақ § 😀 𝄞\r\nвторая строка\r\n");
    store.SaveTextToDB("agenda.agda", text);
    EXPECT_EQ(store.LoadTextFromDB("agenda.agda"), text);
    // The stored bytes are exactly WideToBytes of the text, so LoadFromDB and LoadTextFromDB read
    // the same row.
    EXPECT_EQ(store.LoadFromDB("agenda.agda"), rudivi::WideToBytes(text));
}

TEST_F(FileStoreTest, ListsByMaskInTheOrderOfTheSortWord)
{
    TFileStore store(db);
    for (const char* name : {"b.set", "a.set", "c.txt", "50%_x.set"})
        store.SaveToDB(name, "x");
    // Saving b.set again makes it the newest, so "date" puts it last (oldest first), while "name"
    // keeps plain string order, where "50%_x.set" sorts before "a.set".
    store.SaveToDB("b.set", "newer"); // now the youngest
    EXPECT_EQ(store.FileListDB("*.set", "date"), "a.set\n50%_x.set\nb.set\n");
    EXPECT_EQ(store.FileListDB("*.set", "name"), "50%_x.set\na.set\nb.set\n");
    // The names are newline-terminated, so a count of 4 newlines means all four names matched "*".
    EXPECT_EQ(store.FileListDB("*", "").count(u'\n'), 4);
    // "%" and "_" of a mask are no wildcards.
    EXPECT_EQ(store.FileListDB("50%_*", "name"), "50%_x.set\n");
    EXPECT_EQ(store.FileListDB("_.set", "name"), "");
    EXPECT_EQ(store.FileListDB("%", ""), "");
    EXPECT_EQ(store.FileListDB("*.none", "date"), "");
}

TEST_F(FileStoreTest, PlanSavedWithACyrillicSeatNameReadsBack)
{
    // The hall row with id 0 is created only when it is absent, so SavePlanToDB has a row to write
    // into.
    db.Exec("INSERT INTO files.hall (hall_id, description, plan) VALUES (0, 'зал', '') ON CONFLICT (hall_id) DO "
            "NOTHING");
    TFileStore store(db);
    const QStringList lines{"[Места]", "R-1=Трибуна", "R-2=Место ‰ 2"};
    store.SavePlanToDB(lines);
    const auto hall = store.LoadHallFromDB();
    ASSERT_TRUE(hall);
    // The plan lines are joined with CRLF, and a CRLF also follows the last line.
    EXPECT_EQ(hall->plan, "[Места]\r\nR-1=Трибуна\r\nR-2=Место ‰ 2\r\n");
}

TEST_F(FileStoreTest, DemoHallPlanOf144SeatsWithItsPicture)
{
    TFileStore store(db);
    const auto hall = store.LoadHallFromDB();
    ASSERT_TRUE(hall);
    EXPECT_TRUE(hall->image.startsWith("\x89PNG"));
    QStringList lines = rudivi::SplitLines(hall->plan);
    rudivi::TMyIniFile ini(&lines);
    rudivi::THallPlan plan;
    plan.LoadHallLayout(ini);
    ASSERT_EQ(plan.SeatCount, 144);
    for (int seat = 0; seat < plan.SeatCount; ++seat) {
        EXPECT_EQ(plan.Seats[seat].IP, QString("10.77.0.%1").arg(100 + seat));
        EXPECT_EQ(ConsoleIndex(plan.Seats[seat].IP), seat);
    }
    // Saved back through the store, the plan keeps its Cyrillic names.
    store.SavePlanToDB(lines);
    // Writing the parsed lines back must reproduce the stored plan text exactly.
    EXPECT_EQ(store.LoadHallFromDB()->plan, hall->plan);
}
