#pragma once
// The Server's system log: a coloured line in the main window's log list and,
// on the master with an open connection, a row of vote.system_log.
#include <QColor>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace rudivi::server {

class TDatabase;

// The first IPv4 address of the local interface list: the address the
// Server's computer is known by on its first network interface.
QString GetLocalIP();

// The kind of a log line: the background of its line and its stored level.
struct TLogRec {
    QColor color;
    uint16_t level;
};

inline const TLogRec LogError{QColor(254, 176, 176), 0};
inline const TLogRec LogWarning{QColor(254, 208, 208), 1};
inline const TLogRec LogSuccess{QColor(178, 254, 178), 2};
inline const TLogRec LogEvent{QColor(255, 255, 255), 3};
inline const TLogRec LogNotice{QColor(254, 254, 178), 4};

// A value of the params form of AddLog.
using TLogParam = std::variant<int32_t, QString>;
using TLogParams = std::vector<TLogParam>;

// The message with its "%d" and "%s" placeholders filled from the values in
// order ("%%" is a percent sign). Surplus values are ignored; a placeholder
// without a value stays as it stands. A value is never read as a format.
QString FormatLogText(const QString& format, const TLogParams& params);

// One line of the log list.
struct TLogLine {
    QString text; // "dd.mm.yyyy hh:nn:ss,  " and the message
    QColor color;
};

// The log list: at most 1000 lines, the oldest dropped first. The window
// mirrors it through the observer, which is called in the logging thread
// (after the list's lock is released) and hands the line to the main thread.
class TLogList {
public:
    static constexpr size_t kMaxLines = 1000;

    void Append(TLogLine line);
    std::vector<TLogLine> Lines() const;
    size_t Count() const;
    void SetObserver(std::function<void(const TLogLine&)> observer);

private:
    mutable std::mutex FLock;
    std::deque<TLogLine> FLines;
    std::function<void(const TLogLine&)> FObserver;
};

// "dd.mm.yyyy hh:nn:ss,  " and the text: a line of the log list.
QString LogLineText(const QDateTime& time, const QString& text);

class TServerLog {
public:
    // The list line is always written; the row only when a database is
    // attached and open and the Server is the master.
    void AttachDatabase(TDatabase* database) { FDatabase.store(database); }
    void SetMaster(bool master) { FMaster.store(master); }
    // The address stored with each row; GetLocalIP() at the time of the row
    // unless one is set here.
    void SetMachineAddr(const QString& address);

    // The message as it stands: no placeholder is interpreted.
    void AddLog(const TLogRec& log, const QString& msg);
    // The message as a format filled from the values; the last text value
    // goes to param_str, the last integer to param_int.
    void AddLog(const TLogRec& log, const QString& format, const TLogParams& params);

    // The list line only, never a row: for a thread that waits for its
    // database turn and must not wait again to say so.
    void AddListLine(const TLogRec& log, const QString& msg);

    TLogList& List() { return FList; }

private:
    void Write(const TLogRec& log, const QString& text, const TLogParams& params);
    void StoreRow(const QDateTime& now, const TLogRec& log, const QString& text, const TLogParams& params);

    TLogList FList;
    std::atomic<TDatabase*> FDatabase{nullptr};
    std::atomic<bool> FMaster{false};
    mutable std::mutex FAddrLock;
    QString FMachineAddr;
};

} // namespace rudivi::server
