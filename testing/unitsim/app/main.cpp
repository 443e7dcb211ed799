// unitsim: plays the conference central unit on TCP 9451 and prints every
// call and keep-alive that comes from the Mixer. It listens only inside a
// test namespace (127.0.0.1, 127.0.0.2 or 10.77.0.2).
//
//   unitsim [--address ADDR] [--refuse] [--linger MS] [--script FILE] [LINE...]
//
// Each LINE (and each line of FILE, "-" for standard input) is a script line:
// see testing/unitsim/script.h. It prints "listening ADDR:PORT" once the
// script has run. Without --linger it runs until it is stopped.
// Example:
//   unitsim "state connected=5:1,7:1 on=5" "on 48 event 14 body=0700"
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/unitsim/script.h"

using namespace rudivi::testing;

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int)
{
    gStop = true;
}

int Usage()
{
    std::fprintf(stderr, "usage: unitsim [--address ADDR] [--refuse] [--linger MS] [--script FILE] [LINE...]\n");
    return 2;
}

bool RunLines(TUnitSim& sim, std::istream& in)
{
    std::string line, error;
    while (std::getline(in, line))
        if (!RunUnitScriptLine(sim, line, error)) {
            std::fprintf(stderr, "unitsim: %s: %s\n", line.c_str(), error.c_str());
            return false;
        }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TUnitSim::Options options;
    int lingerMs = -1;
    std::string script;
    std::vector<std::string> lines;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) options.Address = argv[++i];
        else if (arg == "--refuse") options.Listen = false;
        else if (arg == "--linger" && hasValue) lingerMs = std::atoi(argv[++i]);
        else if (arg == "--script" && hasValue) script = argv[++i];
        else if (arg.rfind("--", 0) == 0) return Usage();
        else lines.push_back(arg);
    }

    TUnitSim sim(options);
    if (!sim.Ok()) {
        std::fprintf(stderr, "unitsim: %s\n", sim.Error().c_str());
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    bool ok = true;
    if (script == "-") {
        ok = RunLines(sim, std::cin);
    } else if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            std::fprintf(stderr, "unitsim: cannot read %s\n", script.c_str());
            return 1;
        }
        ok = RunLines(sim, in);
    }
    std::string error;
    for (const std::string& line : lines)
        if (ok && !RunUnitScriptLine(sim, line, error)) {
            std::fprintf(stderr, "unitsim: %s: %s\n", line.c_str(), error.c_str());
            ok = false;
        }
    if (!ok)
        return 1;
    // Ready once the script has set the state the first calls are answered from.
    std::printf("listening %s:%d\n", options.Address.c_str(), UnitPort);
    std::fflush(stdout);

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lingerMs);
    std::size_t printed = 0;
    while (!gStop && (lingerMs < 0 || std::chrono::steady_clock::now() < until)) {
        const std::vector<TUnitCall> calls = sim.Calls();
        for (; printed < calls.size(); ++printed)
            std::printf("%s\n", DescribeCall(calls[printed]).c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
