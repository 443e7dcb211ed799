// The deputies with their cards against the demo data: the grid, the
// lookups, record changes with their replication, the entrance list and the
// temporary cards.
#include "meeting_db_fixture.h"
#include "recording_out.h"

#include "server/store/deputies.h"
#include "server/meeting/meeting_model.h"
#include "server/store/sql_text.h"

#include <atomic>
#include <numeric>
#include <set>
#include <thread>

using namespace rudivi::server;
using namespace rudivi::server::testing;
namespace vt = rudivi::link::VarType;

// Each test gets a TDeputies wired to the fixture's database and log, to a recording output whose
// queued messages and Trail the tests check, and to a meeting model whose state the tests read
// back through With.
class DeputiesTest : public MeetingDb {
protected:
    void SetUp() override
    {
        MeetingDb::SetUp();
        // The status callback keeps only the latest text, so EntranceByHand compares just the last
        // count the deputies reported.
        deputies.SetStatus([this](const QString& text) { status = text; });
        // The temporary-card list is loaded before the first Reopen; after SetUp the tests expect
        // 12 free temporary cards and none given out.
        deputies.LoadTmpCards();
        deputies.Reopen(true);
    }

    // Builds a form with every field set, so an insert replicates all ten values whose types
    // NewAndEditedRecords checks; the card is the only field that varies.
    TDeputyForm Form(int32_t card) const
    {
        TDeputyForm f;
        f.card = card;
        f.surname = "Новикова";
        f.name = "Ёлка";
        f.secName = "Игоревна";
        f.information = "Округ №200";
        f.photo = QByteArray::fromHex("ffd8ffe0");
        f.convocation = 7;
        return f;
    }

    TRecordingOut out;
    MeetingModel meeting;
    // Declared after out and meeting because members are built in declaration order, so both exist
    // before TDeputies is given them.
    TDeputies deputies{db, log, out, meeting};
    QString status;
};

TEST_F(DeputiesTest, GridOfTheActiveDeputiesSortedByFullName)
{
    // The grid holds only active deputies, and its size must agree with both Elected and the
    // meeting model's current deputy count.
    const auto grid = deputies.Grid();
    ASSERT_GE(grid.size(), 100u);
    EXPECT_EQ(deputies.Elected(), static_cast<int>(grid.size()));
    EXPECT_EQ(meeting.Deputies().Current()->Count(), deputies.Elected());
    // Sorting is checked pairwise with QString comparison on the full name, so equal names may sit
    // side by side.
    for (size_t i = 1; i < grid.size(); ++i)
        EXPECT_LE(grid[i - 1].fullName, grid[i].fullName);
    const int row = deputies.SearchCard(13912528);
    ASSERT_GE(row, 0);
    // The card text is zero-padded to nine digits, so 13912528 reads as "013912528"; fio is the
    // surname with the two initials.
    EXPECT_EQ(grid[row].cardText, "013912528");
    EXPECT_EQ(grid[row].fullName, "Абрамов Александр Александрович");
    EXPECT_EQ(grid[row].fio, "Абрамов А. А.");
    EXPECT_FALSE(grid[row].red);
    // An unknown card gives row -1, and GetFIO gives the fixed "Нет в базе" text rather than an
    // empty string.
    EXPECT_EQ(deputies.SearchCard(1), -1);
    EXPECT_EQ(deputies.GetFIO(13912528), "Абрамов А. А.");
    EXPECT_EQ(deputies.GetFIO(1), "Нет в базе");
    // Refilling twice leaves each entry once in the search lists.
    deputies.Reopen();
    const QStringList cards = deputies.SearchCards();
    EXPECT_EQ(cards.size(), deputies.Elected());
    // Putting the cards into a set drops duplicates, so equal sizes show that the second fill
    // added each card only once.
    EXPECT_EQ(std::set<QString>(cards.begin(), cards.end()).size(), static_cast<size_t>(deputies.Elected()));
    EXPECT_EQ(deputies.TmpCards().size(), 12);
    EXPECT_EQ(deputies.GivenOut(), 0);
    deputies.LoadBlankCards();
    std::vector<int32_t> blank(144);
    std::iota(blank.begin(), blank.end(), 900001);
    // The blank cards are 144 consecutive numbers starting at 900001, so the last one is 900144.
    EXPECT_EQ(meeting.With([](MeetingState& s) { return s.BlankCards; }), blank);
}

