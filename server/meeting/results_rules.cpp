#include "server/meeting/results_rules.h"

#include <algorithm>
#include <unordered_map>

#include "server/meeting/meeting_model.h"

namespace rudivi::server {

namespace {

int CountVote(const std::vector<SeatVote>& seats, int vote)
{
    int n = 0;
    for (const SeatVote& s : seats)
        if (s.Vote == vote)
            ++n;
    return n;
}

// How a vote kind is judged: the event codes, what total and base are, the
// pass rule and the kind of result the board shows.
enum class Figure { Established, Elected, Voted, Entrance };
enum class Rule { Over50, Over66, Always, TwoThirdsOfElected, HalfOfVoted, HalfOfElected, Never };

struct VoteKind {
    std::uint16_t OpenEvent;
    std::uint16_t SecretEvent;
    Rule PassRule;
    Figure Total;
    Figure Base;
    int ResultKind;
};

// Mode types 3 to 11, in order.
constexpr VoteKind kVoteKinds[] = {
    {3, 3, Rule::Over50, Figure::Established, Figure::Elected, 15},
    {4, 4, Rule::Over66, Figure::Established, Figure::Elected, 15},
    {5, 12, Rule::Always, Figure::Established, Figure::Elected, 18},
    {6, 13, Rule::TwoThirdsOfElected, Figure::Elected, Figure::Elected, 16},
    {7, 14, Rule::HalfOfVoted, Figure::Voted, Figure::Entrance, 17},
    {8, 15, Rule::HalfOfElected, Figure::Elected, Figure::Elected, 16},
    {9, 16, Rule::Over50, Figure::Established, Figure::Elected, 15},
    {10, 17, Rule::Over66, Figure::Established, Figure::Elected, 15},
    {11, 11, Rule::HalfOfElected, Figure::Elected, Figure::Elected, 16},
};
constexpr VoteKind kUnknownKind = {0, 0, Rule::Never, Figure::Established, Figure::Elected, 0};

const VoteKind& KindOf(int modeType)
{
    if (modeType < kFirstVoteMode || modeType > kLastVoteMode)
        return kUnknownKind;
    return kVoteKinds[modeType - kFirstVoteMode];
}

int Value(Figure f, const VoteCounts& c, int voted)
{
    switch (f) {
    case Figure::Established: return kEstablishedDeputies;
    case Figure::Elected: return c.Elected;
    case Figure::Voted: return voted;
    case Figure::Entrance: return c.EntranceCount;
    }
    return 0;
}

// Integer quotients round toward zero, as C++ division does. Two thirds of
// the elected is met at exactly two thirds: 3 x for >= 2 x elected.
bool Passes(Rule r, const VoteCounts& c, int voted)
{
    switch (r) {
    case Rule::Over50: return c.For > 50;
    case Rule::Over66: return c.For > 66;
    case Rule::Always: return true;
    case Rule::TwoThirdsOfElected: return 3LL * c.For >= 2LL * c.Elected;
    case Rule::HalfOfVoted: return c.For > voted / 2;
    case Rule::HalfOfElected: return c.For > c.Elected / 2;
    case Rule::Never: return false;
    }
    return false;
}

} // namespace

RegistFigures CountRegistration(const std::vector<SeatVote>& seats)
{
    RegistFigures f;
    f.Registered = CountVote(seats, vtRegistered);
    f.NotRegistered = CountVote(seats, vtNotRegistered);
    f.QuorumReached = f.Registered >= kRegistrationQuorum;
    return f;
}

VoteCounts CountVotes(const std::vector<SeatVote>& seats, int elected, int entranceCount)
{
    VoteCounts c;
    c.For = CountVote(seats, vtPositive);
    c.Against = CountVote(seats, vtNegative);
    c.Abstained = CountVote(seats, vtNeutral);
    c.Elected = elected;
    c.EntranceCount = entranceCount;
    return c;
}

VoteFigures JudgeVote(int modeType, bool secret, const VoteCounts& counts, bool showNotVoted)
{
    const VoteKind& kind = KindOf(modeType);
    const int voted = counts.For + counts.Against + counts.Abstained;
    VoteFigures f;
    f.Event = secret ? kind.SecretEvent : kind.OpenEvent;
    f.Total = Value(kind.Total, counts, voted);
    f.Base = Value(kind.Base, counts, voted);
    f.For = counts.For;
    f.Against = counts.Against;
    f.Abstained = counts.Abstained;
    // A count of deputies is never below zero: when more voted than the
    // base holds (kind 7 with fewer registered at the entrance than voted),
    // nobody is left who did not vote.
    f.NotVoted = std::max(0, f.Base - voted);
    f.Passed = Passes(kind.PassRule, counts, voted);
    f.ResultKind = kind.ResultKind;
    f.ShowNotVoted = showNotVoted;
    return f;
}

void FillDeputyVotes(const DeputySnapshot& deputies, const std::vector<SeatVote>& seats, bool secret,
                     ResultRecord& record)
{
    // The first seat, in table order, that holds each card.
    std::unordered_map<std::int32_t, int> voteOfCard;
    for (const SeatVote& s : seats)
        if (s.Card != -1)
            voteOfCard.emplace(s.Card, s.Vote);

    record.Deputies.clear();
    record.Votes.clear();
    record.Deputies.reserve(deputies.Deputies().size());
    record.Votes.reserve(deputies.Deputies().size());
    for (const ActiveDeputy& d : deputies.Deputies()) {
        int vote = vtAbsent;
        if (!secret) {
            const auto seat = voteOfCard.find(d.Card);
            if (d.Card != -1 && seat != voteOfCard.end())
                vote = seat->second;
        }
        record.Deputies.push_back(d.DeputateId);
        record.Votes.push_back(static_cast<std::int16_t>(vote));
    }
}

ResultRecord RegistRecord(const RegistFigures& f)
{
    // The established number as total, the quorum in the neutral place, -1
    // as not voted: the row's columns take the figures as passed.
    ResultRecord r;
    r.Event = kRegistrationEvent;
    r.Total = kEstablishedDeputies;
    r.Positive = f.Registered;
    r.Negative = f.NotRegistered;
    r.Neutral = kRegistrationQuorum;
    r.NotVote = -1;
    r.Success = f.QuorumReached;
    return r;
}

ResultRecord VoteRecord(const VoteFigures& f)
{
    ResultRecord r;
    r.Event = f.Event;
    r.Total = f.Total;
    r.Positive = f.For;
    r.Negative = f.Against;
    r.Neutral = f.Abstained;
    r.NotVote = f.NotVoted;
    r.Success = f.Passed;
    return r;
}

} // namespace rudivi::server
