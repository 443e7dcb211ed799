/*
 * Parses and runs the simulator's script, one line at a time. RunScriptLine splits a line into a
 * verb, a CONSOLES word that ParseConsoles resolves, and arguments. It then changes statuses
 * through SetField, sends through the simulator, or runs a TDeputies built from DeputiesOption
 * words for the line's duration. Numbers everywhere go through ParseNumber, and DescribeDatagram
 * turns a received datagram into a printable line.
 */
#include "testing/consolesim/script.h"

#include "testing/consolesim/deputies.h"

#include <cstdio>
#include <sstream>

namespace rudivi::testing {

namespace {

bool ParseNumber(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    try {
        std::size_t used = 0;
        // Base 0 lets C rules choose the base: "0x11" is hex and a leading 0 is octal, so "010" is
        // 8. Text that is only partly a number, or that is out of range, is rejected.
        value = std::stoll(text, &used, 0);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

bool InRange(long long n) { return n >= 0 && n < link::ConsoleCount; }

bool SetField(link::TPanelStatus& s, const std::string& name, long long v)
{
    // Byte fields keep only the low 8 bits, so mode=258 stores 2; card and counter are truncated
    // to their 32-bit types.
    const auto byte = static_cast<uint8_t>(v);
    if (name == "card") s.Card = static_cast<int32_t>(v);
    else if (name == "mode") s.Mode = byte;
    else if (name == "for") s.KeyFor = byte;
    else if (name == "against") s.KeyAgainst = byte;
    else if (name == "abstain") s.KeyAbstain = byte;
    else if (name == "vote") s.Vote = byte;
    else if (name == "lamp") s.Lamp = byte;
    else if (name == "spare") s.Spare = byte;
    else if (name == "counter") s.Counter = static_cast<uint32_t>(v);
    else if (name == "tag") s.Magic = static_cast<uint32_t>(v);
    else return false;
    return true;
}

bool ParseHex(const std::string& text, std::string& bytes)
{
    bytes.clear();
    if (text == "-")
        return true;
    // Each pair of digits becomes one byte, read as hex through ParseNumber, so "DEADBEEF" gives
    // four bytes and an odd count such as "ABC" fails.
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        long long v = 0;
        if (!ParseNumber("0x" + text.substr(i, 2), v))
            return false;
        bytes.push_back(static_cast<char>(v));
    }
    return true;
}

// The options of a "deputies" line: name=value words after the duration.
bool DeputiesOption(TDeputiesOptions& o, const std::string& word)
{
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
    long long a = 0, b = 0;
    if (name == "delay") {
        // The delay must be "MIN-MAX" with 0 <= MIN <= MAX, for example "delay=500-2000".
        const std::size_t dash = value.find('-');
        if (dash == std::string::npos || !ParseNumber(value.substr(0, dash), a) ||
            !ParseNumber(value.substr(dash + 1), b) || a < 0 || b < a)
            return false;
        o.KeyDelayMin = std::chrono::milliseconds(a);
        o.KeyDelayMax = std::chrono::milliseconds(b);
        return true;
    }
    if (name == "secret" && !value.empty()) {
        o.SecretFlag = value;
        return true;
    }
    if (name == "arrivals" && !value.empty()) {
        o.Arrivals = value;
        return true;
    }
    // The remaining options are numeric and non-negative; "secret=" and "arrivals=" with no value
    // also end up here and fail.
    if (!ParseNumber(value, a) || a < 0)
        return false;
    // The upper bound leaves room for the ConsoleCount blank cards counted up from this one.
    if (name == "blank" && a > 0 && a < 0x7FFFFFFF - link::ConsoleCount) o.FirstBlankCard = static_cast<std::int32_t>(a);
    else if (name == "silent" && a <= 100) o.SilentPercent = static_cast<int>(a);
    else if (name == "courier") o.CourierEvery = std::chrono::milliseconds(a);
    else if (name == "seed") o.Seed = static_cast<unsigned>(a);
    else if (name == "every" && a > 0) o.Interval = std::chrono::milliseconds(a);
    else return false;
    return true;
}

} // namespace

std::vector<int> ParseConsoles(const std::string& word)
{
    std::vector<int> consoles;
    if (word == "all") {
        for (int n = 0; n < link::ConsoleCount; ++n)
            consoles.push_back(n);
        return consoles;
    }
    std::stringstream items(word);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t dash = item.find('-');
        long long from = 0, to = 0;
        // A single number becomes a range of one. Any bad item empties the whole result, so "1,,",
        // whose second item is empty, gives nothing; repeated or overlapping items are kept as
        // they stand.
        const bool ok = dash == std::string::npos
            ? ParseNumber(item, from) && (to = from, true)
            : ParseNumber(item.substr(0, dash), from) && ParseNumber(item.substr(dash + 1), to);
        if (!ok || !InRange(from) || !InRange(to) || from > to)
            return {};
        for (long long n = from; n <= to; ++n)
            consoles.push_back(static_cast<int>(n));
    }
    return consoles;
}

bool RunScriptLine(TConsoleSim& sim, const std::string& line, std::string& error)
{
    std::stringstream words(line);
    std::string verb;
    // Blank lines and lines whose first word starts with '#' do nothing and count as valid.
    if (!(words >> verb) || verb[0] == '#')
        return true;
    std::string target;
    words >> target;
    long long a = 0, b = 0;
    std::string rest;
    // Only wait takes no CONSOLES word, so its number is read from the word in the target
    // position.
    if (verb == "wait") {
        if (!ParseNumber(target, a) || a < 0)
            return error = "wait needs milliseconds", false;
        std::this_thread::sleep_for(std::chrono::milliseconds(a));
        return true;
    }
    const std::vector<int> consoles = ParseConsoles(target);
    if (consoles.empty())
        return error = "no consoles in \"" + target + "\"", false;
    if (verb == "set") {
        // Each field is applied to every console before the next field is read; a bad field stops
        // the line, and whatever was set before it stays set.
        while (words >> rest) {
            const std::size_t eq = rest.find('=');
            if (eq == std::string::npos || !ParseNumber(rest.substr(eq + 1), a))
                return error = "bad field \"" + rest + "\"", false;
            for (int n : consoles)
                if (!SetField(sim.Status(n), rest.substr(0, eq), a))
                    return error = "unknown field \"" + rest.substr(0, eq) + "\"", false;
        }
        return true;
    }
    if (verb == "send") {
        long long times = 1;
        if (words >> rest && (!ParseNumber(rest, times) || times < 0))
            return error = "bad count", false;
        // Each pass sends every console once, in list order; a count of 0 sends nothing.
        for (long long i = 0; i < times; ++i)
            for (int n : consoles)
                sim.Send(n);
        return true;
    }
    if (verb == "raw") {
        std::string bytes;
        // Only the first hex word is used, and each console sends the same bytes from its own
        // socket.
        if (!(words >> rest) || !ParseHex(rest, bytes))
            return error = "raw needs hex bytes", false;
        for (int n : consoles)
            sim.SendRaw(n, bytes);
        return true;
    }
    if (verb == "deputies") {
        TDeputiesOptions options;
        if (!(words >> rest) || !ParseNumber(rest, a) || a < 0)
            return error = "deputies needs a duration in ms (0: until the end)", false;
        while (words >> rest)
            if (!DeputiesOption(options, rest))
                return error = "bad option \"" + rest + "\"", false;
        // The deputies live only for this line and take the simulator's receive hook until it
        // ends. No other thread can reach them to call Stop, so with duration 0 the call does not
        // return.
        TDeputies deputies(sim, consoles, options);
        deputies.RunFor(std::chrono::milliseconds(a));
        return true;
    }
    if (verb == "rate") {
        std::string interval, duration;
        if (!(words >> interval >> duration) || !ParseNumber(interval, a) || !ParseNumber(duration, b) || a < 0 || b < 0)
            return error = "rate needs an interval and a duration in ms", false;
        // An interval of 0 sends as fast as possible.
        sim.SendAtRate(consoles, std::chrono::milliseconds(a), std::chrono::milliseconds(b));
        return true;
    }
    return error = "unknown command \"" + verb + "\"", false;
}

std::string DescribeDatagram(const TReceivedDatagram& datagram)
{
    std::string line = datagram.Console == BroadcastListener ? "*" : std::to_string(datagram.Console);
    line += ' ';
    for (unsigned char c : datagram.Data) {
        // The backslash is written in hex as well, so every backslash in the output starts an
        // escape. The buffer holds the four characters of "\xHH" and the terminator.
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            line += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            line += hex;
        }
    }
    return line;
}

} // namespace rudivi::testing
