#pragma once
// The Server's system log: a coloured line in the main window's log list and,
// on the master with an open connection, a row of vote.system_log.
#include "server/store/log_entries.h"
#include "server/store/log_rows.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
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
// The same appended to `out`, every piece copied into its buffer.
void AppendLogText(QString& out, const QString& format, const TLogParams& params);

// One line of the log list.
struct TLogLine {
    QString text; // "dd.mm.yyyy hh:nn:ss,  " and the message
    QColor color;
};

// The log list: at most 1000 lines, the oldest dropped first. The window and
// standard output mirror it through the observer, which is given each batch
// of lines after the list's lock is released; a change of the observer waits
// for a call in progress.
class TLogList {
public:
    static constexpr size_t kMaxLines = 1000;
    using TObserver = std::function<void(const std::vector<TLogLine>&)>;

    // The lines in the order given.
    void Append(const std::vector<TLogLine>& lines);
    std::vector<TLogLine> Lines() const;
    size_t Count() const;
    void SetObserver(TObserver observer);

private:
    mutable std::mutex FLock;
    std::deque<TLogLine> FLines;
    std::mutex FObserverLock;
    TObserver FObserver;
};

// "dd.mm.yyyy hh:nn:ss,  " and the text: a line of the log list.
QString LogLineText(const QDateTime& time, const QString& text);
// The same from a stamp's text ("dd.mm.yyyy hh:nn:ss,").
QString LogLineText(const QString& stamp, const QString& text);

// Tells whether the machine's interfaces or their addresses changed since the
// last call (a routing socket of the kernel); without one every call says yes.
class TInterfaceWatch {
public:
    TInterfaceWatch();
    ~TInterfaceWatch();
    TInterfaceWatch(const TInterfaceWatch&) = delete;
    TInterfaceWatch& operator=(const TInterfaceWatch&) = delete;
    bool Changed();

private:
    int FSocket = -1;
};

class TServerLog {
public:
    static constexpr size_t kMaxPendingRows = TLogRowQueue::kMaxPendingRows;
    static constexpr size_t kBatchRows = TLogRowQueue::kBatchRows;

    TServerLog();
    // Stops the threads; rows still waiting then are reported and lost (an
    // orderly end detaches the database first, which stores them).
    ~TServerLog();
    TServerLog(const TServerLog&) = delete;
    TServerLog& operator=(const TServerLog&) = delete;

    // The list line is always written; the row only when a database is
    // attached and open and the Server is the master. Detaching stores the
    // rows logged so far first (waiting at most kDetachWait).
    void AttachDatabase(TDatabase* database);
    void SetMaster(bool master) { FMaster.store(master); }
    // The address stored with each row; GetLocalIP() (read once, and again
    // when the interfaces change) unless one is set here.
    void SetMachineAddr(const QString& address);

    // The message as it stands: no placeholder is interpreted.
    void AddLog(const TLogRec& log, const QString& msg);
    // The message as a format filled from the values; the last text value
    // goes to param_str, the last integer to param_int.
    void AddLog(const TLogRec& log, const QString& format, const TLogParams& params);

    // The list line only, never a row: for a thread that waits for its
    // database turn and must not wait again to say so.
    void AddListLine(const TLogRec& log, const QString& msg);

    // Waits until every row logged before the call is stored; false when
    // that did not happen within `wait` (the rows stay queued).
    bool Flush(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Rows logged and not yet stored.
    size_t PendingRows();

    // The list with every line logged before the call in it.
    TLogList& List()
    {
        HandOn();
        return FList;
    }

private:
    static constexpr std::chrono::seconds kDetachWait{10};
    // Log calls waiting beyond this are handed on by the logging thread
    // itself, so that a flood cannot grow the intake without bound.
    static constexpr size_t kMaxIntake = 20000;
    // The hand-on thread takes what comes within this after a first call...
    static constexpr std::chrono::milliseconds kHandOnGather{5};
    // ...or this many calls, whichever is first.
    static constexpr size_t kHandOnBatch = 1000;
    // Rows of one chunk on their way to the database.
    static constexpr size_t kChunkRows = 1000;

    void Write(const TLogRec& log, const QString& format, const TLogParams* params, bool row);
    void Take(TLogEntry* entry);
    // Hands the log calls taken so far on to the list and the rows, in order.
    void HandOn();
    static void WakeHandOn(void* log);
    void HandOnThread();
    QString MachineAddr();

    TLogList FList;
    TLogIntake FIntake;
    std::mutex FHandOnLock; // one hand-on at a time, so lines keep their order
    std::mutex FHandOnWakeLock;
    std::condition_variable FHandOnWake;
    bool FHandOnWoken = false;
    bool FHandOnStop = false;

    std::atomic<TDatabase*> FDatabase{nullptr};
    std::atomic<bool> FMaster{false};
    mutable std::mutex FAddrLock;
    QString FMachineAddr;
    std::optional<QString> FLocalAddr; // read once, then again when the interfaces change
    TInterfaceWatch FWatch;            // the hand-on's

    TLogRowQueue FRows;

    // Last, so that it starts with every other member made.
    std::thread FHandOnThread{[this] { HandOnThread(); }};
};

} // namespace rudivi::server
