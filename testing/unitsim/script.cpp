/*
 * Turns script lines into calls on a TUnitSim. RunUnitScriptLine splits a line into
 * blank-separated words and picks the command from the first word. It checks the argument count
 * and options before it makes one call on the double, or sleeps for wait. A state line edits a
 * copy of the double's state, and the copy is stored only when every key parsed. ParseHex and
 * ToHex convert between hex text and bytes, and both write no bytes as "-". DescribeCall renders a
 * received call as the one line the unitsim tool prints.
 */
#include "testing/unitsim/script.h"

#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace rudivi::testing {

namespace {

// Any run of blanks or tabs separates words and nothing is quoted, so no script value can contain
// a blank.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Base 0 lets strtol read "0x30" as 48 and "010" as octal 8. Any trailing character, as in "12a",
// fails the whole number.
bool Number(const std::string& text, long& value)
{
    // strtol leaves end at the start of an empty text, where *end is already '\0', so without this
    // check "" would pass as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return *end == '\0';
}

// key=value words after the first `skip` ones.
bool Options(const std::vector<std::string>& words, std::size_t skip, std::vector<std::pair<std::string, std::string>>& out)
{
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". A word without '='
    // rejects the whole list. Repeated keys are all kept in order, so the later one is applied
    // last.
    for (std::size_t i = skip; i < words.size(); ++i) {
        const std::size_t eq = words[i].find('=');
        if (eq == std::string::npos)
            return false;
        out.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    return true;
}

// Empty pieces are dropped: "5:1,,7:1," yields two items, and an empty text yields none.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

bool OnOff(const std::string& word, bool& value)
{
    if (word == "on")
        value = true;
    else if (word == "off")
        value = false;
    else
        return false;
    return true;
}

// Edits a copy and hands it to the double only at the end, so a line whose third key is bad leaves
// even its first two keys unapplied.
bool SetState(TUnitSim& sim, const std::vector<std::pair<std::string, std::string>>& options, std::string& error)
{
    TUnitState s = sim.StateCopy();
    for (const auto& [key, value] : options) {
        long a = 0, b = 0;
        // pairs and mics write into the shared a and b declared above, and each add callback reads
        // them right after both numbers parsed. Values are narrowed by cast without a range check,
        // so a microphone of 70000 becomes 4464.
        auto pairs = [&](auto add) {
            for (const std::string& item : Split(value, ',')) {
                const std::size_t colon = item.find(':');
                if (colon == std::string::npos || !Number(item.substr(0, colon), a) || !Number(item.substr(colon + 1), b))
                    return false;
                add();
            }
            return true;
        };
        auto mics = [&](std::vector<std::uint16_t>& list) {
            // The list is replaced, not extended, so "on=" with an empty value leaves the on list
            // empty.
            list.clear();
            for (const std::string& item : Split(value, ',')) {
                if (!Number(item, a))
                    return false;
                list.push_back(static_cast<std::uint16_t>(a));
            }
            return true;
        };
        bool ok = true;
        if (key == "connected") {
            s.Connected.clear();
            ok = pairs([&] { s.Connected.emplace_back(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(b)); });
        } else if (key == "notebook") {
            s.Notebook.clear();
            // Any nonzero flag counts as true, so "3:2" is stored like "3:1".
            ok = pairs([&] { s.Notebook.emplace_back(static_cast<std::uint16_t>(a), b != 0); });
        } else if (key == "on") {
            ok = mics(s.On);
        } else if (key == "requests") {
            ok = mics(s.Requests);
        } else if (key == "version") {
            // The version is taken verbatim; since words split on blanks, it cannot contain one.
            s.Version = value;
        } else if ((key == "mode" || key == "active" || key == "max") && Number(value, a)) {
            std::uint16_t& field = key == "mode" ? s.Settings.OperatingMode
                                   : key == "active" ? s.Settings.ActiveMics
                                                     : s.Settings.MaxRequests;
            field = static_cast<std::uint16_t>(a);
        } else {
            ok = false;
        }
        if (!ok) {
            error = "bad state value " + key + "=" + value;
            return false;
        }
    }
    sim.SetState(s);
    return true;
}

} // namespace

// bytes is cleared first and filled as pairs parse, so on failure it may hold the bytes before the
// bad pair. For example, "0c00ff" gives 0c, 00, ff.
bool ParseHex(const std::string& text, TBytes& bytes)
{
    bytes.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        // strtol would accept a pair such as "-1" or "+f" as a signed number, so a leading sign is
        // rejected here. The end check rejects pairs with a non-hex digit, such as "0g".
        if (*end != '\0' || pair[0] == '-' || pair[0] == '+')
            return false;
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

// Writes lowercase digits, high nibble first: {0x0c, 0x00} becomes "0c00". Empty input gives "-",
// the text ParseHex reads as no bytes.
std::string ToHex(const TBytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out.empty() ? "-" : out;
}

bool RunUnitScriptLine(TUnitSim& sim, const std::string& line, std::string& error)
{
    const std::vector<std::string> w = Words(line);
    // Only the first word's first character is checked. A '#' later in a line is not a comment and
    // usually fails option parsing.
    if (w.empty() || w[0][0] == '#')
        return true;
    const std::string& cmd = w[0];
    long fn = 0;
    std::vector<std::pair<std::string, std::string>> opts;
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    // The same check reads the microphone for request, so both FNID and MIC must lie in 0..65535;
    // the value is left in fn.
    auto fnArg = [&] { return w.size() >= 2 && Number(w[1], fn) && fn >= 0 && fn <= 0xFFFF; };

    // Checked before the general flood branch, where "off" would fail as a FNID.
    if (cmd == "flood" && w.size() == 2 && w[1] == "off") {
        sim.Flood(std::nullopt);
        return true;
    }
    if (cmd == "reply" || cmd == "event" || cmd == "flood") {
        if (!fnArg() || !Options(w, 2, opts))
            return fail("usage: " + cmd + " FNID key=value...");
        // The error word defaults to 0 and the message type to 4. type is accepted only for event
        // and flood; on reply it falls through to "bad option". A known key whose number fails
        // also falls through, so "err=x" reports "bad option".
        long err = 0, type = 4;
        std::optional<TBytes> body;
        for (const auto& [k, v] : opts) {
            TBytes b;
            if (k == "err" && Number(v, err)) continue;
            if (k == "type" && cmd != "reply" && Number(v, type)) continue;
            // For reply, an absent body stays nullopt, while body=- passes a present but empty
            // body. Event and flood send no body bytes either way.
            if (k == "body" && ParseHex(v, b)) { body = b; continue; }
            return fail("bad option " + k + "=" + v);
        }
        // err and type are narrowed by cast: err=65545 becomes 9 and type=260 becomes 4.
        if (cmd == "reply")
            sim.SetReply(static_cast<std::uint16_t>(fn), static_cast<std::uint16_t>(err), body);
        else if (cmd == "flood")
            sim.Flood(UnitMessage(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(fn),
                                  body.value_or(TBytes{}), static_cast<std::uint16_t>(err)));
        else
            sim.SendEvent(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(fn), body.value_or(TBytes{}),
                          static_cast<std::uint16_t>(err));
        return true;
    }
    if (cmd == "noreply" || cmd == "default") {
        if (!fnArg() || w.size() != 2)
            return fail("usage: " + cmd + " FNID");
        if (cmd == "noreply")
            sim.Mute(static_cast<std::uint16_t>(fn));
        else
            sim.ClearReply(static_cast<std::uint16_t>(fn));
        return true;
    }
    if (cmd == "alive") {
        if (!Options(w, 1, opts))
            return fail("usage: alive [extra=N] [every=MS]");
        long extra = 0, every = -1;
        for (const auto& [k, v] : opts) {
            if (k == "extra" && Number(v, extra) && extra >= 0) continue;
            if (k == "every" && Number(v, every) && every >= 0) continue;
            return fail("bad option " + k + "=" + v);
        }
        // When every is given, extra is not used.
        if (every >= 0)
            sim.UnitAliveEvery(static_cast<int>(every));
        else
            sim.SendUnitAlive(static_cast<std::size_t>(extra));
        return true;
    }
    if (cmd == "raw") {
        TBytes b;
        // "raw -" passes an empty byte list to SendRaw.
        if (w.size() != 2 || !ParseHex(w[1], b))
            return fail("usage: raw HEX");
        sim.SendRaw(b);
        return true;
    }
    if (cmd == "split") {
        std::vector<std::size_t> sizes;
        long n = 0;
        // Without exactly one argument, the loop runs over nothing and the empty sizes reject the
        // line. Empty pieces are dropped, so "split 3,,2" gives 3 and 2.
        for (const std::string& part : w.size() == 2 ? Split(w[1], ',') : std::vector<std::string>{}) {
            if (!Number(part, n) || n < 1)
                return fail("usage: split N[,N...]");
            sizes.push_back(static_cast<std::size_t>(n));
        }
        if (sizes.empty())
            return fail("usage: split N[,N...]");
        sim.SplitWrites(sizes);
        return true;
    }
    long n = 0;
    if (cmd == "merge" || cmd == "wait") {
        // wait blocks the thread running the script. In unitsim the script runs before the
        // listening line is printed, so a wait there delays that line.
        if (w.size() != 2 || !Number(w[1], n) || n < 0)
            return fail("usage: " + cmd + " N");
        if (cmd == "merge")
            sim.MergeNext(static_cast<int>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(n));
        return true;
    }
    bool flag = false;
    if (cmd == "silence" || cmd == "refuse" || cmd == "report") {
        if (w.size() != 2 || !OnOff(w[1], flag))
            return fail("usage: " + cmd + " on|off");
        if (cmd == "silence")
            sim.SetSilent(flag);
        else if (cmd == "refuse")
            sim.Refuse(flag);
        else
            sim.SetReporting(flag);
        return true;
    }
    if (cmd == "request") {
        if (!fnArg() || w.size() != 2)
            return fail("usage: request MIC");
        sim.Request(static_cast<std::uint16_t>(fn));
        return true;
    }
    // Any argument after close or reset makes the line fall through to "unknown command".
    if ((cmd == "close" || cmd == "reset") && w.size() == 1) {
        if (cmd == "close")
            sim.Close();
        else
            sim.Reset();
        return true;
    }
    if (cmd == "on") {
        if (!fnArg() || w.size() < 3)
            return fail("usage: on FNID LINE");
        // Keeps the rest of the line verbatim by finding the third word after the end of the
        // FNID's first occurrence. For "on 48 event 14 body=0700", "48" ends at 5 and "event" is
        // found at 6, so the stored line is "event 14 body=0700". The stored line is not checked
        // here.
        const std::size_t at = line.find(w[2], line.find(w[1]) + w[1].size());
        sim.On(static_cast<std::uint16_t>(fn), {line.substr(at)});
        return true;
    }
    if (cmd == "state") {
        if (!Options(w, 1, opts))
            return fail("usage: state key=value...");
        return SetState(sim, opts, error);
    }
    return fail("unknown command " + cmd);
}

std::string DescribeCall(const TUnitCall& call)
{
    // A keep-alive prints only "keepalive". A call with FnId 48 and parameters 0c 00 prints "call
    // 48 0c00", and one without parameters prints "call 48 -". The malformed suffix is added to
    // keep-alives too.
    std::string text = call.KeepAlive ? "keepalive" : "call " + std::to_string(call.FnId) + " " + ToHex(call.Params);
    if (!call.WellFormed)
        text += " malformed";
    return text;
}

} // namespace rudivi::testing
