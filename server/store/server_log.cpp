#include "server/store/server_log.h"

#include "server/store/database.h"

#include "runtime/log_clock.h"
#include "runtime/netutils.h"
#include "runtime/runlog.h"
#include "runtime/wake_deferral.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::server {

QString GetLocalIP()
{
    QString list;
    GetLocalIPs(list, u',');
    return list.section(u',', 0, 0);
}

QString FormatLogText(const QString& format, const TLogParams& params)
{
    QString out;
    size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar kind = format[i + 1];
        if (kind == u'%') {
            out += u'%';
            ++i;
        } else if ((kind == u'd' || kind == u's') && next < params.size()) {
            const TLogParam& p = params[next++];
            out += std::holds_alternative<int32_t>(p) ? QString::number(std::get<int32_t>(p)) : std::get<QString>(p);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void TLogList::Append(TLogLine line)
{
    std::function<void(const TLogLine&)> observer;
    {
        std::lock_guard lock(FLock);
        while (FLines.size() >= kMaxLines)
            FLines.pop_front();
        FLines.push_back(line);
        observer = FObserver;
    }
    if (observer)
        observer(line);
}

std::vector<TLogLine> TLogList::Lines() const
{
    std::lock_guard lock(FLock);
    return {FLines.begin(), FLines.end()};
}

size_t TLogList::Count() const
{
    std::lock_guard lock(FLock);
    return FLines.size();
}

void TLogList::SetObserver(std::function<void(const TLogLine&)> observer)
{
    std::lock_guard lock(FLock);
    FObserver = std::move(observer);
}

QString LogLineText(const QDateTime& time, const QString& text)
{
    return LogLineText(LogStampText(time), text);
}

QString LogLineText(const QString& stamp, const QString& text)
{
    // The run log's line without its line end.
    return stamp + QLatin1String(kLogSeparator) + text;
}

TInterfaceWatch::TInterfaceWatch()
{
    FSocket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (FSocket < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(FSocket);
        FSocket = -1;
    }
}

TInterfaceWatch::~TInterfaceWatch()
{
    if (FSocket >= 0)
        ::close(FSocket);
}

bool TInterfaceWatch::Changed()
{
    if (FSocket < 0)
        return true;
    bool changed = false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
        if (n > 0) {
            changed = true;
            continue;
        }
        // A full receive buffer lost messages: something changed.
        if (n < 0 && errno == ENOBUFS) {
            changed = true;
            continue;
        }
        return changed;
    }
}

TServerLog::~TServerLog()
{
    {
        std::lock_guard lock(FRowLock);
        FStop = true;
    }
    FRowWake.notify_all();
    if (FWriter.joinable())
        FWriter.join();
    if (!FRows.empty())
        std::fprintf(stderr, "system_log: %zu rows not stored at the end\n", FRows.size());
}

void TServerLog::AttachDatabase(TDatabase* database)
{
    if (!database && FDatabase.load() && !Flush(kDetachWait))
        std::fprintf(stderr, "system_log: %zu rows not stored before the database was detached\n", PendingRows());
    FDatabase.store(database);
}

void TServerLog::SetMachineAddr(const QString& address)
{
    std::lock_guard lock(FAddrLock);
    FMachineAddr = address;
}

void TServerLog::AddLog(const TLogRec& log, const QString& msg)
{
    Write(log, msg, {});
}

void TServerLog::AddLog(const TLogRec& log, const QString& format, const TLogParams& params)
{
    Write(log, FormatLogText(format, params), params);
}

void TServerLog::AddListLine(const TLogRec& log, const QString& msg)
{
    FList.Append({LogLineText(LogStampNow().text, msg), log.color});
}

void TServerLog::Write(const TLogRec& log, const QString& text, const TLogParams& params)
{
    const TLogStamp now = LogStampNow();
    // The list line first: whatever happens to the row, the line is shown.
    FList.Append({LogLineText(now.text, text), log.color});
    TDatabase* db = FDatabase.load();
    if (!db || !FMaster.load() || !db->IsOpen())
        return;
    TLogRow row{now.time, log.level, text, QString(), 0};
    for (const auto& p : params) {
        if (std::holds_alternative<int32_t>(p))
            row.paramInt = std::get<int32_t>(p);
        else
            row.paramStr = std::get<QString>(p);
    }
    QueueRow(std::move(row));
}

void TServerLog::WakeRowWriter(void* log)
{
    static_cast<TServerLog*>(log)->FRowWake.notify_one();
}

// The writer is woken once per batch: by the first row after it went idle
// and by the row that fills a batch, never by the rows it gathers meanwhile.
void TServerLog::QueueRow(TLogRow row)
{
    bool wake = false;
    {
        std::lock_guard lock(FRowLock);
        if (FStop)
            return;
        if (FRows.size() >= kMaxPendingRows) {
            // The oldest row not on its way to the database now.
            FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(FInFlight));
            ++FSettled;
            ++FDropped;
        }
        FRows.push_back(std::move(row));
        ++FQueued;
        if (!FWriter.joinable())
            FWriter = std::thread([this] { RowWriter(); });
        if (FWriterIdle) {
            FWriterIdle = false;
            wake = true;
        } else if (FRows.size() == kBatchRows) {
            wake = true;
        }
    }
    if (wake)
        WakeSoon(&TServerLog::WakeRowWriter, this);
}

