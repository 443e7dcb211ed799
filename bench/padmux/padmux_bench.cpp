// padmux_bench: the real Padmux program (beside this one in build/bin) under
// a simulated hall of 144 consoles on loopback.
//   1. Flood: every console sends status datagrams as fast as the sending
//      threads can for a few seconds. Prints the datagrams Padmux handled per
//      second (each handled datagram is answered "Ok" after its record is
//      written), Padmux's CPU time per datagram, and whether every console's
//      record ends with the last counter it sent (no lost update).
//   2. Normal rate: each console sends one status every 500 ms. Prints
//      Padmux's CPU use as a share of one core, beside the floor measured in
//      the same run: a do-nothing responder (a child process with one thread
//      per console port, each receiving a datagram and answering "Ok",
//      nothing else) under the same hall on ports of its own.
// Run it inside a test namespace: testing/netns/isolated.sh build/bin/padmux_bench [flood_s] [normal_s]
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "link/panels.h"
#include "link/shared_memory.h"
#include "runtime/os/process.h"
#include "testing/consolesim/console_sim.h"

using namespace rudivi;
using Clock = std::chrono::steady_clock;

namespace {

bool InTestNamespace()
{
    const char* made = std::getenv("RUDIVI_NETNS");
    char link[64] = {};
    const ssize_t n = readlink("/proc/self/ns/net", link, sizeof link - 1);
    return made && n > 0 && std::string(link, static_cast<std::size_t>(n)) == made;
}

// User plus system CPU time of a process, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::uint64_t TotalOks(const testing::TConsoleSim& sim)
{
    std::uint64_t total = 0;
    for (int n = 0; n < link::ConsoleCount; ++n)
        total += sim.Count(n, "Ok");
    return total;
}

bool WaitListening(testing::TConsoleSim& sim)
{
    return sim.WaitUntil([&](const testing::TConsoleSim& s) {
        for (int n = 0; n < link::ConsoleCount; ++n)
            if (s.Count(n, "Ok") == 0) {
                sim.SendRaw(n, "probe");
                return false;
            }
        return true;
    }, std::chrono::seconds(30));
}

// Sends from `threads` threads, each playing its share of the consoles.
std::uint64_t Hall(testing::TConsoleSim& sim, int threads, std::chrono::microseconds interval,
                   std::chrono::milliseconds duration)
{
    std::atomic<std::uint64_t> sent {0};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            std::vector<int> mine;
            for (int n = t; n < link::ConsoleCount; n += threads)
                mine.push_back(n);
            sent += sim.SendAtRate(mine, interval, duration);
        });
    for (auto& s : senders)
        s.join();
    return sent;
}

int LostUpdates(testing::TConsoleSim& sim, link::TPanelsBlock& block)
{
    int lost = 0;
    for (int n = 0; n < link::ConsoleCount; ++n) {
        link::TLockHolder lock(block.Panels[n].Lock, std::chrono::seconds(1));
        if (block.Panels[n].Counter != sim.Status(n).Counter - 1)
            ++lost;
    }
    return lost;
}

// The floor: a process that answers every datagram on ports base..base+143
// "Ok" from one blocking thread per port and does nothing else. Ends with
// its parent's SIGTERM.
pid_t StartResponder(int base)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    std::vector<std::thread> threads;
    for (int n = 0; n < link::ConsoleCount; ++n) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(base + n));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            _exit(3);
        threads.emplace_back([fd] {
            char buffer[2048];
            for (;;) {
                sockaddr_in from {};
                socklen_t len = sizeof from;
                if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len) >= 0)
                    sendto(fd, "Ok", 2, 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    _exit(0);
}

constexpr int kResponderBase = 35100;

} // namespace

