// The tests run in a namespace whose only interfaces are loopback and the
// veth pair that stands in for the hall's network, and whose processes end
// with it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(Isolation, OnlyLoopbackAndTheHallPairExist)
{
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    std::set<std::string> names;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        names.insert(a->ifa_name);
    freeifaddrs(list);
    EXPECT_EQ(names, (std::set<std::string>{"lo", "hall0", "hall1"}));
}

namespace {

struct Outcome
{
    std::string output;
    int status = -1;
};

// Runs a bash script in a namespace of its own inside this test's, as the
// suite runs each test case.
Outcome RunIsolated(const std::string& script)
{
    const std::string command = std::string(RUDIVI_ISOLATED_SH) + " bash -c '" + script + "' 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        outcome.output += buffer;
    outcome.status = pclose(pipe);
    return outcome;
}

bool ProcessNamedExists(const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string argv0;
        if (cmdline && std::getline(cmdline, argv0, '\0') && argv0 == name)
            return true;
    }
    return false;
}

} // namespace

TEST(Isolation, AProcessLeftRunningEndsWithItsNamespace)
{
    const std::string name = "rudivi-left-behind-" + std::to_string(getpid());
    const Outcome run = RunIsolated("(exec -a " + name + " sleep 600 </dev/null >/dev/null 2>&1 &); echo started");
    ASSERT_EQ(run.output, "started\n");
    ASSERT_EQ(run.status, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProcessNamedExists(name) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ProcessNamedExists(name));
}

TEST(Isolation, TheCommandKeepsTheOrdinarySignalsAndItsStatus)
{
    // The namespace's first process would ignore a SIGTERM it has no handler
    // for; the command is not that process.
    const Outcome killed = RunIsolated("kill -TERM $$; echo ignored");
    EXPECT_EQ(killed.output.find("ignored"), std::string::npos) << killed.output;
    ASSERT_TRUE(WIFEXITED(killed.status));
    EXPECT_EQ(WEXITSTATUS(killed.status), 128 + SIGTERM);

    EXPECT_EQ(WEXITSTATUS(RunIsolated("exit 7").status), 7);
}

TEST(Isolation, ProcNamesTheNamespacesOwnProcesses)
{
    // A process id the command's children see in /proc is one they can signal
    // and find again: /proc belongs to the namespace, whose first process is
    // the script.
    const Outcome run = RunIsolated(
        // The child is named sleep once it has run the program.
        "sleep 30 & pid=$!; "
        "for i in $(seq 500); do [ \"$(cat /proc/$pid/comm)\" = sleep ] && break; sleep 0.01; done; "
        "[ \"$(cat /proc/$pid/comm)\" = sleep ] && kill $pid && wait $pid; "
        "echo \"$? $(tr \"\\0\" \" \" </proc/1/cmdline)\"");
    EXPECT_EQ(run.output.substr(0, 4), "143 ");
    EXPECT_NE(run.output.find("isolated.sh --inside bash"), std::string::npos) << run.output;
}
