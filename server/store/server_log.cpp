#include "server/store/server_log.h"

#include "server/store/database.h"

#include "runtime/netutils.h"
#include "runtime/runlog.h"

#include <cstdio>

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
    // The run log's line without its line end.
    return QString::fromUtf8(FormatLogLine(time, QString::fromLatin1(kLogSeparator), text).chopped(2));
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
    FList.Append({LogLineText(QDateTime::currentDateTime(), msg), log.color});
}

void TServerLog::Write(const TLogRec& log, const QString& text, const TLogParams& params)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The list line first: whatever happens to the row, the line is shown.
    FList.Append({LogLineText(now, text), log.color});
    try {
        StoreRow(now, log, text, params);
    } catch (const std::exception& e) {
        // A log call never throws into the tick or a connection thread.
        std::fprintf(stderr, "system_log row not stored (%s): %s\n", e.what(), text.toLocal8Bit().constData());
    }
}

void TServerLog::StoreRow(const QDateTime& now, const TLogRec& log, const QString& text, const TLogParams& params)
{
    TDatabase* db = FDatabase.load();
    if (!db || !FMaster.load() || !db->IsOpen())
        return;
    QString paramStr;
    int32_t paramInt = 0;
    for (const auto& p : params) {
        if (std::holds_alternative<int32_t>(p))
            paramInt = std::get<int32_t>(p);
        else
            paramStr = std::get<QString>(p);
    }
    QString machine;
    {
        std::lock_guard lock(FAddrLock);
        machine = FMachineAddr;
    }
    if (machine.isEmpty())
        machine = GetLocalIP();
    db->Exec(QStringLiteral("INSERT INTO vote.system_log (log_time, log_level, description, param_str, param_int, "
                            "machine_addr, module_id) VALUES (:log_time, :log_level, :description, :param_str, "
                            ":param_int, :machine_addr, 0)"),
             {now, static_cast<int32_t>(log.level), text, paramStr, paramInt, machine});
}

} // namespace rudivi::server