int main(int argc, char** argv)
{
    if (!InTestNamespace()) {
        std::fprintf(stderr, "padmux_bench runs only inside testing/netns/isolated.sh\n");
        return 1;
    }
    const int floodSeconds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int normalSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Forked before this process has threads of its own.
    const pid_t responder = StartResponder(kResponderBase);
    struct TReap {
        pid_t pid;
        ~TReap()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap {responder};

    testing::TConsoleSim sim(testing::TConsoleSim::Options {.ListenBroadcast = false, .KeepDatagrams = false});
    QString error;
    os::Process padmux = os::RunProgram(os::PathBesideProgram(QStringLiteral("Padmux")), {"--unattended"}, &error);
    if (!padmux.IsValid()) {
        std::fprintf(stderr, "cannot start Padmux: %s\n", qPrintable(error));
        return 1;
    }
    if (!WaitListening(sim)) {
        std::fprintf(stderr, "Padmux does not answer\n");
        return 1;
    }
    link::TSharedMemory block(link::PanelsBlockName, link::PanelsBlockSize);
    link::TPanelsBlock& panels = link::PanelsView(block.Memory());

    // 1. Flood.
    const std::uint64_t oksBefore = TotalOks(sim);
    const double cpuBefore = CpuSeconds(padmux.Id());
    const auto start = Clock::now();
    const std::uint64_t sent = Hall(sim, 2, std::chrono::microseconds(0), std::chrono::seconds(floodSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last answers
    const std::uint64_t handled = TotalOks(sim) - oksBefore;
    const double cpu = CpuSeconds(padmux.Id()) - cpuBefore;
    const int lostUpdates = LostUpdates(sim, panels);
    std::printf("flood: %llu sent, %llu handled in %.2f s: %.0f datagrams/s handled, %.2f us CPU per datagram, "
                "%llu dropped before Padmux read them, %d of 144 records not at their last counter\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(handled), wall,
                static_cast<double>(handled) / wall, handled ? cpu * 1e6 / static_cast<double>(handled) : 0.0,
                static_cast<unsigned long long>(sent - std::min(sent, handled)), lostUpdates);

    // 2. The hall's normal rate: a status from each console every 500 ms,
    // first to the do-nothing responder, then to Padmux.
    {
        testing::TConsoleSim floorSim(testing::TConsoleSim::Options {
            .BasePort = kResponderBase, .ListenBroadcast = false, .KeepDatagrams = false});
        if (!WaitListening(floorSim)) {
            std::fprintf(stderr, "the responder does not answer\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double floorCpuBefore = CpuSeconds(responder);
        const auto floorStart = Clock::now();
        const std::uint64_t floorSent =
            Hall(floorSim, 1, std::chrono::milliseconds(500), std::chrono::seconds(normalSeconds));
        const double floorWall = std::chrono::duration<double>(Clock::now() - floorStart).count();
        const double floorCpu = CpuSeconds(responder) - floorCpuBefore;
        std::printf("normal rate, floor: %llu datagrams in %.1f s, do-nothing responder CPU %.3f s = %.2f %% of one "
                    "core\n",
                    static_cast<unsigned long long>(floorSent), floorWall, floorCpu, 100.0 * floorCpu / floorWall);
        std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double normalCpuBefore = CpuSeconds(padmux.Id());
    const auto normalStart = Clock::now();
    const std::uint64_t normalSent = Hall(sim, 1, std::chrono::milliseconds(500), std::chrono::seconds(normalSeconds));
    const double normalWall = std::chrono::duration<double>(Clock::now() - normalStart).count();
    const double normalCpu = CpuSeconds(padmux.Id()) - normalCpuBefore;
    std::printf("normal rate: %llu datagrams in %.1f s, Padmux CPU %.3f s = %.2f %% of one core, "
                "%d of 144 records not at their last counter\n",
                static_cast<unsigned long long>(normalSent), normalWall, normalCpu, 100.0 * normalCpu / normalWall,
                LostUpdates(sim, panels));

    padmux.Signal(SIGTERM);
    padmux.WaitForEnd(20000);
    return 0;
}
