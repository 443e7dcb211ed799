/*
 * A TCP test double that stands in for the conference central unit. The constructor starts one
 * thread; it polls a wake eventfd, the listening socket and the single client. Bytes from the
 * client are cut into messages and recorded in calls_. Well-formed calls go through ApplyCall,
 * then StateBody or a scripted reply, then optional ReportChanges, and go out through Emit and
 * WriteOut. Script and test methods take lock_ and call Wake so the thread polls again with the
 * new settings. Tests block in WaitUntil on the changed_ condition variable.
 */
#include "testing/unitsim/unit_sim.h"

#include "testing/unitsim/script.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Type bytes as the wire format gives them: 3 is a call, 4 a reply, 0x27 a keep-alive.
constexpr std::uint8_t kCall = 3;
constexpr std::uint8_t kReply = 4;
constexpr std::uint8_t kAlive = 0x27;
constexpr std::uint16_t kAliveFn = 17520;
// Largest length field accepted from the client (1 MiB); anything bigger is treated as garbage.
constexpr std::uint32_t kMaxInbound = 1u << 20;

// Little-endian read of four bytes at `at`: bytes 22 00 00 00 give 34. The caller must make sure
// four bytes exist.
std::uint32_t GetU32(const TBytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Writes exactly `field` bytes: the text is cut off or padded with zeros, so "unitsim" in 29 bytes
// becomes 7 letters and 22 zeros.
void PutText(TBytes& b, const std::string& text, std::size_t field)
{
    for (std::size_t i = 0; i < field; ++i)
        b.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// True when every byte in the half-open range [from, to) is zero.
bool ZeroFrom(const TBytes& b, std::size_t from, std::size_t to)
{
    return std::all_of(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to),
                       [](std::uint8_t x) { return x == 0; });
}

// Removes every element equal to `value`, not just the first.
template <typename T>
void EraseValue(std::vector<T>& v, const T& value)
{
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

} // namespace

// Exact string comparison, so a name such as "localhost" or a padded address is rejected.
bool IsUnitSimAddress(const std::string& address)
{
    return address == "127.0.0.1" || address == "127.0.0.2" || address == "10.77.0.2";
}

// Low byte first: 0x1234 goes out as 34 12.
void PutU16(TBytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(TBytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

std::uint16_t GetU16(const TBytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Builds a 16-byte header and, except for keep-alives, the repeated FnId, plus the error word for
// replies. The body follows. The length field is patched last. Example: a reply with a 10-byte
// body is 16+2+2+10 = 30 bytes; a keep-alive with 3 extra bytes is 19.
TBytes UnitMessage(std::uint8_t type, std::uint16_t fnId, const TBytes& body, std::uint16_t err)
{
    TBytes m;
    m.push_back(type);
    PutU16(m, fnId);
    // The mark byte of the unit's own messages stays zero.
    m.push_back(0);
    // Bytes 8 to 15 are the two zero words.
    PutU32(m, 0); // length, below
    PutU32(m, 0);
    PutU32(m, 0);
    if (fnId != kAliveFn) {
        PutU16(m, fnId);
        if (type == kReply)
            PutU16(m, err);
    }
    m.insert(m.end(), body.begin(), body.end());
    // The length counts the whole message, header included.
    const auto len = static_cast<std::uint32_t>(m.size());
    for (int i = 0; i < 4; ++i)
        m[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((len >> (8 * i)) & 0xFF);
    return m;
}

TUnitSim::TUnitSim() : TUnitSim(Options{}) {}

TUnitSim::TUnitSim(Options options) : options_(std::move(options))
{
    // A refused address leaves error_ set and starts no thread, so Ok() is false and the object is
    // inert.
    if (!IsUnitSimAddress(options_.Address)) {
        error_ = "unitsim listens only on 127.0.0.1, 127.0.0.2 or 10.77.0.2, not " + options_.Address;
        return;
    }
    // Non-blocking, so Wake's write and Run's drain never stall.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    refuse_ = !options_.Listen;
    // When binding fails, OpenListener has set error_ and no thread is started.
    if (!refuse_ && !OpenListener())
        return;
    // The keep-alive timer starts from construction, so the first periodic keep-alive waits a full
    // period.
    lastAlive_ = Clock::now();
    thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the lock and the thread is woken out of poll, then joined. The sockets are
// closed only after that, so the thread never uses a closed descriptor.
TUnitSim::~TUnitSim()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    Wake();
    if (thread_.joinable())
        thread_.join();
    DropClient(false);
    CloseListener();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

// Binds UnitPort at the configured address with a backlog of 4. On failure it records
// strerror(errno) in error_, which also makes Ok() false when reached from Refuse(false).
bool TUnitSim::OpenListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(UnitPort);
    ::inet_pton(AF_INET, options_.Address.c_str(), &a.sin_addr);
    // `fd` is only kept once bind and listen both succeed; otherwise it is closed and listenFd_
    // stays -1.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        error_ = std::string("unitsim cannot listen: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listenFd_ = fd;
    return true;
}

void TUnitSim::CloseListener()
{
    // The connection thread may be polling the socket, which keeps it
    // listening after close() until the poll returns: shutdown() stops the
    // listening at once, so a connect after Refuse(true) is refused.
    if (listenFd_ >= 0) {
        ::shutdown(listenFd_, SHUT_RDWR);
        ::close(listenFd_);
    }
    listenFd_ = -1;
}

// Adds 1 to the eventfd counter, which makes the thread's poll return at once.
void TUnitSim::Wake()
{
    if (wakeFd_ < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// ---- the thread ----

void TUnitSim::Run()
{
    for (;;) {
        pollfd p[3];
        int n = 0;
        int listenAt = -1, clientAt = -1;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_)
                return;
            // The wake fd is always slot 0; the listener and client get slots only when open, and
            // their indexes are remembered for reading revents.
            p[n++] = {wakeFd_, POLLIN, 0};
            if (listenFd_ >= 0) {
                listenAt = n;
                p[n++] = {listenFd_, POLLIN, 0};
            }
            if (clientFd_ >= 0) {
                clientAt = n;
                // POLLOUT is asked for only while something is queued or a flood is set; otherwise
                // poll would return at once on every writable socket.
                p[n++] = {clientFd_, static_cast<short>(POLLIN | (Queueing() ? POLLOUT : 0)), 0};
            }
        }
        ::poll(p, static_cast<nfds_t>(n), 10);
        // Reading the eventfd resets its counter, so one wake is not seen again on the next pass.
        if (p[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
        }
        // Accept and ReadClient take lock_ themselves, so they run before the unique_lock below is
        // taken.
        if (listenAt >= 0 && (p[listenAt].revents & POLLIN))
            Accept();
        if (clientAt >= 0 && (p[clientAt].revents & (POLLIN | POLLHUP | POLLERR)))
            ReadClient();
        std::unique_lock<std::mutex> hold(lock_);
        if (clientAt >= 0 && (p[clientAt].revents & POLLOUT))
            WriteQueued();
        // At most one keep-alive per pass, and only while a client is connected and the period is
        // positive.
        if (aliveEveryMs_ > 0 && clientFd_ >= 0 &&
            Clock::now() - lastAlive_ >= std::chrono::milliseconds(aliveEveryMs_)) {
            lastAlive_ = Clock::now();
            Emit(UnitMessage(kAlive, kAliveFn, {}));
        }
    }
}

// A new connection replaces any current client. The old socket is closed and inbox_, outbox_ and
// outAt_ are cleared, so no half message or queued bytes carry over.
void TUnitSim::Accept()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (listenFd_ < 0)
        return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (clientFd_ >= 0)
        ::close(clientFd_);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    clientFd_ = fd;
    clientClosed_ = false;
    inbox_.clear();
    outbox_.clear();
    outAt_ = 0;
    ++accepted_;
    changed_.notify_all();
}

// One non-blocking recv of up to 4096 bytes per wake. Messages longer than that build up in inbox_
// over several passes.
void TUnitSim::ReadClient()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (clientFd_ < 0)
            return;
        std::uint8_t buf[4096];
        const ssize_t n = ::recv(clientFd_, buf, sizeof buf, MSG_DONTWAIT);
        // A spurious wake is not a disconnect; EAGAIN and EINTR leave the client open.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // Zero bytes means the peer closed its side; any other error is handled the same way.
        if (n <= 0) {
            ::close(clientFd_);
            clientFd_ = -1;
            clientClosed_ = true;
            changed_.notify_all();
            return;
        }
        inbox_.insert(inbox_.end(), buf, buf + n);
        // Only calls added by this read are checked for triggers, so earlier calls never rerun
        // their lines.
        const std::size_t before = calls_.size();
        TakeMessages();
        for (std::size_t i = before; i < calls_.size(); ++i) {
            auto t = triggers_.find(calls_[i].FnId);
            if (!calls_[i].KeepAlive && t != triggers_.end())
                lines.insert(lines.end(), t->second.begin(), t->second.end());
        }
    }
    // Trigger lines call back into the double, so they run without the lock.
    std::string error;
    for (const std::string& line : lines)
        RunUnitScriptLine(*this, line, error);
}

// Cuts every complete message off the front of inbox_. A partial message stays until more bytes
// arrive.
void TUnitSim::TakeMessages()
{
    while (inbox_.size() >= 16) {
        const std::uint32_t len = GetU32(inbox_, 4);
        // A length outside 16 to kMaxInbound leaves no way to find the next message boundary, so
        // the whole inbox is dropped and counted as one malformed message.
        if (len < 16 || len > kMaxInbound) {
            ++malformed_;
            inbox_.clear();
            return;
        }
        if (inbox_.size() < len)
            return;
        TUnitCall call;
        call.At = Clock::now();
        call.Raw.assign(inbox_.begin(), inbox_.begin() + len);
        inbox_.erase(inbox_.begin(), inbox_.begin() + len);
        call.Type = call.Raw[0];
        call.FnId = GetU16(call.Raw, 1);
        if (call.Type == kAlive) {
            call.KeepAlive = true;
            // The exact keep-alive: the length field is 16 with its upper bytes zero, the mark is
            // zero, and both reserved words are zero.
            call.WellFormed = len == 16 && call.FnId == kAliveFn && ZeroFrom(call.Raw, 3, 4) &&
                              ZeroFrom(call.Raw, 5, 16) && call.Raw[4] == 16;
        } else {
            call.WellFormed = call.Type == kCall && call.Raw[3] == 0x43 && len >= 18 &&
                              ZeroFrom(call.Raw, 8, 16) && GetU16(call.Raw, 16) == call.FnId;
            // Params are taken even from malformed calls so tests can inspect them. A message
            // shorter than 18 bytes gets none.
            if (len >= 18)
                call.Params.assign(call.Raw.begin() + 18, call.Raw.end());
        }
        // Malformed messages are recorded but never answered.
        if (!call.WellFormed)
            ++malformed_;
        calls_.push_back(call);
        changed_.notify_all();
        if (call.WellFormed && !call.KeepAlive)
            Handle(call);
    }
}

// ---- answering ----

void TUnitSim::Handle(const TUnitCall& call)
{
    const TUnitState before = state_;
    ApplyCall(call.FnId, call.Params);
    if (muted_[call.FnId])
        return;
    auto r = replies_.find(call.FnId);
    const std::uint16_t err = r != replies_.end() ? r->second.err : 0;
    TBytes body;
    if (r != replies_.end() && r->second.body)
        body = *r->second.body;
    else if (err == 0)
        body = StateBody(call.FnId, call.Params);
    Emit(UnitMessage(kReply, call.FnId, body, err));
    if (reporting_ && err == 0)
        ReportChanges(call.FnId, before);
}

// First enforces ActiveMics: when the call switched microphones on, the oldest in On are dropped
// until the limit holds. It then reports differences against `before`. Example: ActiveMics 4, On
// 1,2,3,4, then FnId 48 for mic 5 gives On 2,3,4,5, then message 15 for mic 1 and 14 for mic 5.
void TUnitSim::ReportChanges(std::uint16_t fnId, const TUnitState& before)
{
    TUnitState& s = state_;
    if (s.On.size() > before.On.size() && s.Settings.ActiveMics > 0)
        while (s.On.size() > s.Settings.ActiveMics)
            s.On.erase(s.On.begin());
    auto missing = [](const std::vector<std::uint16_t>& from, const std::vector<std::uint16_t>& in) {
        std::vector<std::uint16_t> out;
        for (std::uint16_t mic : from)
            if (std::find(in.begin(), in.end(), mic) == in.end())
                out.push_back(mic);
        return out;
    };
    // Zero padding around a little-endian microphone number: mic(m, 4, 2) is 8 bytes, mic(m, 0, 2)
    // is 4, mic(m, 0, 0) is 2.
    auto mic = [](std::uint16_t m, std::size_t before, std::size_t after) {
        TBytes b(before, 0);
        PutU16(b, m);
        b.insert(b.end(), after, 0);
        return b;
    };
    // Clearing a non-empty list with FnId 38 is told as one message 5 instead of one message 6 per
    // microphone.
    if (fnId == 38 && !before.Requests.empty())
        Emit(UnitMessage(kCall, 5, {}));
    else
        for (std::uint16_t m : missing(before.Requests, s.Requests))
            Emit(UnitMessage(kCall, 6, mic(m, 0, 2)));
    for (std::uint16_t m : missing(s.Requests, before.Requests))
        Emit(UnitMessage(kCall, 7, mic(m, 4, 2)));
    // Likewise FnId 47 on a non-empty On list is told as a single message 13.
    if (fnId == 47 && !before.On.empty())
        Emit(UnitMessage(kCall, 13, {}));
    else
        for (std::uint16_t m : missing(before.On, s.On))
            Emit(UnitMessage(kCall, 15, mic(m, 0, 0)));
    for (std::uint16_t m : missing(s.On, before.On))
        Emit(UnitMessage(kCall, 14, mic(m, 0, 0)));
}

void TUnitSim::SetReporting(bool reporting)
{
    std::lock_guard<std::mutex> hold(lock_);
    reporting_ = reporting;
}

// Returns true without any report when the microphone already waits. When reporting, the change is
// told as if FnId 62 had arrived, and the result says whether a client was there to hear it.
bool TUnitSim::Request(std::uint16_t mic)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (std::find(state_.Requests.begin(), state_.Requests.end(), mic) != state_.Requests.end())
        return true;
    const TUnitState before = state_;
    state_.Requests.push_back(mic);
    if (!reporting_)
        return true;
    ReportChanges(62, before);
    return clientFd_ >= 0;
}

// Each case first checks `has` for enough parameter bytes; a short parameter block leaves the
// state unchanged. Unknown FnIds are ignored. Microphones are the little-endian word at offset 0.
void TUnitSim::ApplyCall(std::uint16_t fnId, const TBytes& p)
{
    TUnitState& s = state_;
    auto has = [&](std::size_t bytes) { return p.size() >= bytes; };
    switch (fnId) {
    case 33:
        // Twelve bytes: three words, then one byte each for the flags and the attention tone.
        if (has(12)) {
            s.Settings.OperatingMode = GetU16(p, 0);
            s.Settings.ActiveMics = GetU16(p, 2);
            s.Settings.MaxRequests = GetU16(p, 4);
            s.Settings.AllowCancelRequest = p[6] != 0;
            s.Settings.AllowMicroOff = p[7] != 0;
            s.Settings.AttentionTone = p[8];
            s.Settings.AmbientMicCtrl = p[9] != 0;
            s.Settings.AutoMicOff = p[10] != 0;
            s.Settings.PrioCancelAll = p[11] != 0;
        }
        break;
    case 34:
        if (has(3))
            for (auto& [mic, on] : s.Notebook)
                if (mic == GetU16(p, 0))
                    on = p[2] != 0;
        break;
    case 35:
        // Moves the microphone from the request list to the switched-on list without making a
        // duplicate there.
        if (has(2)) {
            EraseValue(s.Requests, GetU16(p, 0));
            if (std::find(s.On.begin(), s.On.end(), GetU16(p, 0)) == s.On.end())
                s.On.push_back(GetU16(p, 0));
        }
        break;
    case 38:
        s.Requests.clear();
        break;
    case 39:
        if (has(2))
            EraseValue(s.Requests, GetU16(p, 0));
        break;
    case 42:
        if (has(2)) {
            s.Notebook.clear();
            const std::size_t n = GetU16(p, 0);
            // The word at 0 is the entry count; each entry is 4 bytes from offset 2 with the
            // microphone first. Example: count 2 needs 10 bytes, with entries at 2 and 6. A short
            // block stops early.
            for (std::size_t i = 0; i < n && has(2 + 4 * i + 4); ++i)
                s.Notebook.emplace_back(GetU16(p, 2 + 4 * i), false);
        }
        break;
    case 44:
        s.Notebook.clear();
        break;
    case 45:
        if (has(2))
            s.Notebook.erase(std::remove_if(s.Notebook.begin(), s.Notebook.end(),
                                            [&](const auto& e) { return e.first == GetU16(p, 0); }),
                             s.Notebook.end());
        break;
    case 47:
        s.On.clear();
        break;
    case 48:
        if (has(2) && std::find(s.On.begin(), s.On.end(), GetU16(p, 0)) == s.On.end())
            s.On.push_back(GetU16(p, 0));
        break;
    case 49:
        if (has(2))
            EraseValue(s.On, GetU16(p, 0));
        break;
    case 53:
        if (has(2))
            s.Settings.ActiveMics = GetU16(p, 0);
        break;
    case 62:
        if (has(2) && std::find(s.Requests.begin(), s.Requests.end(), GetU16(p, 0)) == s.Requests.end())
            s.Requests.push_back(GetU16(p, 0));
        break;
    default:
        break;
    }
}

// Builds the reply body from the current state; the parameters are not used. Lists start with a
// word count. Example: two requests under FnId 37 give 2+4*2 = 10 bytes. Unknown FnIds get an
// empty body.
TBytes TUnitSim::StateBody(std::uint16_t fnId, const TBytes&)
{
    const TUnitState& s = state_;
    TBytes b;
    switch (fnId) {
    case 32: {
        const TUnitSettings& t = s.Settings;
        PutU16(b, t.OperatingMode);
        PutU16(b, t.ActiveMics);
        PutU16(b, t.MaxRequests);
        b.push_back(t.AllowCancelRequest ? 1 : 0);
        b.push_back(t.AllowMicroOff ? 1 : 0);
        PutU16(b, t.AttentionTone);
        b.push_back(t.AmbientMicCtrl ? 1 : 0);
        b.push_back(t.AutoMicOff ? 1 : 0);
        b.push_back(t.PrioCancelAll ? 1 : 0);
        break;
    }
    case 37:
        PutU16(b, static_cast<std::uint16_t>(s.Requests.size()));
        for (std::uint16_t mic : s.Requests) {
            PutU16(b, mic);
            PutU16(b, 0);
        }
        break;
    case 43:
        PutU16(b, static_cast<std::uint16_t>(s.Notebook.size()));
        for (const auto& [mic, on] : s.Notebook) {
            PutU16(b, mic);
            PutU16(b, 0);
            b.push_back(on ? 1 : 0);
        }
        break;
    case 46:
        PutU16(b, static_cast<std::uint16_t>(s.On.size()));
        for (std::uint16_t mic : s.On) {
            PutU16(b, mic);
            b.push_back(0);
        }
        break;
    case 4102:
        PutU16(b, s.VersionMode);
        // Fixed-width fields: 2+50+2+2+1+29+2+1+50+11 make 150 bytes. Version is cut or
        // zero-padded to 11 bytes.
        PutText(b, "central unit", 50);
        PutU16(b, 1);
        PutU16(b, 2);
        b.push_back(s.SystemMode);
        PutText(b, "unitsim", 29);
        PutU16(b, 3);
        b.push_back(4);
        PutText(b, "test double", 50);
        PutText(b, s.Version, 11);
        break;
    case 4147:
        // A zero word comes before the count. Each connected microphone then takes 5 bytes, so n
        // microphones give 6+5n.
        PutU32(b, 0);
        PutU16(b, static_cast<std::uint16_t>(s.Connected.size()));
        for (const auto& [mic, kind] : s.Connected) {
            PutU16(b, mic);
            b.push_back(kind);
            PutU16(b, 0);
        }
        break;
    default:
        break;
    }
    return b;
}

// ---- writing ----

bool TUnitSim::Emit(const TBytes& message)
{
    if (silent_ || clientFd_ < 0)
        return false;
    if (mergeLeft_ > 0) {
        merged_.insert(merged_.end(), message.begin(), message.end());
        if (--mergeLeft_ > 0)
            return true;
        TBytes all;
        all.swap(merged_);
        return WriteOut(all);
    }
    return WriteOut(message);
}

// While a flood or a backlog is queued, bytes are appended to outbox_ so they never land inside a
// flood message. Otherwise it sends directly, blocking until done.
bool TUnitSim::WriteOut(const TBytes& bytes)
{
    if (clientFd_ < 0)
        return false;
    if (Queueing()) {
        outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<std::size_t> sizes;
    // Swapping consumes split_, so a SplitWrites pattern applies to one write only. While
    // queueing, the pattern waits for the next direct write.
    sizes.swap(split_);
    std::size_t at = 0, k = 0;
    while (at < bytes.size()) {
        std::size_t n = bytes.size() - at;
        if (!sizes.empty())
            n = std::min(n, std::max<std::size_t>(1, sizes[std::min(k++, sizes.size() - 1)]));
        const ssize_t w = ::send(clientFd_, bytes.data() + at, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        at += static_cast<std::size_t>(w);
        if (!sizes.empty() && at < bytes.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Writes what the socket takes now of the queue, topping it up with flood
// messages; never blocks, so the thread goes on reading the client.
void TUnitSim::WriteQueued()
{
    constexpr std::size_t kTopUp = 64 * 1024;
    if (clientFd_ < 0)
        return;
    // A fully sent queue is reset so the buffer does not grow.
    if (outAt_ == outbox_.size()) {
        outbox_.clear();
        outAt_ = 0;
    }
    // Whole flood copies are appended until 64 KiB waits unsent; an empty flood message adds
    // nothing.
    while (flood_ && outbox_.size() - outAt_ < kTopUp && !flood_->empty()) {
        outbox_.insert(outbox_.end(), flood_->begin(), flood_->end());
        ++flooded_;
    }
    while (outAt_ < outbox_.size()) {
        const ssize_t w = ::send(clientFd_, outbox_.data() + outAt_, outbox_.size() - outAt_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w <= 0)
            break;
        outAt_ += static_cast<std::size_t>(w);
    }
    // Sent bytes are erased only past 64 KiB, which keeps erasing from the front rare.
    if (outAt_ > kTopUp) {
        outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<long>(outAt_));
        outAt_ = 0;
    }
    changed_.notify_all();
}

// With reset, SO_LINGER on with zero time makes close() send a reset. Otherwise shutdown() gives
// an orderly end. clientClosed_ is left alone, because it reports the client's own close.
void TUnitSim::DropClient(bool reset)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (clientFd_ < 0)
        return;
    if (reset) {
        linger l{1, 0};
        ::setsockopt(clientFd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else {
        ::shutdown(clientFd_, SHUT_RDWR);
    }
    ::close(clientFd_);
    clientFd_ = -1;
    changed_.notify_all();
}

// ---- the script's handles ----

void TUnitSim::SetReply(std::uint16_t fnId, std::uint16_t err, std::optional<TBytes> body)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Replaces any earlier override for this FnId, error and body together.
    replies_[fnId] = TReply{err, std::move(body)};
}

void TUnitSim::ClearReply(std::uint16_t fnId)
{
    std::lock_guard<std::mutex> hold(lock_);
    replies_.erase(fnId);
    // Also lifts a mute on this FnId.
    muted_.erase(fnId);
}

void TUnitSim::Mute(std::uint16_t fnId, bool mute)
{
    std::lock_guard<std::mutex> hold(lock_);
    muted_[fnId] = mute;
}

void TUnitSim::On(std::uint16_t fnId, std::vector<std::string> lines)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Appends; lines given by earlier On calls for the same FnId stay and run first.
    auto& list = triggers_[fnId];
    list.insert(list.end(), lines.begin(), lines.end());
}

bool TUnitSim::SendEvent(std::uint8_t type, std::uint16_t fnId, const TBytes& body, std::uint16_t err)
{
    std::lock_guard<std::mutex> hold(lock_);
    return Emit(UnitMessage(type, fnId, body, err));
}

bool TUnitSim::SendUnitAlive(std::size_t extra)
{
    std::lock_guard<std::mutex> hold(lock_);
    return Emit(UnitMessage(kAlive, kAliveFn, TBytes(extra, 0)));
}

void TUnitSim::UnitAliveEvery(int everyMs)
{
    std::lock_guard<std::mutex> hold(lock_);
    aliveEveryMs_ = everyMs;
}

bool TUnitSim::SendRaw(const TBytes& bytes)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Goes around MergeNext but honours silence, SplitWrites and the flood queue.
    return !silent_ && WriteOut(bytes);
}

void TUnitSim::SplitWrites(std::vector<std::size_t> sizes)
{
    std::lock_guard<std::mutex> hold(lock_);
    split_ = std::move(sizes);
}

void TUnitSim::MergeNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    // A count of 0 or less turns merging off; merged_ is cleared so no earlier partial batch leaks
    // into the next one.
    mergeLeft_ = count;
    merged_.clear();
}

void TUnitSim::Flood(std::optional<TBytes> message)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        flood_ = std::move(message);
    }
    // Wakes the thread so the next poll already asks for POLLOUT.
    Wake();
}

std::size_t TUnitSim::Flooded() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return flooded_;
}

