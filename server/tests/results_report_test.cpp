// The end of a registration or a vote: what reaches the board, the store and
// the protocol file, and what happens when the store or the file fails.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "server/meeting/meeting_calls.h"
#include "server/meeting/meeting_model.h"
#include "server/meeting/protocol_file.h"
#include "server/meeting/results_report.h"
#include "server/tests/meeting_doubles.h"

namespace rudivi::server {
namespace {

using testing::RecordedCalls;

class ResultReport : public ::testing::Test {
protected:
    // Temporary folder for the protocol file, removed together with the fixture.
    QTemporaryDir dir;
    // start names the protocol file, and now is the time each result is stamped with.
    QDateTime start {QDate(2026, 12, 16), QTime(9, 5, 7)};
    QDateTime now {QDate(2026, 12, 16), QTime(10, 20, 30)};
    ProtocolFile file {dir.path(), start};
    RecordedCalls calls;
    // One recorder stands in for the board, the store and the protocol counter, so calls.Order
    // shows the order across all three.
    ResultCalls out {calls, calls, calls, file};

    // Three deputies with ids 21, 22 and 23 hold cards 500, 600 and 700. The first two settings
    // form the "5.3" prefix of each summary line, and entrance count 2 becomes a vote's base.
    ResultInput Input(int mode, bool secret, bool test)
    {
        ResultInput in;
        in.ModeType = mode;
        in.Secret = secret;
        in.Deputies = std::make_shared<const DeputySnapshot>(std::vector<ActiveDeputy> {
            {21, 500, QStringLiteral("Иванов И.И."), QString()},
            {22, 600, QStringLiteral("Петров П.П."), QString()},
            {23, 700, QStringLiteral("Сидоров С.С."), QString()},
        });
        in.Settings = {5, 3, test, true};
        in.EntranceCount = 2;
        return in;
    }

    QByteArray FileBytes()
    {
        QFile f(file.Path());
        // "<missing>" never equals the expected bytes, so a missing file fails the comparison
        // instead of reading as empty.
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll();
    }
};

TEST_F(ResultReport, FileNameCarriesTheStartTime)
{
    // The name is built from the start time with underscores as separators, and Path adds the
    // folder in front.
    EXPECT_EQ(ProtocolFile::FileName(start), QStringLiteral("server2026_12_16 09_05_07.log"));
    EXPECT_TRUE(file.Path().endsWith(QStringLiteral("/server2026_12_16 09_05_07.log")));
}

TEST_F(ResultReport, RegistrationWritesTheProtocolBytes)
{
    ResultInput in = Input(2, false, false);
    // Card 800 registers but belongs to no deputy, card -1 is an absent seat, and card 700 has no
    // seat. That gives 2 registered (500 and 800), 1 not registered, and the third deputy printed
    // as absent.
    in.Seats = {{-1, vtAbsent}, {500, vtRegistered}, {600, vtNotRegistered}, {800, vtRegistered}};
    RegistResult(in, out, now);

    ASSERT_EQ(calls.Regist.size(), 1u);
    EXPECT_EQ(calls.Regist[0].Registered, 2);
    EXPECT_EQ(calls.Regist[0].NotRegistered, 1);
    EXPECT_FALSE(calls.Regist[0].QuorumReached);

    // A header with the result time, a summary line of prefix, mode and figures, then one line per
    // deputy in list order, each ending in CR LF.
    const QByteArray expected = QByteArray("16.12.2026 10:20:30\r\n") +
                                "5.3 2 67-2-1 Нет\r\n" +
                                "Иванов И.И. - регистр.\r\n" +
                                "Петров П.П. - не регистр.\r\n" +
                                "Сидоров С.С. - "
                                "отсутствует\r\n";
    EXPECT_EQ(FileBytes(), expected);

    ASSERT_EQ(calls.Rows.size(), 1u);
    const ResultRecord& r = calls.Rows[0];
    EXPECT_EQ(r.Event, 2);
    EXPECT_EQ(r.Total, 100);
    EXPECT_EQ(r.Positive, 2);
    EXPECT_EQ(r.Negative, 1);
    EXPECT_EQ(r.Neutral, 67);
    EXPECT_EQ(r.NotVote, -1);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Deputies, (std::vector<std::int32_t>{21, 22, 23}));
    // One code per deputy in list order: 2 registered, 1 not registered, 0 absent.
    EXPECT_EQ(r.Votes, (std::vector<std::int16_t>{2, 1, 0}));
    // The board comes first, then the store, then the protocol number is advanced.
    EXPECT_EQ(calls.Order, (std::vector<std::string>{"board", "store", "protocol+1"}));
}

// Only a vote is secret: a registration started with the secret flag still
// records who registered.
TEST_F(ResultReport, SecretFlagDoesNotHideWhoRegistered)
{
    ResultInput in = Input(2, true, false);
    in.Seats = {{500, vtRegistered}, {600, vtNotRegistered}};
    RegistResult(in, out, now);
    ASSERT_EQ(calls.Rows.size(), 1u);
    // The same codes as an open registration, so the secret flag hides nothing here.
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t>{2, 1, 0}));
    const QByteArray bytes = FileBytes();
    EXPECT_TRUE(bytes.contains("Иванов И.И. - регистр.\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Петров П.П. - не регистр.\r\n")) << bytes.toStdString();
}

