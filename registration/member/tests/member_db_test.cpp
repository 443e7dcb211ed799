/*
 * Drives TMemberDb directly on a fixture file, one fresh TFixtureDb per test, so no test sees
 * another's changes. It covers the day's state (new day, register with or without a tablet,
 * withdraw, reasons and counts), then the two updates from the Server's text lists and Open's
 * schema check. Both updates, ReplaceTablets and MergeDeputies, take parallel CRLF-separated
 * lines. They refuse lists of different length or with a line that is not a number, and then leave
 * the tables as they were. Open creates a missing file with its tables but refuses an existing
 * file whose tables lack a needed column.
 */
#include "registration/member/tests/member_fixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace rudivi::member::testing {
namespace {

// The fixture has kPetrov registered with tablet 7 and kSidorov with reason "болен". A new day
// clears registration, tablet and tcard on every row but leaves reasons alone.
TEST(MemberDb, NewDayUnregistersAndFreesTabletsButKeepsReasons)
{
    TFixtureDb f;
    ASSERT_TRUE(f.Db().NewDay());
    for (const TDeputy& d : f.Db().Deputies()) {
        EXPECT_FALSE(d.registered) << d.name.toStdString();
        EXPECT_FALSE(d.tablet.has_value());
        EXPECT_FALSE(d.tcard.has_value());
    }
    EXPECT_EQ(f.Row(kSidorov).reason, QStringLiteral("болен"));
    EXPECT_EQ(f.Db().CountRegistered(), 0);
}

// Tablet 7 belongs to kPetrov in the fixture. Registering kIvanov with it moves it over, and
// kPetrov stays registered without a tablet.
TEST(MemberDb, TabletSevenIsTakenFromAnotherDeputy)
{
    TFixtureDb f;
    ASSERT_TRUE(f.Db().Register(kIvanov, TTablet{kTablet7Card, 7}));
    const TDeputy ivanov = f.Row(kIvanov);
    EXPECT_TRUE(ivanov.registered);
    EXPECT_EQ(ivanov.tablet, 7);
    EXPECT_EQ(ivanov.tcard, kTablet7Card);
    const TDeputy petrov = f.Row(kPetrov);
    EXPECT_TRUE(petrov.registered);
    EXPECT_FALSE(petrov.tablet.has_value());
    EXPECT_FALSE(petrov.tcard.has_value());
}

// Registering with nullopt frees the tablet the deputy already held, here kPetrov's 7.
TEST(MemberDb, RegisteringWithoutTabletFreesTheDeputysTablet)
{
    TFixtureDb f;
    ASSERT_TRUE(f.Db().Register(kPetrov, std::nullopt));
    EXPECT_TRUE(f.Row(kPetrov).registered);
    EXPECT_FALSE(f.Row(kPetrov).tablet.has_value());
}

TEST(MemberDb, WithdrawalKeepsTheTablet)
{
    TFixtureDb f;
    ASSERT_TRUE(f.Db().Withdraw(kPetrov));
    const TDeputy petrov = f.Row(kPetrov);
    EXPECT_FALSE(petrov.registered);
    EXPECT_EQ(petrov.tablet, 7);
    EXPECT_EQ(petrov.tcard, kTablet7Card);
}

// The reason mixes quotes, a semicolon, statement text and CRLF. It must come back exactly, with
// the deputy count unchanged.
TEST(MemberDb, ReasonWithApostropheIsStoredAsTyped)
{
    TFixtureDb f;
    const QString reason = QStringLiteral("в командировке (д'Артаньян'); drop table deputate; --\r\n");
    ASSERT_TRUE(f.Db().SetReason(kIvanov, reason));
    EXPECT_EQ(f.Row(kIvanov).reason, reason);
    EXPECT_EQ(f.Db().CountDeputies(), 5);
    // Cleared reasons become null, not empty strings.
    ASSERT_TRUE(f.Db().ClearReasons());
    EXPECT_FALSE(f.Row(kSidorov).reason.has_value());
}

// Cards come in card order: the fixture's kPetrov, then kSidorov. The tablet count of 3 includes
// tablet 0.
TEST(MemberDb, RegisteredCardsAndCounts)
{
    TFixtureDb f;
    ASSERT_TRUE(f.Db().Register(kSidorov, std::nullopt));
    EXPECT_EQ(f.Db().RegisteredCards(), (QList<std::int32_t>{kPetrov, kSidorov}));
    EXPECT_EQ(f.Db().CountRegistered(), 2);
    EXPECT_EQ(f.Db().CountTablets(), 3);
}

// Name order puts the namesakes 1004 and 1005 next to each other, ordered by card.
TEST(MemberDb, DeputiesInNameOrderThenCard)
{
    TFixtureDb f;
    QList<int> cards;
    for (const TDeputy& d : f.Db().Deputies())
        cards << d.card;
    EXPECT_EQ(cards, (QList<int>{kIvanov, kPetrov, kSidorov, kSmirnov, kSmirnov2}));
    // An empty reason ('' in the fixture) stays distinct from a null one.
    EXPECT_EQ(f.Row(kSmirnov).reason, QString());
    EXPECT_FALSE(f.Row(kSmirnov2).reason.has_value());
}

// Three lines each give four tablets, because tablet 0 with card 0 comes first. Cards are read as
// numbers, so "013900194" becomes 13900194.
TEST(MemberDb, TabletsAfterAnUpdateStartWithZero)
{
    TFixtureDb f;
    ASSERT_TRUE(f.Db().ReplaceTablets(QStringLiteral("1\r\n2\r\n3\r\n"),
                                      QStringLiteral("013912528\r\n013900097\r\n013900194\r\n")));
    const std::vector<TTablet> tablets = f.Db().Tablets();
    ASSERT_EQ(tablets.size(), 4u);
    EXPECT_EQ(tablets[0].number, 0);
    EXPECT_EQ(tablets[0].card, 0);
    EXPECT_EQ(tablets[3].number, 3);
    EXPECT_EQ(tablets[3].card, 13900194);
}

TEST(MemberDb, TabletListsOfDifferentLengthChangeNothing)
{
    TFixtureDb f;
    // Two numbers against one card fail with an error, and the fixture's 3 tablets stay.
    EXPECT_FALSE(f.Db().ReplaceTablets(QStringLiteral("1\r\n2\r\n"), QStringLiteral("11\r\n")));
    EXPECT_FALSE(f.Db().LastError().isEmpty());
    EXPECT_EQ(f.Db().CountTablets(), 3);
    // A number line that is not a number, "x", is refused the same way.
    EXPECT_FALSE(f.Db().ReplaceTablets(QStringLiteral("1\r\nx\r\n"), QStringLiteral("11\r\n12\r\n")));
    EXPECT_EQ(f.Db().CountTablets(), 3);
}

// The Server's list of the fixture as it stands.
struct TLists {
    QString cards, names;
    // Cards are zero-padded to 9 digits, for example 1001 becomes "000001001\r\n", the form the
    // tablet and merge lists use.
    void Add(int card, const char* name)
    {
        cards += QStringLiteral("%1\r\n").arg(card, 9, 10, QLatin1Char('0'));
        names += QString::fromUtf8(name) + QStringLiteral("\r\n");
    }
};

// The same cards and names as WriteFixture, in the same order.
TLists FixtureLists()
{
    TLists l;
    l.Add(kIvanov, "Иванов Иван Иванович");
    l.Add(kPetrov, "Петров Петр Петрович");
    l.Add(kSidorov, "Сидоров Сидор Сидорович");
    l.Add(kSmirnov, "Смирнов Олег Ильич");
    l.Add(kSmirnov2, "Смирнов Олег Ильич");
    return l;
}

// A list equal to the table leaves each row's registration, tablet and reason as they were.
TEST(MemberDbMerge, UnchangedListChangesNothing)
{
    TFixtureDb f;
    const std::vector<TDeputy> before = f.Db().Deputies();
    const TLists l = FixtureLists();
    ASSERT_TRUE(f.Db().MergeDeputies(l.cards, l.names)) << f.Db().LastError().toStdString();
    const std::vector<TDeputy> after = f.Db().Deputies();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].card, before[i].card);
        EXPECT_EQ(after[i].registered, before[i].registered);
        EXPECT_EQ(after[i].tablet, before[i].tablet);
        EXPECT_EQ(after[i].reason, before[i].reason);
    }
}