void TUnitSim::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> hold(lock_);
    silent_ = silent;
}

void TUnitSim::Close()
{
    DropClient(false);
}

void TUnitSim::Reset()
{
    DropClient(true);
}

void TUnitSim::Refuse(bool refuse)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Called with the lock held, so the listener changes state while the thread is outside its
        // poll-set build. The wake makes it poll the new set.
        refuse_ = refuse;
        if (refuse)
            CloseListener();
        else if (listenFd_ < 0)
            OpenListener();
    }
    Wake();
}

TUnitState TUnitSim::StateCopy() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void TUnitSim::SetState(const TUnitState& state)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Replaces the whole state without any report to the client.
    state_ = state;
}

// ---- what was seen ----

std::vector<TUnitCall> TUnitSim::Calls() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

std::vector<std::uint16_t> TUnitSim::CallFnIds() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::uint16_t> ids;
    for (const TUnitCall& c : calls_)
        if (!c.KeepAlive)
            ids.push_back(c.FnId);
    return ids;
}

std::size_t TUnitSim::KeepAliveCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [](const TUnitCall& c) { return c.KeepAlive; }));
}

void TUnitSim::ClearCalls()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Only the record is cleared; Malformed() and Accepted() keep counting.
    calls_.clear();
}

int TUnitSim::Accepted() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return accepted_;
}

bool TUnitSim::ClientConnected() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return clientFd_ >= 0;
}

bool TUnitSim::ClientClosed() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return clientClosed_;
}

std::size_t TUnitSim::Malformed() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return malformed_;
}

// The predicate runs without lock_, because it usually calls accessors that take it. Waits of 5 ms
// also catch changes that send no notification. A predicate true on the first check returns true
// even with a zero limit.
bool TUnitSim::WaitUntil(const std::function<bool(const TUnitSim&)>& ready, std::chrono::milliseconds limit) const
{
    const auto until = Clock::now() + limit;
    while (!ready(*this)) {
        if (Clock::now() >= until)
            return false;
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace rudivi::testing
