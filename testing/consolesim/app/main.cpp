// consolesim: plays seat consoles against a running Padmux and prints every
// datagram that comes back. Run it only inside a test namespace
// (testing/netns/isolated.sh), like Padmux itself.
//
//   consolesim [--padmux ADDR] [--local ADDR] [--linger MS] [--quiet] [--script FILE] [LINE...]
//
// --quiet keeps no datagram and prints none at the end (a long "deputies"
// run, see script.h).
//
// Each LINE (and each line of FILE, "-" for standard input) is a script line:
// see testing/consolesim/script.h. Example:
//   consolesim "set 0-3 card=17 mode=2" "send 0-3" "wait 600" "send 0-3"
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/consolesim/script.h"

using namespace rudivi::testing;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: consolesim [--padmux ADDR] [--local ADDR] [--linger MS] [--quiet] [--script FILE] [LINE...]\n");
    return 2;
}

bool RunLines(TConsoleSim& sim, std::istream& in)
{
    std::string line, error;
    while (std::getline(in, line))
        if (!RunScriptLine(sim, line, error)) {
            std::fprintf(stderr, "consolesim: %s: %s\n", line.c_str(), error.c_str());
            return false;
        }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TConsoleSim::Options options;
    int lingerMs = 1000;
    std::string script;
    std::vector<std::string> lines;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--padmux" && hasValue) options.PadmuxAddress = argv[++i];
        else if (arg == "--local" && hasValue) options.LocalAddress = argv[++i];
        else if (arg == "--linger" && hasValue) lingerMs = std::atoi(argv[++i]);
        else if (arg == "--script" && hasValue) script = argv[++i];
        else if (arg == "--quiet") options.KeepDatagrams = false;
        else if (arg.rfind("--", 0) == 0) return Usage();
        else lines.push_back(arg);
    }

    TConsoleSim sim(options);
    bool ok = true;
    if (script == "-") {
        ok = RunLines(sim, std::cin);
    } else if (!script.empty()) {
        std::ifstream file(script);
        if (!file) {
            std::fprintf(stderr, "consolesim: cannot read %s\n", script.c_str());
            return 1;
        }
        ok = RunLines(sim, file);
    }
    std::string error;
    for (const std::string& line : lines)
        if (ok && !RunScriptLine(sim, line, error)) {
            std::fprintf(stderr, "consolesim: %s: %s\n", line.c_str(), error.c_str());
            ok = false;
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
    for (const TReceivedDatagram& d : sim.Received())
        std::printf("%s\n", DescribeDatagram(d).c_str());
    return ok ? 0 : 1;
}
