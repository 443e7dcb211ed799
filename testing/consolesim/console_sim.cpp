/*
 * Plays seat consoles over UDP. Each console gets its own socket, made on first use by SocketFor,
 * and sends its TPanelStatus to Padmux at BasePort plus the console's index. One receiver thread
 * polls an eventfd, an optional broadcast socket and every console socket. Record counts each
 * datagram per console and text, wakes waiters on FArrived and may keep the datagram. FSocketsLock
 * guards the socket map, FStatus and FStop, while FLock guards the counts, the kept datagrams and
 * the hook. TConsoleHall runs a sender thread that resends every console's status each interval,
 * and With changes statuses only between rounds.
 */
#include "testing/consolesim/console_sim.h"

#include "runtime/os/udp_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::testing {

namespace {

sockaddr_in Address(const std::string& text, int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Text that does not parse leaves sin_addr zeroed, which is 0.0.0.0.
    inet_pton(AF_INET, text.c_str(), &a.sin_addr);
    return a;
}

// Room for bursts of answers while a benchmark sends as fast as it can.
void WidenReceiveBuffer(int fd)
{
    // 4 << 20 is 4 MiB; the result of setsockopt is not checked.
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
}

int BoundSocket(const sockaddr_in& local, bool shared)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    // SO_REUSEADDR lets other sockets that also set it bind the same broadcast port.
    if (shared)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    WidenReceiveBuffer(fd);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A console's own socket: on a port that is none of the system's fixed
// ones, so that the consoles played never take one of Padmux's.
int ConsoleSocket(const std::string& address)
{
    // Only the parsed IPv4 address is passed to OpenUdpSocket; the port 0 given to Address goes
    // nowhere.
    const int fd = os::OpenUdpSocket({Address(address, 0).sin_addr.s_addr, true});
    if (fd >= 0)
        WidenReceiveBuffer(fd);
    return fd;
}

void Wake(int fd)
{
    const uint64_t one = 1;
    // Adds 1 to the eventfd counter; because the eventfd is nonblocking, a failed write cannot
    // stall the caller.
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

} // namespace

TConsoleSim::TConsoleSim()
    : TConsoleSim(Options {})
{
}

TConsoleSim::TConsoleSim(Options options)
    : FOptions(std::move(options))
{
    // The receiver reads the eventfd once per wake, which resets its whole count to zero.
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FOptions.ListenBroadcast)
        FBroadcastSock = BoundSocket(Address("0.0.0.0", ConsoleBroadcastPort), true);
    // The thread starts last, after FWake and the broadcast socket exist.
    FReceiver = std::thread([this] { ReceiveLoop(); });
}

TConsoleSim::~TConsoleSim()
{
    {
        std::lock_guard lock(FSocketsLock);
        // FStop is set under the same lock the receiver reads it with, and the wake that follows
        // ends the receiver's endless poll.
        FStop = true;
    }
    Wake(FWake);
    // Joining before any close means the receiver never polls a descriptor that has been closed.
    FReceiver.join();
    for (const auto& [console, fd] : FSockets)
        close(fd);
    if (FBroadcastSock >= 0)
        close(FBroadcastSock);
    close(FWake);
}

link::TPanelStatus& TConsoleSim::Status(int console)
{
    std::lock_guard lock(FSocketsLock);
    // A console seen here for the first time gets a default-constructed status.
    return FStatus[console];
}

int TConsoleSim::SocketFor(int console)
{
    std::lock_guard lock(FSocketsLock);
    const auto found = FSockets.find(console);
    if (found != FSockets.end())
        return found->second;
    const int fd = ConsoleSocket(FOptions.LocalAddress);
    if (fd >= 0) {
        FSockets[console] = fd;
        // Without this wake, the receiver would go on waiting on the old set and miss replies to
        // the new socket.
        Wake(FWake); // the receiver takes the new socket into its wait
    }
    return fd;
}

