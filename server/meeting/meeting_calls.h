// What the meeting logic calls outside itself: the run log, the pushes to
// the workstations, the records in the database, the status panels and the
// meeting settings. The Server program gives the real ones; tests give
// doubles that record the calls.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>

namespace rudivi::server {

struct RegistFigures;
struct VoteFigures;
struct ResultRecord;

// The five log levels of the Server's log.
enum class MeetingLogLevel { Error, Warning, Success, Event, Notice };

// The values of a log line: "%d" and "%s" in its text are filled from them
// in order; the last text value and the last integer are kept with the row.
using MeetingLogParams = std::vector<std::variant<std::int32_t, QString>>;

class MeetingLog {
public:
    virtual ~MeetingLog() = default;
    virtual void AddLog(MeetingLogLevel level, const QString& text, const MeetingLogParams& params = {}) = 0;
};

// The result pushes to the public board.
class BoardResults {
public:
    virtual ~BoardResults() = default;
    // "REGIST" [Byte 100, Integer 67, Integer registered, Integer not
    // registered, Boolean quorum reached] to Boardex.
    virtual void SendRegist(const RegistFigures& figures) = 0;
    // "VOTE" [Integer total, Integer for, Integer against, Integer abstained,
    // Integer not voted, Integer base, Boolean passed, Integer result kind,
    // Boolean show not voted] to Boardex.
    virtual void SendVote(const VoteFigures& figures) = 0;
};

// The pushes the tick and the console reading make.
class ConsolePushes {
public:
    virtual ~ConsolePushes() = default;
    // "SENDCARDS" [Text card texts as a line list, Bytes seats packed] to Mixer.
    virtual void SendCards(const QStringList& cards, const std::vector<std::int32_t>& seats) = 0;
    // "SENDLIST" [Text "call", Text lines, Bytes seats packed] to Call.
    virtual void SendCallList(const QStringList& lines, const std::vector<std::int32_t>& seats) = 0;
    // "CLRMICS" [Null] to Mixer: every microphone off.
    virtual void ClearMics() = 0;
};

// The rows the meeting writes, each replicated to the clone by the store.
class MeetingRecords {
public:
    virtual ~MeetingRecords() = default;
    // A result row in vote.voting; throws on failure.
    virtual void AddResult(const ResultRecord& record) = 0;
    // An event row (an agenda item, a speech, a technical item); throws on failure.
    virtual void AddEvent(std::uint16_t event, const QString& text) = 0;
    // A seat event in vote.conference (24 courier called, 25 withdrawn):
    // the seat, its name and console address as the seat table holds them
    // at the reading (the deputy's short name while a card is in the seat).
    virtual void AddCard(std::uint16_t event, int seat, const QString& name, const QString& address) = 0;
    // The protocol number := the protocol number + 1 (stored and replicated
    // as a change of the meeting settings).
    virtual void AdvanceProtocolNumber() = 0;
};

// The status bar of the Server's window, its five panels from the left.
inline constexpr int kStatusPanelCount = 5;
inline constexpr int kPanelClock = 0;     // the local date and time
inline constexpr int kPanelRole = 1;      // the role and the meeting kind
inline constexpr int kPanelCountdown = 2; // the running mode's countdown steps
inline constexpr int kPanelCards = 3;     // the cards in the hall
inline constexpr int kPanelEntrance = 4;  // the count registered at the entrance

// The text of the entrance panel for `count` deputies.
inline QString EntrancePanelText(int count)
{
    return QStringLiteral("Зарегистрировано ") + QString::number(count) + QStringLiteral(" деп.");
}

// The text is handed to the main thread.
class StatusPanels {
public:
    virtual ~StatusPanels() = default;
    virtual void SetPanel(int index, const QString& text) = 0;
};

} // namespace rudivi::server