TEST_F(ResultReport, SecondResultAppendsToTheSameFile)
{
    ResultInput in = Input(8, false, false);
    in.Seats = {{500, vtPositive}, {600, vtNegative}, {700, vtNeutral}};
    VoteResult(in, out, now);
    // Raising the protocol setting changes only the prefix of the second summary line.
    in.Settings.Protocol = 4;
    VoteResult(in, out, now);
    const QList<QByteArray> lines = FileBytes().split('\n');
    // Two results of five lines each, plus the empty part split leaves after the last newline,
    // gives 11.
    ASSERT_EQ(lines.size(), 11); // two results of five lines, and the empty rest
    EXPECT_EQ(lines[1], QByteArray("5.3 8 3-1-1-1 Нет\r"));
    EXPECT_EQ(lines[2], QByteArray("Иванов И.И. - голос. ЗА\r"));
    EXPECT_EQ(lines[6], QByteArray("5.4 8 3-1-1-1 Нет\r"));
    EXPECT_EQ(calls.ProtocolAdvances, 2);
}

TEST_F(ResultReport, VotePushAndRow)
{
    ResultInput in = Input(7, false, false);
    // The seat with card -1 and no vote is not counted, so the total is 3.
    in.Seats = {{500, vtPositive}, {600, vtPositive}, {700, vtNegative}, {-1, vtNone}};
    VoteResult(in, out, now);
    ASSERT_EQ(calls.Votes.size(), 1u);
    const VoteFigures& f = calls.Votes[0];
    EXPECT_EQ(f.Total, 3);
    EXPECT_EQ(f.For, 2);
    EXPECT_EQ(f.Against, 1);
    EXPECT_EQ(f.Abstained, 0);
    EXPECT_EQ(f.Base, 2);      // the entrance count
    EXPECT_EQ(f.NotVoted, 0);  // more voted than the base: nobody left, never below zero
    EXPECT_TRUE(f.Passed);
    EXPECT_EQ(f.ResultKind, 17);
    EXPECT_TRUE(f.ShowNotVoted);
    ASSERT_EQ(calls.Rows.size(), 1u);
    // One code per deputy: 4 for each vote for and 5 for the vote against.
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t>{4, 4, 5}));
    EXPECT_EQ(calls.Rows[0].NotVote, 0);
}

TEST_F(ResultReport, SecretVoteStoresAndPrintsNoDeputysVote)
{
    ResultInput in = Input(3, true, false);
    // Blank cards vote in a secret vote: they count, but no deputy holds them.
    in.Seats = {{500, vtPositive}, {900001, vtPositive}, {600, vtNegative}};
    // The blank card's vote counts in the figures, yet the row and the file show no deputy's vote.
    VoteResult(in, out, now);
    ASSERT_EQ(calls.Votes.size(), 1u);
    EXPECT_EQ(calls.Votes[0].For, 2);
    EXPECT_EQ(calls.Votes[0].Against, 1);
    ASSERT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.Rows[0].Event, 3);
    // The row keeps the mode as its event but stores 0 for every deputy.
    EXPECT_EQ(calls.Rows[0].Votes, (std::vector<std::int16_t>{0, 0, 0}));
    const QList<QByteArray> lines = FileBytes().split('\n');
    // Header, summary, three deputy lines and the empty rest make 6.
    ASSERT_EQ(lines.size(), 6);
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(lines[i].endsWith(" - отсутствует\r")) << i;
}

TEST_F(ResultReport, TestMeetingLeavesFileAndNumberAlone)
{
    ResultInput in = Input(2, false, true);
    in.Seats = {{500, vtRegistered}};
    RegistResult(in, out, now);
    // A test meeting still updates the board and stores the row, but it neither writes the file
    // nor advances the number.
    EXPECT_EQ(calls.Regist.size(), 1u);
    EXPECT_EQ(calls.Rows.size(), 1u);
    EXPECT_EQ(calls.ProtocolAdvances, 0);
    EXPECT_FALSE(QFile::exists(file.Path()));
}

TEST_F(ResultReport, FailedStoreIsLoggedAndTheResultEnds)
{
    calls.StoreFails = true;
    ResultInput in = Input(5, false, false);
    in.Seats = {{500, vtPositive}};
    VoteResult(in, out, now);
    EXPECT_EQ(calls.Votes.size(), 1u);
    // A failed store does not stop the protocol step that follows it.
    EXPECT_EQ(calls.Order, (std::vector<std::string>{"board", "store", "protocol+1"}));
    ASSERT_EQ(calls.Log.size(), 1u);
    EXPECT_EQ(calls.Log[0].Level, MeetingLogLevel::Error);
    // One error line, carrying the failure text the recorder produced.
    EXPECT_EQ(calls.Log[0].Params, (MeetingLogParams {QStringLiteral("connection lost")}));
}

TEST_F(ResultReport, UnwritableFileIsLoggedAndTheRowStillStored)
{
    // The folder does not exist, so the file cannot be opened for writing.
    const ProtocolFile nowhere(dir.filePath(QStringLiteral("no/such/folder")), start);
    ResultCalls elsewhere {calls, calls, calls, nowhere};
    ResultInput in = Input(2, false, false);
    in.Seats = {{500, vtRegistered}};
    RegistResult(in, elsewhere, now);
    EXPECT_EQ(calls.Rows.size(), 1u);
    // The number advances even though the file could not be written.
    EXPECT_EQ(calls.ProtocolAdvances, 1);
    ASSERT_EQ(calls.Log.size(), 1u);
    EXPECT_EQ(calls.Log[0].Level, MeetingLogLevel::Error);
    // The error line carries the path of the file that could not be written.
    EXPECT_EQ(calls.Log[0].Params, (MeetingLogParams {nowhere.Path()}));
}

} // namespace
} // namespace rudivi::server
