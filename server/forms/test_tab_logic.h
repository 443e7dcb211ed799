#pragma once
// The test tab's made-up result ("Add"), without a widget: it fills the seat
// table as if a registration or a vote had ended and hands it to the same
// result routines a real one goes through. Because the result reaches the
// protocol file, the database and the clone, it is written only while no
// mode runs, checked under the meeting lock.
#include "server/meeting/results_report.h"

#include <QDateTime>

namespace rudivi::server {

class MeetingModel;
struct ModeState;

struct TTestResult {
    int modeType = 2; // 2 registration, 3 to 11 a vote kind
    int first = 50;   // "Регист, ЗА"
    int second = 30;  // "Не регист, ПРОТИВ"
    int third = 10;   // "Отсутств, ВОЗД"
    QDateTime itemTime; // the date and time of its agenda item
};

// True while no mode (speech, registration or vote) runs.
bool CanAddTestResult(const ModeState& mode);

enum class TAddOutcome { Added, ModeRunning };

// Writes the made-up result; ModeRunning (and nothing written) when a mode
// started meanwhile. Errors of the result routines propagate.
TAddOutcome AddTestResult(MeetingModel& model, const TTestResult& result, ResultCalls& out,
                          const ResultSettings& settings, const QDateTime& now);

// The memo's text as an item: "¤" made a line feed, trimmed, CR LF pairs removed.
QString TestChapterText(const QString& memo);
// The entrance list cut or grown to `count` entries; added entries hold card 0.
void ResizeEntrance(QByteArray& entrance, int count);

// The agenda item of a made-up result: "@hh:nn:ss dd.mm.yyyy".
QString TestItemText(const QDateTime& itemTime);

} // namespace rudivi::server
