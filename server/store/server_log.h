#pragma once
// The Server's system log: a coloured line in the main window's log list and,
// on the master with an open connection, a row of vote.system_log.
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
// The same from a stamp's text ("dd.mm.yyyy hh:nn:ss,").
QString LogLineText(const QString& stamp, const QString& text);

// One row of vote.system_log as the log call made it.
struct TLogRow {
    QDateTime time;
    uint16_t level = 0;
    QString description;
    QString paramStr;
    int32_t paramInt = 0;
};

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
    // Rows kept while the database cannot take them; beyond, the oldest go.
    static constexpr size_t kMaxPendingRows = 100000;
    // Rows written by one statement.
    static constexpr size_t kBatchRows = 2000;

    TServerLog() = default;
    // Stops the row writer; rows still waiting then are reported and lost
    // (an orderly end detaches the database first, which stores them).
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
    size_t PendingRows() const;

    TLogList& List() { return FList; }

private:
    static constexpr std::chrono::seconds kDetachWait{10};

    void Write(const TLogRec& log, const QString& text, const TLogParams& params);
    void QueueRow(TLogRow row);
    static void WakeRowWriter(void* log);
    void RowWriter();
    bool StoreBatch(const std::vector<TLogRow>& rows, TInterfaceWatch& watch, std::string& error);
    QString MachineAddr(TInterfaceWatch& watch);

    TLogList FList;
    std::atomic<TDatabase*> FDatabase{nullptr};
    std::atomic<bool> FMaster{false};
    mutable std::mutex FAddrLock;
    QString FMachineAddr;
    std::optional<QString> FLocalAddr; // the row writer's, read once

    // The rows on their way to the database, written in batches by a thread
    // of their own, in the order they were logged, so that no log call waits
    // for the database.
    mutable std::mutex FRowLock;
    std::condition_variable FRowWake;   // the writer: rows, a flush or the end
    std::condition_variable FRowStored; // the flushers
    std::deque<TLogRow> FRows;
    uint64_t FQueued = 0;  // rows ever queued
    uint64_t FSettled = 0; // rows stored or dropped
    size_t FDropped = 0;   // dropped since the last report
    size_t FInFlight = 0;  // the first rows, being stored now
    int FFlushers = 0;
    bool FStop = false;
    bool FWriterIdle = false; // waiting for a first row: the next row wakes it
    std::thread FWriter;
};

} // namespace rudivi::server