int TConsoleSim::LocalPort(int console)
{
    const int fd = SocketFor(console);
    sockaddr_in a {};
    socklen_t len = sizeof a;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

bool TConsoleSim::SendRaw(int console, const std::string& bytes)
{
    const int fd = SocketFor(console);
    if (fd < 0)
        return false;
    // Console c sends to port BasePort + c; for example, with BasePort 5000, console 3 sends to
    // 5003.
    const sockaddr_in to = Address(FOptions.PadmuxAddress, FOptions.BasePort + console);
    // Success means the whole datagram was sent.
    return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
        == static_cast<ssize_t>(bytes.size());
}

bool TConsoleSim::Send(int console, bool advance)
{
    link::TPanelStatus& status = Status(console);
    const bool sent = SendRaw(console, link::EncodePanelStatus(status));
    // The counter moves on only after encoding, so the datagram carries the old counter; with
    // advance false the same status is sent again.
    if (advance)
        ++status.Counter;
    return sent;
}

std::uint64_t TConsoleSim::SendAtRate(const std::vector<int>& consoles, std::chrono::microseconds interval,
                                      std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    auto next = Clock::now();
    std::uint64_t sent = 0;
    while (Clock::now() < end) {
        for (int console : consoles)
            sent += Send(console) ? 1 : 0;
        if (interval.count() > 0) {
            next += interval;
            // Sleeping until an absolute time keeps errors from adding up; a late round finds next
            // already past and goes on at once. An interval of 0 sends without pause.
            std::this_thread::sleep_until(next);
        }
    }
    return sent;
}

void TConsoleSim::Record(int console, std::string data)
{
    std::lock_guard lock(FLock);
    // Counts are kept even when KeepDatagrams is false, so Count still works in a quiet run.
    ++FCounts[{console, data}];
    // The hook runs while FLock is held.
    if (FHook)
        FHook(console, data);
    if (FOptions.KeepDatagrams)
        FReceived.push_back({console, std::move(data), std::chrono::steady_clock::now()});
    FArrived.notify_all();
}

void TConsoleSim::SetReceiveHook(TReceiveHook hook)
{
    std::lock_guard lock(FLock);
    FHook = std::move(hook);
}

void TConsoleSim::ReceiveLoop()
{
    std::vector<pollfd> fds;
    std::vector<int> consoles;
    char buffer[65536];
    for (;;) {
        {
            std::lock_guard lock(FSocketsLock);
            if (FStop)
                return;
            // The poll set is rebuilt each round; index 0 is always the eventfd, and consoles[i]
            // names the owner of fds[i].
            fds.assign(1, pollfd {FWake, POLLIN, 0});
            consoles.assign(1, 0);
            if (FBroadcastSock >= 0) {
                fds.push_back({FBroadcastSock, POLLIN, 0});
                consoles.push_back(BroadcastListener);
            }
            for (const auto& [console, fd] : FSockets) {
                fds.push_back({fd, POLLIN, 0});
                consoles.push_back(console);
            }
        }
        // After EINTR every revents is still 0, so the round does nothing and the set is rebuilt.
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            uint64_t drained;
            [[maybe_unused]] const ssize_t n = read(FWake, &drained, sizeof drained);
            // Sockets skipped in this round stay readable, so the next poll returns at once.
            continue; // the socket set may have changed
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // Take everything queued on this socket before polling again.
            for (;;) {
                // MSG_DONTWAIT drains the socket until it would block, and any other error also
                // ends the drain; 65536 bytes covers the largest UDP payload.
                const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n < 0)
                    break;
                Record(consoles[i], std::string(buffer, static_cast<std::size_t>(n)));
            }
        }
    }
}

bool TConsoleSim::WaitUntil(const std::function<bool(const TConsoleSim&)>& ready,
                            std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // ready is called without FLock because it may call Count, which takes FLock.
        if (ready(*this))
            return true;
        std::unique_lock lock(FLock);
        // The wait lasts at most 50 ms at a time, so conditions that do not follow an arrival are
        // still checked again; at the deadline ready gets one last try.
        if (FArrived.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)))
                == std::cv_status::timeout
            && std::chrono::steady_clock::now() >= end) {
            lock.unlock();
            return ready(*this);
        }
    }
}

bool TConsoleSim::WaitUntilHeard(int consoles, std::uint64_t times, std::chrono::milliseconds limit) const
{
    std::vector<std::uint64_t> wanted;
    for (int c = 0; c < consoles; ++c)
        wanted.push_back(Count(c, "Ok") + times);
    return WaitUntil(
        [&](const TConsoleSim& sim) {
            for (int c = 0; c < consoles; ++c)
                if (sim.Count(c, "Ok") < wanted[std::size_t(c)])
                    return false;
            return true;
        },
        limit);
}

std::uint64_t TConsoleSim::Count(int console, const std::string& text) const
{
    std::lock_guard lock(FLock);
    const auto found = FCounts.find({console, text});
    return found == FCounts.end() ? 0 : found->second;
}

std::vector<TReceivedDatagram> TConsoleSim::Received() const
{
    std::lock_guard lock(FLock);
    // Returns a copy, taken under the lock.
    return FReceived;
}

std::vector<std::string> TConsoleSim::ReceivedBy(int console) const
{
    std::lock_guard lock(FLock);
    std::vector<std::string> texts;
    for (const TReceivedDatagram& d : FReceived)
        if (d.Console == console)
            texts.push_back(d.Data);
    return texts;
}

void TConsoleSim::ClearReceived()
{
    std::lock_guard lock(FLock);
    FReceived.clear();
    // Counts are cleared too, so Count starts again from 0.
    FCounts.clear();
}

TConsoleHall::TConsoleHall(TConsoleSim& sim, int consoles, std::chrono::milliseconds interval)
    : FSim(sim), FConsoles(consoles), FInterval(interval)
{
}

TConsoleHall::~TConsoleHall()
{
    Stop();
}

void TConsoleHall::Start()
{
    // A second Start while the thread runs does nothing; after Stop has joined the thread, Start
    // works again.
    if (FSender.joinable())
        return;
    FStop = false;
    FSender = std::thread([this] {
        // The thread holds FLock through each round and lets go of it only inside wait_for, so a
        // change made in With lands between rounds.
        std::unique_lock<std::mutex> hold(FLock);
        while (!FStop) {
            for (int c = 0; c < FConsoles; ++c)
                FSim.Send(c);
            // The predicate lets Stop cut the interval short.
            FWake.wait_for(hold, FInterval, [this] { return FStop; });
        }
    });
}

void TConsoleHall::Stop()
{
    {
        std::lock_guard<std::mutex> hold(FLock);
        FStop = true;
    }
    FWake.notify_all();
    // Joining only when joinable lets Stop run again from the destructor.
    if (FSender.joinable())
        FSender.join();
}

void TConsoleHall::With(const std::function<void(TConsoleSim&)>& change)
{
    std::lock_guard<std::mutex> hold(FLock);
    change(FSim);
}

} // namespace rudivi::testing