TEST_F(DeputiesTest, TemporaryCardRoundTrip)
{
    // Giving card 105 moves it into the card column and keeps the deputy's own 13912528 in
    // private_card, which the query reads back as "105 13912528".
    ASSERT_TRUE(deputies.GiveTmpCard(13912528, 105));
    EXPECT_EQ(Query1("select card || ' ' || private_card from vote.deputate where surname_rus = 'Абрамов' and "
                     "name_rus = 'Александр' and sec_name_rus = 'Александрович'"),
              "105 13912528");
    int row = deputies.SearchCard(105);
    ASSERT_GE(row, 0);
    EXPECT_EQ(deputies.Grid()[row].cardText, "000000105");
    // The row is now found by 105, marked red and padded to "000000105", and that number leaves
    // the free list.
    EXPECT_TRUE(deputies.Grid()[row].red);
    EXPECT_FALSE(deputies.TmpCards().contains("000000105"));
    EXPECT_EQ(deputies.GivenOut(), 1);
    EXPECT_EQ(deputies.GetFIO(105), "Абрамов А. А.");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Mixer TMPCARD", "Clone TMPCARD"}));
    // The Mixer gets the pair (own card, temporary card); the Clone gets the same pair followed by
    // true.
    EXPECT_EQ(out.queued[0].params, (rudivi::link::TArrayOfVariant{rudivi::link::TVariant::Integer(13912528),
                                                                    rudivi::link::TVariant::Integer(105)}));
    EXPECT_EQ(out.queued[1].params, (rudivi::link::TArrayOfVariant{rudivi::link::TVariant::Integer(13912528),
                                                                    rudivi::link::TVariant::Integer(105),
                                                                    rudivi::link::TVariant::Boolean(true)}));

    // A second temporary card is refused: the own card would be lost.
    out.queued.clear();
    EXPECT_FALSE(deputies.GiveTmpCard(105, 106));
    EXPECT_TRUE(out.queued.empty());
    // The refusal leaves exactly one row at log level 1 in the system log.
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 1"), "1");

    // Returning restores the own card and sets private_card back to NULL; 105 returns to the free
    // list and the given-out count drops to 0.
    ASSERT_TRUE(deputies.ReturnTmpCard(105));
    EXPECT_EQ(Query1("select card || ' ' || coalesce(private_card::text, 'NULL') from vote.deputate where "
                     "surname_rus = 'Абрамов' and name_rus = 'Александр' and sec_name_rus = 'Александрович'"),
              "13912528 NULL");
    row = deputies.SearchCard(13912528);
    ASSERT_GE(row, 0);
    EXPECT_FALSE(deputies.Grid()[row].red);
    EXPECT_TRUE(deputies.TmpCards().contains("000000105"));
    EXPECT_EQ(deputies.GivenOut(), 0);
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Mixer TMPCARD", "Clone TMPCARD"}));
    // On return the Mixer pair is reversed to (temporary, own), and the Clone's third value turns
    // to false.
    EXPECT_EQ(out.queued[0].params, (rudivi::link::TArrayOfVariant{rudivi::link::TVariant::Integer(105),
                                                                    rudivi::link::TVariant::Integer(13912528)}));
    EXPECT_EQ(out.queued[1].params[2], rudivi::link::TVariant::Boolean(false));
    // Returning from a deputy without a temporary card does nothing.
    out.queued.clear();
    EXPECT_FALSE(deputies.ReturnTmpCard(13912528));
    EXPECT_FALSE(deputies.GiveTmpCard(1, 106)); // no such deputy
    EXPECT_TRUE(out.queued.empty());
}

TEST_F(DeputiesTest, NewAndEditedRecordsWithTheirReplication)
{
    deputies.NewDeputate(Form(555001));
    EXPECT_EQ(deputies.GetFIO(555001), "Новикова Ё. И.");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone INSERTDEP"}));
    // An insert queues one Clone message of ten values; the type codes pin their order, with one
    // Bytes value for each photo field.
    EXPECT_EQ(TypeCodes(out.queued[0].params),
              (std::vector<uint16_t>{vt::UString, vt::Integer, vt::UString, vt::UString, vt::UString, vt::Boolean,
                                     vt::UString, vt::Bytes, vt::Bytes, vt::Integer}));

    // ReadForEdit returns an empty result for an unknown card; here it yields the stored photo and
    // the row id that the update needs.
    auto record = deputies.ReadForEdit(555001);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->photo, QByteArray::fromHex("ffd8ffe0"));
    TDeputyForm edit = Form(555002);
    edit.convocation = 8;
    edit.bigphoto = QByteArray::fromHex("89504e47");
    out.queued.clear();
    // The update changes the card, the convocation and the big photo of the row found by id, as
    // the query then shows: "555002 8 89504e47".
    deputies.UpdateDeputate(record->deputateId, edit);
    EXPECT_EQ(Query1("select card || ' ' || convocation || ' ' || encode(bigphoto, 'hex') from vote.deputate where "
                     "deputate_id = " +
                     std::to_string(record->deputateId)),
              "555002 8 89504e47");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone UPDATEDEP"}));
    const auto& m = out.queued[0].params;
    // The update carries eleven values: the id travels as Int64 at index 9 and the convocation as
    // Integer at index 10.
    ASSERT_EQ(m.size(), 11);
    EXPECT_EQ(m[9], rudivi::link::TVariant::Int64(record->deputateId));
    EXPECT_EQ(m[10], rudivi::link::TVariant::Integer(8));
    // The statement names its parameters so that a clone binds value 10 as
    // the ninth and value 9 as the tenth.
    EXPECT_EQ(NamedToPositional(m[0].AsText()).names,
              (QStringList{"card", "surname_rus", "name_rus", "sec_name_rus", "active", "information", "photo",
                           "bigphoto", "convocation", "id"}));
}