// A card not yet in the table is added unregistered, and existing rows keep their state.
TEST(MemberDbMerge, OneNewDeputyComesInNotRegistered)
{
    TFixtureDb f;
    TLists l = FixtureLists();
    l.Add(1006, "Новиков Ян Янович");
    ASSERT_TRUE(f.Db().MergeDeputies(l.cards, l.names));
    EXPECT_EQ(f.Db().CountDeputies(), 6);
    EXPECT_FALSE(f.Row(1006).registered);
    EXPECT_TRUE(f.Row(kPetrov).registered);
}

// The name is no key: the same name with a new card is added as a row of its own.
TEST(MemberDbMerge, ANamesakeWithANewCardComesIn)
{
    TFixtureDb f;
    TLists l = FixtureLists();
    l.Add(1007, "Иванов Иван Иванович");
    ASSERT_TRUE(f.Db().MergeDeputies(l.cards, l.names));
    EXPECT_EQ(f.Db().CountDeputies(), 6);
    EXPECT_EQ(f.Row(1007).name, QStringLiteral("Иванов Иван Иванович"));
}

// Rows whose cards are missing from the list are dropped (5 to 2). kIvanov's changed name is taken
// in, and kPetrov's unchanged row keeps its registration.
TEST(MemberDbMerge, AChangedNameIsDroppedAndAddedAgain)
{
    TFixtureDb f;
    TLists l;
    l.Add(kIvanov, "Иванов Иван Петрович");
    l.Add(kPetrov, "Петров Петр Петрович");
    ASSERT_TRUE(f.Db().MergeDeputies(l.cards, l.names));
    EXPECT_EQ(f.Db().CountDeputies(), 2);
    EXPECT_EQ(f.Row(kIvanov).name, QStringLiteral("Иванов Иван Петрович"));
    EXPECT_TRUE(f.Row(kPetrov).registered);
}