bool TServerLog::Flush(std::chrono::milliseconds wait)
{
    std::unique_lock lock(FRowLock);
    const uint64_t target = FQueued;
    ++FFlushers;
    FRowWake.notify_one();
    const bool done = FRowStored.wait_for(lock, wait, [&] { return FSettled >= target; });
    --FFlushers;
    return done;
}

size_t TServerLog::PendingRows() const
{
    std::lock_guard lock(FRowLock);
    return FRows.size();
}

// The row writer: gathers what comes within a short while (or a full batch),
// stores it with one statement in one database turn, and keeps the rows
// while the database cannot take them, trying again each second.
void TServerLog::RowWriter()
{
    using namespace std::chrono_literals;
    constexpr auto kGather = 50ms;
    constexpr auto kRetry = 1s;
    bool failing = false;
    TInterfaceWatch watch;
    std::unique_lock lock(FRowLock);
    for (;;) {
        FWriterIdle = true;
        FRowWake.wait(lock, [&] { return FStop || !FRows.empty(); });
        FWriterIdle = false;
        if (FStop)
            return;
        FRowWake.wait_for(lock, kGather, [&] { return FStop || FFlushers > 0 || FRows.size() >= kBatchRows; });
        const size_t n = std::min(FRows.size(), kBatchRows);
        std::vector<TLogRow> batch(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(n));
        FInFlight = n;
        lock.unlock();
        std::string error;
        const bool stored = StoreBatch(batch, watch, error);
        if (!stored && !failing)
            AddListLine(LogError, QStringLiteral("Журнал не записан в базу данных (") + QString::fromLocal8Bit(error) +
                                      QStringLiteral("): строки ждут восстановления связи"));
        lock.lock();
        FInFlight = 0;
        if (stored) {
            FRows.erase(FRows.begin(), FRows.begin() + static_cast<std::ptrdiff_t>(n));
            FSettled += n;
            FRowStored.notify_all();
            const size_t dropped = std::exchange(FDropped, 0);
            if (failing || dropped > 0) {
                failing = false;
                lock.unlock();
                if (dropped > 0)
                    AddLog(LogError, QStringLiteral("Строк журнала не записано в базу данных: %d"),
                           {static_cast<int32_t>(dropped)});
                lock.lock();
            }
            continue;
        }
        failing = true;
        FRowWake.wait_for(lock, kRetry, [&] { return FStop; });
    }
}

bool TServerLog::StoreBatch(const std::vector<TLogRow>& rows, TInterfaceWatch& watch, std::string& error)
{
    TDatabase* db = FDatabase.load();
    if (!db || !db->IsOpen()) {
        error = "database connection is closed";
        return false;
    }
    const QString machine = MachineAddr(watch);
    static const std::vector<TDbColumn> columns{{"log_time", "timestamp(3)"}, {"log_level", "integer"},
                                                {"description", "text"},    {"param_str", "text"},
                                                {"param_int", "integer"},   {"machine_addr", "text"},
                                                {"module_id", "integer"}};
    std::vector<TDbValues> values;
    values.reserve(rows.size());
    for (const TLogRow& r : rows)
        values.push_back(
            {r.time, static_cast<int32_t>(r.level), r.description, r.paramStr, r.paramInt, machine, int32_t(0)});
    try {
        db->InTurn([&](TDbWork& w) { w.InsertRows("vote.system_log", columns, values); });
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

QString TServerLog::MachineAddr(TInterfaceWatch& watch)
{
    {
        std::lock_guard lock(FAddrLock);
        if (!FMachineAddr.isEmpty())
            return FMachineAddr;
    }
    if (!FLocalAddr || watch.Changed())
        FLocalAddr = GetLocalIP();
    return *FLocalAddr;
}

} // namespace rudivi::server
