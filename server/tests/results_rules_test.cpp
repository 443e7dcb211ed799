// The counting and pass rules of registrations and every vote kind, across
// the edges where a rule flips.
#include <gtest/gtest.h>

#include "server/meeting/meeting_model.h"
#include "server/meeting/results_rules.h"

namespace rudivi::server {
namespace {

// Builds one seat per vote, in the order for, against, abstained, none; seat numbers start at 1000
// and rise by one, so each seat gets its own card number.
std::vector<SeatVote> Seats(int forCount, int against, int abstained, int none = 0)
{
    std::vector<SeatVote> seats;
    // The seat number comes from the vector's size at each push, so it keeps counting across all
    // four calls below.
    auto add = [&](int n, int vote) {
        for (int i = 0; i < n; ++i)
            seats.push_back({int(seats.size()) + 1000, vote});
    };
    add(forCount, vtPositive);
    add(against, vtNegative);
    add(abstained, vtNeutral);
    add(none, vtNone);
    return seats;
}

// One row of the table below: the inputs to CountVotes and JudgeVote, then every figure JudgeVote
// must return for them.
struct VoteCase {
    const char* name;
    int mode;
    bool secret;
    int forCount, against, abstained;
    int elected, entrance;
    // expected
    int event, total, base, notVoted;
    bool passed;
    int resultKind;
};

// gtest uses this to print a failing case, so the log shows the case's name and not its raw bytes.
void PrintTo(const VoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoteRules : public ::testing::TestWithParam<VoteCase> {};

TEST_P(VoteRules, JudgesAsTheKindSays)
{
    const VoteCase& c = GetParam();
    // Seven seats without a vote are added to every case; the expected not-voted figures leave
    // them out, e.g. k3_50_fails gives 100 − (50+10+5) = 35.
    const VoteCounts counts = CountVotes(Seats(c.forCount, c.against, c.abstained, 7), c.elected, c.entrance);
    // With true as the last argument, every case also expects ShowNotVoted to be set.
    const VoteFigures f = JudgeVote(c.mode, c.secret, counts, true);
    EXPECT_EQ(f.Event, c.event);
    EXPECT_EQ(f.Total, c.total);
    EXPECT_EQ(f.Base, c.base);
    EXPECT_EQ(f.NotVoted, c.notVoted);
    EXPECT_EQ(f.Passed, c.passed);
    EXPECT_EQ(f.ResultKind, c.resultKind);
    // For, against and abstained are expected back unchanged, in every mode and in secret votes
    // too.
    EXPECT_EQ(f.For, c.forCount);
    EXPECT_EQ(f.Against, c.against);
    EXPECT_EQ(f.Abstained, c.abstained);
    EXPECT_TRUE(f.ShowNotVoted);
}

// name, mode, secret, for, against, abstained, elected, entrance ->
// event, total, base, not voted, passed, result kind
const VoteCase kVoteCases[] = {
    {"k3_50_fails", 3, false, 50, 10, 5, 100, 90, 3, 100, 100, 35, false, 15},
    {"k3_51_passes", 3, false, 51, 10, 5, 100, 90, 3, 100, 100, 34, true, 15},
    {"k3_fixed_50_with_99_elected", 3, false, 51, 0, 0, 99, 0, 3, 100, 99, 48, true, 15},
    {"k3_secret_keeps_code_3", 3, true, 51, 0, 0, 100, 0, 3, 100, 100, 49, true, 15},
    {"k4_66_fails", 4, false, 66, 0, 0, 100, 0, 4, 100, 100, 34, false, 15},
    {"k4_67_passes", 4, false, 67, 0, 0, 100, 0, 4, 100, 100, 33, true, 15},
    {"k4_fixed_66_with_120_elected", 4, false, 67, 0, 0, 120, 0, 4, 100, 120, 53, true, 15},
    {"k5_no_votes_passes", 5, false, 0, 0, 0, 100, 0, 5, 100, 100, 100, true, 18},
    {"k5_secret", 5, true, 3, 1, 0, 100, 0, 12, 100, 100, 96, true, 18},
    {"k6_66_of_100_fails", 6, false, 66, 0, 0, 100, 0, 6, 100, 100, 34, false, 16},
    {"k6_67_of_100_passes", 6, false, 67, 0, 0, 100, 0, 6, 100, 100, 33, true, 16},
    {"k6_exactly_two_thirds_of_99_passes", 6, false, 66, 0, 0, 99, 0, 6, 99, 99, 33, true, 16},
    {"k6_65_of_99_fails", 6, false, 65, 0, 0, 99, 0, 6, 99, 99, 34, false, 16},
    {"k6_secret", 6, true, 67, 0, 0, 100, 0, 13, 100, 100, 33, true, 16},
    {"k7_20_of_40_fails", 7, false, 20, 20, 0, 100, 90, 7, 40, 90, 50, false, 17},
    {"k7_21_of_40_passes", 7, false, 21, 15, 4, 100, 90, 7, 40, 90, 50, true, 17},
    {"k7_entrance_0_base_0", 7, false, 21, 19, 0, 100, 0, 7, 40, 0, 0, true, 17},
    {"k7_more_voted_than_entered", 7, false, 30, 10, 5, 100, 12, 7, 45, 12, 0, true, 17},
    {"k7_secret", 7, true, 1, 0, 0, 100, 5, 14, 1, 5, 4, true, 17},
    {"k8_50_of_100_fails", 8, false, 50, 0, 0, 100, 0, 8, 100, 100, 50, false, 16},
    {"k8_51_of_100_passes", 8, false, 51, 0, 0, 100, 0, 8, 100, 100, 49, true, 16},
    {"k8_49_of_99_fails", 8, false, 49, 0, 0, 99, 0, 8, 99, 99, 50, false, 16},
    {"k8_50_of_99_passes", 8, false, 50, 0, 0, 99, 0, 8, 99, 99, 49, true, 16},
    {"k8_secret", 8, true, 51, 0, 0, 100, 0, 15, 100, 100, 49, true, 16},
    {"k9_50_fails", 9, false, 50, 0, 0, 100, 0, 9, 100, 100, 50, false, 15},
    {"k9_51_passes_secret", 9, true, 51, 0, 0, 100, 0, 16, 100, 100, 49, true, 15},
    {"k10_66_fails", 10, false, 66, 0, 0, 100, 0, 10, 100, 100, 34, false, 15},
    {"k10_67_passes_secret", 10, true, 67, 0, 0, 100, 0, 17, 100, 100, 33, true, 15},
    {"k11_51_passes", 11, false, 51, 0, 0, 100, 0, 11, 100, 100, 49, true, 16},
    {"k11_secret_keeps_code_11", 11, true, 50, 0, 0, 100, 0, 11, 100, 100, 50, false, 16},
    {"unknown_mode_never_passes", 12, false, 90, 0, 0, 100, 0, 0, 100, 100, 10, false, 0},
    {"mode_2_as_vote_is_unknown", 2, false, 90, 0, 0, 100, 0, 0, 100, 100, 10, false, 0},
};

// Each test is named after its case's name field, so a failure points at the exact row of the
// table.
INSTANTIATE_TEST_SUITE_P(Kinds, VoteRules, ::testing::ValuesIn(kVoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Quorum flips between 66 and 67 registered; zero registered is also checked.
TEST(RegistrationRules, QuorumAt67Registered)
{
    for (const auto& [registered, quorum] : {std::pair{67, true}, std::pair{66, false}, std::pair{0, false}}) {
        std::vector<SeatVote> seats;
        for (int i = 0; i < registered; ++i)
            seats.push_back({i, vtRegistered});
        for (int i = 0; i < 20; ++i)
            seats.push_back({500 + i, vtNotRegistered});
        // The absent seat counts neither as registered nor as not registered: NotRegistered stays
        // at the 20 seats above.
        seats.push_back({-1, vtAbsent});
        const RegistFigures f = CountRegistration(seats);
        EXPECT_EQ(f.Registered, registered);
        EXPECT_EQ(f.NotRegistered, 20);
        EXPECT_EQ(f.QuorumReached, quorum) << registered;

        const ResultRecord r = RegistRecord(f);
        EXPECT_EQ(r.Event, 2);
        // Total and Neutral are 100 and 67 whatever the number registered, while Positive and
        // Negative take the two counts and Success takes the quorum.
        EXPECT_EQ(r.Total, 100);
        EXPECT_EQ(r.Positive, registered);
        EXPECT_EQ(r.Negative, 20);
        EXPECT_EQ(r.Neutral, 67);
        EXPECT_EQ(r.NotVote, -1);
        EXPECT_EQ(r.Success, quorum);
    }
}

// Mode 7 with 100 elected and 90 entered: Total is the 40 who voted and NotVote is 90 − 40 = 50.
TEST(ResultRows, VoteRowTakesTheFigures)
{
    const VoteFigures f = JudgeVote(7, false, CountVotes(Seats(21, 15, 4), 100, 90), false);
    const ResultRecord r = VoteRecord(f);
    EXPECT_EQ(r.Event, 7);
    EXPECT_EQ(r.Total, 40);
    EXPECT_EQ(r.Positive, 21);
    EXPECT_EQ(r.Negative, 15);
    EXPECT_EQ(r.Neutral, 4);
    EXPECT_EQ(r.NotVote, 50);
    EXPECT_TRUE(r.Success);
}

// Builds an active-deputy list in the given order; each deputy's name is made from the id, and the
// last field is left empty.
DeputySnapshot Deputies(std::initializer_list<std::pair<int, int>> idAndCard)
{
    std::vector<ActiveDeputy> list;
    for (const auto& [id, card] : idAndCard)
        list.push_back({id, card, QStringLiteral("Деп %1").arg(id), QString()});
    return DeputySnapshot(std::move(list));
}

// Card 600 sits twice, first with vtNegative: deputy 12 gets 5 and not the later vtNeutral. Deputy
// 11's card 500 gives vtPositive, 4.
TEST(DeputyVotes, FirstSeatWithTheCardGivesTheCode)
{
    const DeputySnapshot deputies = Deputies({{11, 500}, {12, 600}, {13, 700}, {14, -1}});
    const std::vector<SeatVote> seats = {
        {-1, vtNone}, {600, vtNegative}, {500, vtPositive}, {600, vtNeutral}};
    ResultRecord r;
    FillDeputyVotes(deputies, seats, false, r);
    // The deputy list follows the snapshot's order, not the seats' order.
    EXPECT_EQ(r.Deputies, (std::vector<std::int32_t>{11, 12, 13, 14}));
    // 700 sits in no seat; a deputy without a card never takes an empty seat's vote.
    EXPECT_EQ(r.Votes, (std::vector<std::int16_t>{4, 5, 0, 0}));
}

// In a secret vote each deputy still gets an entry, but every code is 0 even though both cards sit
// with a vote.
TEST(DeputyVotes, SecretVoteKeepsNoCodeUnderAName)
{
    const DeputySnapshot deputies = Deputies({{11, 500}, {12, 600}});
    ResultRecord r;
    FillDeputyVotes(deputies, {{500, vtPositive}, {600, vtNegative}}, true, r);
    EXPECT_EQ(r.Deputies, (std::vector<std::int32_t>{11, 12}));
    EXPECT_EQ(r.Votes, (std::vector<std::int16_t>{0, 0}));
}

// 130 deputies with cards 1000 to 1129, of which only card 1129 sits.
TEST(DeputyVotes, EveryActiveDeputyGetsAnEntry)
{
    std::vector<ActiveDeputy> list;
    for (int i = 0; i < 130; ++i)
        list.push_back({i + 1, 1000 + i, QString(), QString()});
    const DeputySnapshot deputies(std::move(list));
    ResultRecord r;
    FillDeputyVotes(deputies, {{1129, vtRegistered}}, false, r);
    ASSERT_EQ(r.Deputies.size(), 130u);
    ASSERT_EQ(r.Votes.size(), 130u);
    // The last deputy's entry takes the seat's code unchanged.
    EXPECT_EQ(r.Votes[129], vtRegistered);
    // A deputy whose card sits in no seat is given vtAbsent.
    EXPECT_EQ(r.Votes[0], vtAbsent);
}

} // namespace
} // namespace rudivi::server
