// Agenda's start once its settings are read: the archive source set up, the
// Server looked for on the hall's network of the test namespace, and the
// clock asked only from an NTP server the settings name (a fake one on
// loopback; the clock setter is the test's, the machine's clock stays).
#include "tools/agenda/agenda_program.h"

#include "testing/sntp/fake_sntp_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

namespace rudivi::agenda {
namespace {

using testing::FakeSntpServer;

struct StartCase {
    const char* name;
    const char* found;  // the discovery's answer; nullptr: the real discovery, nobody answers
    const char* ntp;    // [NTP] Server
    bool ntpAnswers;
    QStringList log;
};

// The clock's line comes through the event loop when its request ends.
bool WaitForLines(const QStringList& log, qsizetype count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.size() < count && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return log.size() >= count;
}

TEST(AgendaStartTest, StartLogsDiscoveryAndAsksTheClockOnlyFromANamedServer)
{
    int argc = 1;
    char name[] = "agenda_start_test";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    const StartCase cases[] = {
        {"no server, no NTP named", nullptr, "", true, {u"Адрес не получен"_qs}},
        {"server found, NTP answers", "10.77.0.1", "127.0.0.1", true,
         {u"Найден сервер по адресу 10.77.0.1"_qs, u"Время получено от 127.0.0.1"_qs}},
        {"NTP silent", "10.77.0.1", "127.0.0.1", false,
         {u"Найден сервер по адресу 10.77.0.1"_qs, u"Время не получено от 127.0.0.1"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const bool answers = c.ntpAnswers;
        FakeSntpServer ntp([answers](const QByteArray& request) {
            return answers ? std::vector<FakeSntpServer::Out>{{testing::SntpReply(request, std::chrono::system_clock::now())}}
                           : std::vector<FakeSntpServer::Out>{};
        });
        std::atomic<int> clockSet{0};
        QStringList log;
        TAgendaStartOptions options;
        options.ntpServer = QString::fromUtf8(c.ntp);
        options.ntp.port = ntp.Port();
        options.ntp.timeoutMs = 300;
        options.ntp.setClock = [&](std::chrono::system_clock::time_point, QString*) {
            ++clockSet;
            return true;
        };
        if (c.found) {
            const QString found = QString::fromUtf8(c.found);
            options.findServer = [found](QString& reply) {
                reply = found;
                return true;
            };
        }
        options.log = [&](const QString& text) { log << text; };

        auto p = StartAgenda(dir.path() + u"/bin/"_qs, u"Data"_qs, QDate(2026, 12, 16), options);
        EXPECT_TRUE(WaitForLines(log, c.log.size()));
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(p->Server.address, QString::fromUtf8(c.found ? c.found : ""));
        EXPECT_EQ(ntp.Requests() > 0, !options.ntpServer.isEmpty());
        EXPECT_EQ(clockSet.load(), c.ntpAnswers && !options.ntpServer.isEmpty() ? 1 : 0);
        // The archive source is set up before: a relative DataPath beside the
        // program, the year's folder made, the day's agenda named.
        const QString data = dir.path() + u"/bin/Data/"_qs;
        EXPECT_EQ(p->Status2, data);
        EXPECT_TRUE(QDir(data + u"Archive/2026"_qs).exists());
        EXPECT_EQ(p->ArchiveName, data + u"Archive/2026/2026-12-16"_qs);
        EXPECT_EQ(p->Model.Patterns, QStringList{u"%"_qs});
    }
}

} // namespace
} // namespace rudivi::agenda