TEST_F(DeputiesTest, DeactivateAndDeleteByCard)
{
    // Deactivating hides the card from the lookups at once; the Clone gets the literal UPDATE
    // statement with the card written into it.
    deputies.Deactivate(13900097);
    EXPECT_EQ(deputies.GetFIO(13900097), "Нет в базе");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone INACTIVEDEP"}));
    EXPECT_EQ(out.queued[0].params[0].AsText(), "UPDATE vote.deputate SET active=false WHERE card=13900097");

    // The card of an inactive record is given again; a delete by card now
    // hits both rows, which the log tells.
    TDeputyForm again = Form(13900097);
    deputies.NewDeputate(again);
    out.queued.clear();
    deputies.Delete(13900097);
    EXPECT_EQ(Query1("select count(*) from vote.deputate where card = 13900097"), "0");
    EXPECT_EQ(out.queued.back().params[0].AsText(), "DELETE FROM vote.deputate WHERE card=13900097");
    // The delete logs one level-1 entry whose param_int is 2, the number of rows the card matched.
    EXPECT_EQ(Query1("select count(*) from vote.system_log where log_level = 1 and param_int = 2"), "1");
}

TEST_F(DeputiesTest, EntranceByHand)
{
    // A first registration sends the card list to the Clone, the count (1) to the Chairman and the
    // list to the Mixer, in that order.
    EXPECT_TRUE(deputies.RegisterAtEntrance(13912528));
    EXPECT_EQ(status, "Зарегистрировано 1 деп.");
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Clone ENTRANCE", "Chairman ENTRANCE", "Mixer ENTRANCE"}));
    EXPECT_EQ(out.queued[0].params[0], rudivi::link::TVariant::Bytes(QByteArray::fromHex("d049d400")));
    EXPECT_EQ(out.queued[1].params[0], rudivi::link::TVariant::Integer(1));
    out.queued.clear();
    // A card already on the list returns false and queues nothing.
    EXPECT_FALSE(deputies.RegisterAtEntrance(13912528)); // twice: nothing the second time
    EXPECT_TRUE(out.queued.empty());

    // With ChairSend cleared, registrations skip the Chairman while the Clone and the Mixer still
    // get the list.
    meeting.With([](MeetingState& s) { s.ChairSend = false; });
    EXPECT_TRUE(deputies.RegisterAtEntrance(13900097));
    EXPECT_EQ(out.Trail(), (std::vector<QString>{"Clone ENTRANCE", "Mixer ENTRANCE"}));
    EXPECT_EQ(meeting.With([](MeetingState& s) { return s.EntranceCount(); }), 2);
    out.queued.clear();
    // Cancelling removes a card once; the second cancel finds nothing and returns false, and the
    // status shows the single card still registered.
    EXPECT_TRUE(deputies.CancelEntrance(13912528));
    EXPECT_FALSE(deputies.CancelEntrance(13912528));
    EXPECT_EQ(status, "Зарегистрировано 1 деп.");
    EXPECT_EQ(out.Trail(), (std::vector<QString>{"Clone ENTRANCE", "Mixer ENTRANCE"}));

    out.queued.clear();
    deputies.ClearChairEntrance();
    ASSERT_EQ(out.Trail(), (std::vector<QString>{"Chairman ENTRANCE"}));
    // Clearing the Chairman's entrance sends only the Chairman a single Byte 0.
    EXPECT_EQ(out.queued[0].params, (rudivi::link::TArrayOfVariant{rudivi::link::TVariant::Byte(0)}));
}

TEST_F(DeputiesTest, LookupsFromAnotherThreadDuringRefills)
{
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    // The reader keeps calling GetFIO while the main thread refills the lists five times, so
    // lookups and refills overlap.
    std::thread reader([&] {
        while (!stop) {
            if (deputies.GetFIO(13912528) == "Абрамов А. А.")
                ++found;
        }
    });
    for (int i = 0; i < 5; ++i)
        deputies.Reopen();
    stop = true;
    reader.join();
    // At least one lookup during the refills must still find the deputy.
    EXPECT_GT(found.load(), 0);
}

TEST_F(DeputiesTest, SecondTemporaryCardRefusedAlsoWhenTheListIsOlderThanTheTable)
{
    // Another path gave the deputy a temporary card; this list has not seen it.
    db.Exec("UPDATE vote.deputate SET card=106, private_card=13912528 WHERE card=13912528");
    // GiveTmpCard looks at the table and not only at its own list, so it sees the card already
    // held, refuses and queues nothing.
    EXPECT_FALSE(deputies.GiveTmpCard(13912528, 105));
    EXPECT_TRUE(out.queued.empty());
    EXPECT_EQ(Query1("select card || ' ' || private_card from vote.deputate where private_card = 13912528"),
              "106 13912528");
    // The list is fresh again and shows the card held.
    EXPECT_GE(deputies.SearchCard(106), 0);
}
