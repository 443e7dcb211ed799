#pragma once
// The run log: one line per event, appended to a file under the program's Log
// folder, never truncated or rotated. Every line is opened, written and closed
// on its own; appends from the timer thread and the main thread are serialised
// so that lines are neither lost nor interleaved.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace rudivi {

// The text between the time stamp and the line's text: two blanks everywhere,
// one in the Operator.
inline constexpr char kLogSeparator[] = "  ";
inline constexpr char kOperatorLogSeparator[] = " ";

// A text longer than this is cut to it, and the line says how long it was.
inline constexpr qsizetype kMaxLogTextChars = 64 * 1024;

// "dd.mm.yyyy hh:nn:ss," + separator + text + CR LF, as the bytes the file gets.
QByteArray FormatLogLine(const QDateTime& when, const QString& separator, const QString& text);

class TRunLog {
public:
    using TClock = std::function<QDateTime()>;

    TRunLog(QString fileName, QString separator = QString::fromLatin1(kLogSeparator));

    // Appends one line; creates the file when it is missing. On failure the
    // line and the reason go to stderr and false is returned, so that a log
    // that cannot be written never ends a handler. LastError() says why.
    bool Write(const QString& text) const;

    const QString& FileName() const { return FFileName; }
    // Why the last write failed; empty after a write that succeeded.
    QString LastError() const;

    // Tests fix the time stamp.
    void SetClock(TClock clock) { FClock = std::move(clock); }

private:
    QString FFileName;
    QString FSeparator;
    TClock FClock;
    mutable QString FLastError; // guarded by the append lock
};

// The program's own run log, opened by the start routine. WriteLog without an
// open log writes the line to stderr.
void OpenRunLog(const QString& fileName, const QString& separator = QString::fromLatin1(kLogSeparator));
void CloseRunLog();
bool RunLogOpen();
// Appends one line to the program's run log; false when it could not be written.
bool WriteLog(const QString& text);
// The reason of the program's last failed write, empty when the last one succeeded.
QString RunLogError();

} // namespace rudivi
