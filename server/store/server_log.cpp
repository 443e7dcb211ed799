#include "server/store/server_log.h"

#include "server/store/database.h"

#include "runtime/log_clock.h"
#include "runtime/netutils.h"
#include "runtime/runlog.h"
#include "runtime/wake_deferral.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <pthread.h>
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
    AppendLogText(out, format, params);
    return out;
}

void AppendLogText(QString& out, const QString& format, const TLogParams& params)
{
    out.reserve(out.size() + format.size() + 32);
    size_t next = 0;
    const qsizetype n = format.size();
    qsizetype copied = 0; // the format's text up to here is in `out`
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (format[i] != u'%')
            continue;
        const QChar kind = format[i + 1];
        const bool value = (kind == u'd' || kind == u's') && next < params.size();
        if (kind != u'%' && !value)
            continue;
        out.append(QStringView(format).mid(copied, i - copied));
        if (kind == u'%') {
            out.append(u'%');
        } else {
            const TLogParam& p = params[next++];
            if (std::holds_alternative<int32_t>(p)) {
                char digits[12];
                const auto end = std::to_chars(digits, digits + sizeof digits, std::get<int32_t>(p)).ptr;
                out.append(QLatin1StringView(digits, end - digits));
            } else {
                out.append(QStringView(std::get<QString>(p)));
            }
        }
        ++i;
        copied = i + 1;
    }
    out.append(QStringView(format).mid(copied));
}

void TLogList::Append(const std::vector<TLogLine>& lines)
{
    if (lines.empty())
        return;
    {
        std::lock_guard lock(FLock);
        const size_t first = lines.size() > kMaxLines ? lines.size() - kMaxLines : 0;
        while (!FLines.empty() && FLines.size() + (lines.size() - first) > kMaxLines)
            FLines.pop_front();
        FLines.insert(FLines.end(), lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    }
    std::lock_guard calling(FObserverLock);
    if (FObserver)
        FObserver(lines);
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

void TLogList::SetObserver(TObserver observer)
{
    std::lock_guard calling(FObserverLock);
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

TServerLog::TServerLog()
    : FRows({[this] { return FDatabase.load(); },
             [this](const QString& error) {
                 AddListLine(LogError, QStringLiteral("Журнал не записан в базу данных (") + error +
                                           QStringLiteral("): строки ждут восстановления связи"));
             },
             [this](int32_t dropped) {
                 AddLog(LogError, QStringLiteral("Строк журнала не записано в базу данных: %d"), {dropped});
             }})
{
}

TServerLog::~TServerLog()
{
    {
        std::lock_guard lock(FHandOnWakeLock);
        FHandOnStop = true;
    }
    FHandOnWake.notify_all();
    FHandOnThread.join();
    HandOn();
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
    Write(log, msg, nullptr, true);
}

void TServerLog::AddLog(const TLogRec& log, const QString& format, const TLogParams& params)
{
    Write(log, format, &params, true);
}

void TServerLog::AddListLine(const TLogRec& log, const QString& msg)
{
    Write(log, msg, nullptr, false);
}

// The call's texts are copied into the entry's own buffers.
void TServerLog::Write(const TLogRec& log, const QString& format, const TLogParams* params, bool row)
{
    TLogStamp now = LogStampNow();
    TLogEntry* e = TakeLogEntry();
    e->stamp = std::move(now.text);
    if (params)
        AppendLogText(e->text, format, *params);
    else
        e->text.append(QStringView(format));
    e->color = log.color;
    // Whether the call has a row is told now: the Server may stop being the
    // master before the line is handed on.
    TDatabase* db = FDatabase.load();
    e->hasRow = row && db && FMaster.load() && db->IsOpen();
    if (e->hasRow) {
        e->wallMs = now.LocalMs();
        e->level = log.level;
        e->paramInt = 0;
        const QString* text = nullptr;
        if (params) {
            for (const TLogParam& p : *params) {
                if (std::holds_alternative<int32_t>(p))
                    e->paramInt = std::get<int32_t>(p);
                else
                    text = &std::get<QString>(p);
            }
        }
        if (text)
            e->paramStr.append(QStringView(*text));
    }
    Take(e);
}

// A log call costs its thread a line in memory: the list, the observer and
// the rows get it from the hand-on thread, woken once per batch (after a
// verb's answer is sent).
void TServerLog::Take(TLogEntry* entry)
{
    // Woken by the first call after the intake was emptied and by the one
    // that fills a batch, never by the calls it gathers meanwhile.
    if (FIntake.Push(entry) || FIntake.Count() == kHandOnBatch)
        WakeSoon(&TServerLog::WakeHandOn, this);
    if (FIntake.Count() > kMaxIntake)
        HandOn();
}

void TServerLog::WakeHandOn(void* log)
{
    auto* self = static_cast<TServerLog*>(log);
    {
        std::lock_guard lock(self->FHandOnWakeLock);
        self->FHandOnWoken = true;
    }
    self->FHandOnWake.notify_one();
}

// Gathers what comes within a short while after the first call (or a full
// batch) and hands it on at once.
void TServerLog::HandOnThread()
{
    ::pthread_setname_np(::pthread_self(), "log hand-on");
    std::unique_lock lock(FHandOnWakeLock);
    for (;;) {
        FHandOnWake.wait(lock, [&] { return FHandOnWoken || FHandOnStop; });
        if (FHandOnStop)
            return;
        FHandOnWake.wait_for(lock, kHandOnGather, [&] { return FHandOnStop || FIntake.Count() >= kHandOnBatch; });
        FHandOnWoken = false;
        lock.unlock();
        HandOn();
        lock.lock();
    }
}

// The lines go to the list first: whatever happens to the rows, the lines
// are shown. The rows are made into the bytes the database takes here, so
// that the entries go back to the spares at once.
void TServerLog::HandOn()
{
    std::lock_guard order(FHandOnLock);
    std::vector<TLogEntry*> taken = FIntake.TakeAll();
    if (taken.empty())
        return;
    std::vector<TLogLine> lines;
    lines.reserve(taken.size());
    std::vector<TLogRowChunk> chunks;
    QString machine;
    for (const TLogEntry* e : taken) {
        lines.push_back({LogLineText(e->stamp, e->text), e->color});
        if (!e->hasRow)
            continue;
        if (chunks.empty() || chunks.back().Rows() >= kChunkRows) {
            if (chunks.empty())
                machine = MachineAddr();
            chunks.emplace_back();
        }
        chunks.back().Append(e->wallMs, e->level, e->text, e->paramStr, e->paramInt, machine);
    }
    GiveLogEntries(taken);
    FList.Append(lines);
    for (TLogRowChunk& chunk : chunks)
        FRows.Queue(std::move(chunk));
}

bool TServerLog::Flush(std::chrono::milliseconds wait)
{
    HandOn();
    return FRows.Flush(wait);
}

size_t TServerLog::PendingRows()
{
    HandOn();
    return FRows.Pending();
}

// Called under the hand-on's lock, which guards the watch and the address read.
QString TServerLog::MachineAddr()
{
    {
        std::lock_guard lock(FAddrLock);
        if (!FMachineAddr.isEmpty())
            return FMachineAddr;
    }
    if (!FLocalAddr || FWatch.Changed())
        FLocalAddr = GetLocalIP();
    return *FLocalAddr;
}

} // namespace rudivi::server
