/*
 * Checks the run log. FormatLogLine turns a moment, a separator and a text into one UTF-8 line of
 * bytes ending in CR LF. TRunLog appends such lines to a file it creates on first write, taking
 * the time from a clock that tests can replace, and reports failure as a false result with
 * LastError. OpenRunLog, WriteLog and CloseRunLog are free functions that several threads write
 * through to one file.
 */
#include "runtime/runlog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

using rudivi::TRunLog;

// A fixed moment, so every expected line can be spelled out byte for byte.
const QDateTime kStart(QDate(2026, 12, 14), QTime(9, 30, 5));

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stamp is followed by a comma and the separator: kLogSeparator gives two spaces and
// kOperatorLogSeparator one. An empty text still yields the stamp, the comma, the separator and CR
// LF.
TEST(RunLog, LineBytes)
{
    struct Case {
        QDateTime when;
        const char* separator;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {kStart, rudivi::kLogSeparator, QStringLiteral("Запуск модуля"),
         QByteArray("14.12.2026 09:30:05,  ") + QStringLiteral("Запуск модуля").toUtf8() + "\r\n"},
        {kStart, rudivi::kOperatorLogSeparator, QStringLiteral("Запуск модуля"),
         QByteArray("14.12.2026 09:30:05, ") + QStringLiteral("Запуск модуля").toUtf8() + "\r\n"},
        {QDateTime(QDate(2027, 1, 2), QTime(23, 4, 0)), rudivi::kLogSeparator, QString(),
         QByteArray("02.01.2027 23:04:00,  \r\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rudivi::FormatLogLine(c.when, QString::fromLatin1(c.separator), c.text), c.bytes) << c.separator;
}

TEST(RunLog, ATextPastItsBoundIsCutAndSaysHowLongItWas)
{
    // 64 * 1024 * 1024 / 64 = 1,048,576 characters of x, which the test expects to be past the
    // bound and cut.
    const QString text(64 * 1024 * 1024 / 64, QLatin1Char('x'));
    const QByteArray line = rudivi::FormatLogLine(kStart, QString::fromLatin1(rudivi::kLogSeparator), text);
    EXPECT_LT(line.size(), rudivi::kMaxLogTextChars + 200);
    EXPECT_TRUE(line.startsWith("14.12.2026 09:30:05,  xxx"));
    EXPECT_TRUE(line.endsWith(QStringLiteral("… (обрезано, всего %1 символов)\r\n").arg(text.size()).toUtf8()))
        << line.right(80).toStdString();
    const QString fits(rudivi::kMaxLogTextChars, QLatin1Char('y'));
    // A text exactly at the bound is kept whole: 19 characters of stamp, a comma and two spaces
    // make 22, then the text, then 2 bytes for CR LF.
    EXPECT_EQ(rudivi::FormatLogLine(kStart, QString::fromLatin1(rudivi::kLogSeparator), fits).size(),
              22 + fits.size() + 2);
}

TEST(RunLog, FirstLineCreatesTheFileAndLaterLinesAppend)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("hall.log"));
    TRunLog log(name);
    // The clock is swapped between writes, and the second stamp shows the 65 seconds added.
    log.SetClock([] { return kStart; });
    ASSERT_TRUE(log.Write(QStringLiteral("Запуск модуля")));
    log.SetClock([] { return kStart.addSecs(65); });
    ASSERT_TRUE(log.Write(QStringLiteral("Остановка модуля")));
    EXPECT_EQ(ReadAll(name), QByteArray("14.12.2026 09:30:05,  ") + QStringLiteral("Запуск модуля").toUtf8()
                                 + "\r\n14.12.2026 09:31:10,  " + QStringLiteral("Остановка модуля").toUtf8() + "\r\n");

    // A log already on disk is never truncated.
    TRunLog again(name);
    ASSERT_TRUE(again.Write(QStringLiteral("x")));
    EXPECT_TRUE(ReadAll(name).startsWith("14.12.2026 09:30:05,  "));
    EXPECT_TRUE(again.LastError().isEmpty());
}

TEST(RunLog, FailureIsReportedNotThrown)
{
    QTemporaryDir dir;
    // A directory at the log's path makes opening it as a file fail.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken.log")));
    TRunLog log(dir.filePath(QStringLiteral("taken.log")));
    EXPECT_FALSE(log.Write(QStringLiteral("a line")));
    EXPECT_TRUE(log.LastError().contains(QStringLiteral("taken.log")));
}

TEST(RunLog, LinesFromManyThreadsStayWhole)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("call.log"));
    rudivi::OpenRunLog(name);
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                rudivi::WriteLog(QStringLiteral("поток %1 строка %2 ").arg(t).arg(i).repeated(8));
        });
    for (auto& w : writers)
        w.join();
    rudivi::CloseRunLog();

    const QList<QByteArray> lines = ReadAll(name).split('\n');
    // Splitting on LF yields one piece per line, plus an empty piece after the last LF.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    QSet<QString> seen;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        ASSERT_TRUE(line.endsWith(QLatin1Char('\r'))) << i;
        // mid(22) drops the stamp, comma and two spaces, and chopped(1) drops the CR. What is left
        // must be the first four words and a space repeated eight times, exactly as one call wrote
        // it; otherwise lines from different threads were interleaved.
        const QString text = line.mid(22).chopped(1);
        const QString first = text.section(QLatin1Char(' '), 0, 3) + QLatin1Char(' ');
        EXPECT_EQ(text, first.repeated(8)) << "line " << i << " is mixed";
        seen.insert(text);
    }
    // Every thread and index pair appears once, so no line was lost or written twice.
    EXPECT_EQ(seen.size(), kThreads * kLines);
}

} // namespace
