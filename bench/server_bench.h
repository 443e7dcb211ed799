#pragma once
// What the benchmarks that run the real Server share: its CPU time from
// /proc and a scripted workstation logged in once the Server's port is open.
#include "testing/wsclient/ws_client.h"

#include <QThread>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace rudivi::bench {

// CPU seconds (user + system) of a process and its threads.
inline double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stoull(field);
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// A workstation logged in as `login`; the Server may still be opening its port.
inline std::unique_ptr<rudivi::testing::TWsClient> LogIn(const QString& login)
{
    auto client = std::make_unique<rudivi::testing::TWsClient>(QStringLiteral("127.0.0.1"), 33000);
    for (int i = 0; i < 200 && !client->LogIn(login); ++i)
        QThread::msleep(100);
    return client;
}

} // namespace rudivi::bench
