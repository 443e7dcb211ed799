// The counting and the pass rules of a registration and of every vote kind:
// pure functions over the seats' votes, with no I/O.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "runtime/vocabulary.h"

namespace rudivi::server {

class DeputySnapshot;

// The established number of deputies and the registration quorum: fixed,
// whatever the number of elected deputies.
inline constexpr int kEstablishedDeputies = 100;
inline constexpr int kRegistrationQuorum = 67;
inline constexpr std::uint16_t kRegistrationEvent = 2;

// What a result needs of one seat: the card in its console and its vote.
struct SeatVote {
    std::int32_t Card = -1;
    int Vote = vtAbsent;
};

// The figures of a registration ("REGIST" to the board).
struct RegistFigures {
    int Registered = 0;
    int NotRegistered = 0;
    bool QuorumReached = false;
};

// The figures of a vote ("VOTE" to the board).
struct VoteFigures {
    int Total = 0;
    int For = 0;
    int Against = 0;
    int Abstained = 0;
    int NotVoted = 0;
    int Base = 0;
    bool Passed = false;
    int ResultKind = 0;
    bool ShowNotVoted = false;
    std::uint16_t Event = 0; // the event code of the row
};

// The row handed to the store: the event, five figures, one id and one vote
// code per active deputy, and whether the decision passed.
struct ResultRecord {
    std::uint16_t Event = 0;
    int Total = 0;
    int Positive = 0;
    int Negative = 0;
    int Neutral = 0;
    int NotVote = 0;
    std::vector<std::int32_t> Deputies;
    std::vector<std::int16_t> Votes;
    bool Success = false;
};

// What a vote of one kind compares with (the rule table of the vote kinds).
struct VoteCounts {
    int For = 0;
    int Against = 0;
    int Abstained = 0;
    int Elected = 0;
    int EntranceCount = 0;
};

RegistFigures CountRegistration(const std::vector<SeatVote>& seats);
VoteCounts CountVotes(const std::vector<SeatVote>& seats, int elected, int entranceCount);

// The vote of `modeType` (3 to 11; any other gives event 0, never passed)
// judged over the counts. `secret` picks the secret event code.
VoteFigures JudgeVote(int modeType, bool secret, const VoteCounts& counts, bool showNotVoted);

// One id and one vote code per active deputy, in the deputies' order: the
// vote of the first seat holding the deputy's card, 0 when none does. In a
// secret vote every code is 0, so no vote is kept under a deputy's name.
void FillDeputyVotes(const DeputySnapshot& deputies, const std::vector<SeatVote>& seats, bool secret,
                     ResultRecord& record);

ResultRecord RegistRecord(const RegistFigures& f);
ResultRecord VoteRecord(const VoteFigures& f);

} // namespace rudivi::server
