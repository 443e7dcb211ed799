// Standard output through a thread of its own: a reader that stalls never
// stalls the writer's callers; dropped lines are counted and said.
#include "server/store/line_output.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QList>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace rudivi::server {
namespace {

// Everything the pipe holds now.
QByteArray ReadAvailable(int fd)
{
    QByteArray all;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return all;
        all.append(buf, n);
    }
}

TEST(LineOutput, AStalledReaderCostsDroppedLinesNeverAWait)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    {
        TLineOutput out(fds[1], 16 * 1024);
        const QByteArray line(100, 'x');
        const auto start = std::chrono::steady_clock::now();
        // Far more than the pipe and the queue hold, and nobody reads.
        for (int i = 0; i < 20000; ++i)
            out.Write(line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_GT(out.Dropped(), 0u);
        const uint64_t dropped = out.Dropped();
        // The reader comes back: the count is said before the next line.
        QByteArray seen;
        std::thread reader([&] {
            for (int i = 0; i < 100 && !seen.contains("последняя"); ++i) {
                seen += ReadAvailable(fds[0]);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        out.Write(QByteArray("последняя"));
        reader.join();
        // Every dropped line is counted once. The writer may have said a
        // part of the count already, when lines were dropped while the pipe
        // still took the ones before them.
        const QString text = QString::fromUtf8(seen);
        const QRegularExpression said(QStringLiteral("^(\\d+) строк журнала не выведено$"),
                                      QRegularExpression::MultilineOption);
        uint64_t counted = 0;
        qsizetype counts = 0;
        for (auto m = said.globalMatch(text); m.hasNext(); ++counts)
            counted += m.next().captured(1).toULongLong();
        EXPECT_EQ(counted, dropped);
        EXPECT_GE(counts, 1);
        EXPECT_TRUE(seen.endsWith("последняя\n"));
        EXPECT_EQ(seen.count('\n'), seen.count(line + '\n') + counts + 1) << "whole lines only";
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(LineOutput, EveryLineReachesAReaderThatKeepsUp)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    QByteArray seen;
    {
        TLineOutput out(fds[1]);
        for (int i = 0; i < 1000; ++i) {
            out.Write(QByteArray("строка ") + QByteArray::number(i));
            if (i % 100 == 0)
                seen += ReadAvailable(fds[0]);
        }
        for (int i = 0; i < 100 && !out.Drain(std::chrono::milliseconds(10)); ++i)
            seen += ReadAvailable(fds[0]);
        EXPECT_EQ(out.Dropped(), 0u);
    }
    seen += ReadAvailable(fds[0]);
    const QList<QByteArray> lines = seen.split('\n');
    ASSERT_EQ(lines.size(), 1001);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(lines[i], QByteArray("строка ") + QByteArray::number(i));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(LineOutput, TheEndDoesNotWaitLongForAReaderThatNeverComes)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const auto start = std::chrono::steady_clock::now();
    {
        TLineOutput out(fds[1]);
        for (int i = 0; i < 2000; ++i)
            out.Write(QByteArray(100, 'y'));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
} // namespace rudivi::server