// "abc" in the second line fails the whole merge after a valid first line. The error names the bad
// text, the count stays 5, and no row for card 0 was made from it.
TEST(MemberDbMerge, ABadCardLineRollsEverythingBack)
{
    TFixtureDb f;
    TLists l = FixtureLists();
    l.cards = QStringLiteral("000001001\r\nabc\r\n") + l.cards;
    l.names = QStringLiteral("Новый Один\r\nНовый Два\r\n") + l.names;
    EXPECT_FALSE(f.Db().MergeDeputies(l.cards, l.names));
    EXPECT_TRUE(f.Db().LastError().contains(QStringLiteral("abc")));
    EXPECT_EQ(f.Db().CountDeputies(), 5);
    EXPECT_FALSE(f.Db().Deputy(0).has_value());
}

TEST(MemberDbMerge, ListsOfDifferentLengthChangeNothing)
{
    TFixtureDb f;
    // Two cards against one name fail and change nothing.
    EXPECT_FALSE(f.Db().MergeDeputies(QStringLiteral("1\r\n2\r\n"), QStringLiteral("Один\r\n")));
    EXPECT_EQ(f.Db().CountDeputies(), 5);
}

// The Data folder does not exist yet, so Open creates it and the file. On the empty tables, an
// empty tablet update still leaves tablet 0.
TEST(MemberDbOpen, ANewFileGetsTheThreeTables)
{
    QTemporaryDir dir;
    TMemberDb db;
    QString error;
    ASSERT_TRUE(db.Open(dir.filePath("Data/member.db"), error)) << error.toStdString();
    EXPECT_EQ(db.CountDeputies(), 0);
    EXPECT_TRUE(db.NewDay());
    EXPECT_TRUE(db.ReplaceTablets({}, {}));
    EXPECT_EQ(db.CountTablets(), 1);
}

TEST(MemberDbOpen, ATableWithoutAColumnIsRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("member.db");
    {
        // A named connection of its own, so the file is built without TMemberDb.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-file");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Tables in an older shape, lacking columns that Open requires.
        ASSERT_TRUE(q.exec("create table deputate (card integer, deputate text, registered text)"));
        ASSERT_TRUE(q.exec("create table tablet (card integer, number integer)"));
        ASSERT_TRUE(q.exec("create table tmpdeputate (card integer, deputate text)"));
        db.close();
    }
    // The connection is closed and its QSqlDatabase handle has gone out of scope, which Qt needs
    // before removeDatabase.
    QSqlDatabase::removeDatabase("old-file");
    TMemberDb db;
    QString error;
    // Open refuses, names tablet in the error, and leaves the database closed.
    EXPECT_FALSE(db.Open(file, error));
    EXPECT_TRUE(error.contains(QStringLiteral("tablet"))) << error.toStdString();
    EXPECT_FALSE(db.IsOpen());
}

} // namespace
} // namespace rudivi::member::testing
