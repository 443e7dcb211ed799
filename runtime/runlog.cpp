#include "runtime/runlog.h"

#include "runtime/datetime_format.h"
#include "runtime/platform_errors.h"

#include <QFile>

#include <cstdio>
#include <memory>
#include <mutex>

namespace rudivi {

namespace {

// One lock for every log file of the process: appends are short, and one lock
// also keeps a line on stderr whole.
std::mutex& AppendLock()
{
    static std::mutex lock;
    return lock;
}

// The program's log is opened at start and closed at the end, while the
// timer thread may still be writing: it is handed out under a lock of its own.
std::mutex& ProgramLogLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<TRunLog>& ProgramLogSlot()
{
    static std::shared_ptr<TRunLog> log;
    return log;
}

std::shared_ptr<TRunLog> ProgramLog()
{
    std::lock_guard guard(ProgramLogLock());
    return ProgramLogSlot();
}

void SetProgramLog(std::shared_ptr<TRunLog> log)
{
    std::lock_guard guard(ProgramLogLock());
    ProgramLogSlot() = std::move(log);
}

void ToStderr(const QByteArray& line) { std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr); }

} // namespace

QByteArray FormatLogLine(const QDateTime& when, const QString& separator, const QString& text)
{
    // The log's own fixed form, whatever date vocabulary the program has set.
    static const TFormatSettings kLogFormat = DefaultFormatSettings();
    const QString stamp = FormatDateTime(u"dd.mm.yyyy hh:nn:ss,", when, kLogFormat);
    const QString shown = text.size() <= kMaxLogTextChars
                              ? text
                              : text.left(kMaxLogTextChars) +
                                    QStringLiteral("… (обрезано, всего %1 символов)").arg(text.size());
    // Run logs are read by people only, so they are UTF-8 as on any Linux system.
    return (stamp + separator + shown).toUtf8() + "\r\n";
}

TRunLog::TRunLog(QString fileName, QString separator)
    : FFileName(std::move(fileName)), FSeparator(std::move(separator)), FClock([] { return QDateTime::currentDateTime(); })
{
}

bool TRunLog::Write(const QString& text) const
{
    const QByteArray line = FormatLogLine(FClock(), FSeparator, text);
    std::lock_guard guard(AppendLock());
    QFile file(FFileName);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (written)
        written = file.write(line) == line.size() && file.flush();
    if (written) {
        FLastError.clear();
        return true;
    }
    FLastError = FFileName + QStringLiteral(": ") + FileErrorText(file);
    ToStderr(QByteArrayLiteral("run log ") + FLastError.toUtf8() + QByteArrayLiteral(": ") + line);
    return false;
}

QString TRunLog::LastError() const
{
    std::lock_guard guard(AppendLock());
    return FLastError;
}

void OpenRunLog(const QString& fileName, const QString& separator)
{
    SetProgramLog(std::make_shared<TRunLog>(fileName, separator));
}

void CloseRunLog() { SetProgramLog(nullptr); }

bool RunLogOpen() { return ProgramLog() != nullptr; }

bool WriteLog(const QString& text)
{
    if (const auto log = ProgramLog())
        return log->Write(text);
    const QByteArray line = FormatLogLine(QDateTime::currentDateTime(), QString::fromLatin1(kLogSeparator), text);
    std::lock_guard guard(AppendLock());
    ToStderr(line);
    return true;
}

QString RunLogError()
{
    const auto log = ProgramLog();
    return log ? log->LastError() : QString();
}

} // namespace rudivi
