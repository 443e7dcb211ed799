/*
 * Turns console status datagrams into VotingPanels records and drives the periodic work on them.
 * Parse runs on each console's receive thread. It remembers the sender, learns the broadcast
 * target from the first console heard, and merges the status into the record. Tick runs on the
 * timer. It stamps the heartbeat, retries unbound ports, and sends the header's broadcast command
 * and each live console's own command. It also ages silent records into errors and tallies the
 * counts. Status merges, ageing and command sends happen under the record's or header's lock, and
 * a lock not got within LockLimit skips that part for the round.
 */
#include "services/padmux/padmux.h"

#include "runtime/os/udp_port.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace rudivi::padmux {

using link::TPanelState;
using link::TUdpPeer;

// What Padmux keeps of a console besides its record: where it was last heard
// from, and whether a stuck lock on its record was noted already.
struct TPadmuxServer::TConsole {
    // Guards Addr, which Parse writes on the console's receive thread and SendToConsole reads
    // during the tick.
    std::mutex AddrLock;
    TUdpPeer Addr;
    // Set once a stuck lock is logged and cleared when the lock is next taken, so each stuck spell
    // is logged once.
    std::atomic<bool> Stuck {false};
};

namespace {

// A socket with broadcast enabled, on a port that is none of the system's
// fixed ones: left to the kernel, it could take a console's port.
int BroadcastSocket()
{
    return os::OpenUdpSocket({htonl(INADDR_ANY), true});
}

void SendText(int fd, const TUdpPeer& to, std::string_view text)
{
    // Send failures are ignored: a command counts as sent once it was sent.
    [[maybe_unused]] const ssize_t n =
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to.Addr), sizeof to.Addr);
}

// The record image a status datagram makes from the old record.
TPanelState ApplyStatus(const TPanelState& old, const link::TPanelStatus& s)
{
    // Starts from the old record, so fields a status does not carry, such as Command, keep their
    // values.
    TPanelState image = old;
    image.Card = s.Card;
    image.Mode = s.Mode;
    image.Vote = s.Vote;
    image.Lamp = s.Lamp;
    image.Spare13 = s.Spare;
    image.Counter = s.Counter;
    // Each key byte packs two flags: the low nibble means pressed and the high nibble means held,
    // so 0x10 gives Key 0 and Held 1.
    image.KeyFor = (s.KeyFor & 0x0F) ? 1 : 0;
    image.KeyAgainst = (s.KeyAgainst & 0x0F) ? 1 : 0;
    image.KeyAbstain = (s.KeyAbstain & 0x0F) ? 1 : 0;
    image.HeldFor = (s.KeyFor & 0xF0) ? 1 : 0;
    image.HeldAgainst = (s.KeyAgainst & 0xF0) ? 1 : 0;
    image.HeldAbstain = (s.KeyAbstain & 0xF0) ? 1 : 0;
    // After old Counter 0, both counter checks are skipped, so the first status after a start or a
    // loss raises no counter error.
    if (old.Counter > 0 && s.Counter == 0) {
        image.Error = link::peRestarted;
        image.ErrorDetail = 0;
    } else if (old.Counter > 0) {
        // Old 5 and new 9 give d 4 and ErrorDetail 3. Old 10 and new 4 wrap to 2^32 - 6, whose d -
        // 1 reads as -7 once signed. A d of 0 or 1 leaves Error as it was.
        const uint32_t d = s.Counter - old.Counter; // modulo 2^32
        if (d > 1) {
            image.Error = link::peMessagesLost;
            image.ErrorDetail = static_cast<int32_t>(d - 1);
        }
    }
    // A loss zeroed Counter, so the checks above were skipped and Error is still peLost here; a
    // console heard again is reported as found.
    if (old.Alive == 0 && image.Error == link::peLost)
        image.Error = link::peFound;
    // Being heard resets the silence age that TickConsole counts up.
    image.Alive = 1;
    image.Age = 0;
    return image;
}

} // namespace

bool TTrayCounters::Update(const TConsoleCounts& counts)
{
    if (counts.Found == FFound && counts.WithCards == FWithCards && counts.Lost == FLost)
        return false;
    FFound = counts.Found;
    FWithCards = counts.WithCards;
    FLost = counts.Lost;
    return true;
}

QString TTrayCounters::FoundCaption() const { return QStringLiteral("Найдено\t%1").arg(FFound); }
QString TTrayCounters::WithCardsCaption() const { return QStringLiteral("С картами\t%1").arg(FWithCards); }
QString TTrayCounters::LostCaption() const { return QStringLiteral("Потеряно\t%1").arg(FLost); }

TPadmuxServer::TPadmuxServer(link::TPanelsBlock& block, TNetwork network, TPadmuxOptions options)
    : FBlock(block)
    , FNetwork(std::move(network))
    , FOptions(std::move(options))
{
    // One TConsole for each index, made up front, so Parse and the tick can use FConsoles[n] for
    // any n below ConsoleCount.
    for (int n = 0; n < link::ConsoleCount; ++n)
        FConsoles.push_back(std::make_unique<TConsole>());
}

TPadmuxServer::~TPadmuxServer()
{
    // Ends and waits for the receive threads, whose hooks call Parse on this object, before its
    // members are destroyed.
    FreeServer();
}

void TPadmuxServer::Log(const QString& text) const
{
    if (FOptions.Log)
        FOptions.Log(text);
    else
        std::fprintf(stderr, "Padmux: %s\n", text.toUtf8().constData());
}

void StartMessage(const TNetwork& network, int port)
{
    if (!network.LocalBroadcasts)
        return;
    for (const std::string& address : network.LocalBroadcasts()) {
        // A socket that cannot be opened skips that address only.
        const int fd = BroadcastSocket();
        if (fd < 0)
            continue;
        SendText(fd, TUdpPeer::FromText(address, port), "?");
        close(fd);
    }
}

namespace {

// A command byte the Server left unsent, or none for anything that is no
// command (a stale or foreign byte).
uint8_t PendingCommand(uint8_t command)
{
    // Any byte above LastCommand becomes cmdNone, so a stale block sends nothing.
    return command <= link::LastCommand ? command : uint8_t(link::cmdNone);
}

} // namespace

void TPadmuxServer::InitialiseBlock()
{
    // The initial values, but the commands the Server left for the consoles
    // outlive a Padmux that ended before it sent them: one started again
    // during a vote still puts the consoles into vote mode. Each part is
    // written under its lock, so that a command the Server writes meanwhile
    // is not lost; a lock left taken by a Padmux that died holding it is
    // taken over after the short wait.
    if (link::PanelsBlockUnwritten(FBlock)) {
        // A block just made: zeros, so its locks read as taken.
        link::InitPanelsBlock(FBlock, link::NowValue());
        return;
    }
    constexpr auto kTakeOver = std::chrono::milliseconds(20);
    link::TPanelsHeader& header = FBlock.Header;
    link::TakeLock(header.Lock, kTakeOver);
    link::StoreShared(header.Heartbeat, link::NowValue());
    // Changed 1 makes the Server reread the block, and CardCount stays 0 until the first tick
    // counts cards.
    link::StoreShared<uint8_t>(header.Changed, 1);
    link::StoreShared<uint32_t>(header.CardCount, 0);
    header.Command = PendingCommand(header.Command);
    link::ReleaseLock(header.Lock);
    for (int n = 0; n < link::ConsoleCount; ++n) {
        TPanelState& record = FBlock.Panels[n];
        link::TakeLock(record.Lock, kTakeOver);
        // A fresh record image keeps only the pending command from the old record.
        TPanelState image;
        link::InitPanelState(image);
        image.Command = PendingCommand(record.Command);
        image.Lock = 0; // still held
        std::memcpy(&record, &image, link::PanelGuardedBytes);
        record.CycleTick = image.CycleTick;
        record.CycleCount = image.CycleCount;
        // Unbound starts cleared, and CreateThreads sets it again for any port it cannot bind.
        link::StoreShared<uint8_t>(record.Unbound, 0);
        link::ReleaseLock(record.Lock);
    }
}

std::unique_ptr<link::TUDPthread> TPadmuxServer::ConsoleThread(int n)
{
    // Every datagram on console n's socket reaches Parse with index n; writes reach it too, and
    // Parse drops them.
    auto hook = [this, n](link::TUDPthread&, bool writing, const char* data, std::size_t length,
                          const TUdpPeer& from) { Parse(n, writing, data, length, from); };
    // Console n listens on BasePort + n, so console 9 uses 33109 with the default base.
    return std::make_unique<link::TUDPthread>(FOptions.BindAddress, FOptions.BasePort + n, true, hook);
}

void TPadmuxServer::CreateThreads()
{
    for (int n = 0; n < link::ConsoleCount; ++n) {
        FThreads.push_back(ConsoleThread(n));
        // A thread whose port was taken is still kept at its index, so BindFreedPorts can replace
        // it there.
        if (FThreads.back()->Bound())
            continue;
        MarkUnbound(n, true);
        Log(QStringLiteral("Порт %1 занят: пульт №%2 не слышен, пока порт не освободится")
                .arg(FOptions.BasePort + n)
                .arg(n));
    }
}

void TPadmuxServer::MarkUnbound(int n, bool unbound)
{
    link::StoreShared<uint8_t>(FBlock.Panels[n].Unbound, unbound ? 1 : 0);
    // Raising Changed makes the Server reread the Unbound flag.
    link::StoreShared<uint8_t>(FBlock.Header.Changed, 1);
}

void TPadmuxServer::BindFreedPorts()
{
    for (int n = 0; n < static_cast<int>(FThreads.size()); ++n) {
        if (FThreads[n]->Bound())
            continue;
        // A new thread is tried on each tick; if it binds, it replaces the unbound one, and
        // otherwise it is discarded.
        std::unique_ptr<link::TUDPthread> retry = ConsoleThread(n);
        if (!retry->Bound())
            continue;
        FThreads[n] = std::move(retry);
        MarkUnbound(n, false);
        Log(QStringLiteral("Порт %1 освободился: пульт №%2 слышен").arg(FOptions.BasePort + n).arg(n));
    }
}

void TPadmuxServer::FreeServer()
{
    // All threads are asked to end before any is waited for, so they can end together.
    for (auto& thread : FThreads)
        thread->Terminate();
    for (auto& thread : FThreads)
        thread->WaitFor();
    FThreads.clear();
    if (FBroadcastSock >= 0) {
        close(FBroadcastSock);
        FBroadcastSock = -1;
    }
}

std::string TPadmuxServer::BroadcastTarget() const
{
    // Copied under FTargetLock because Parse on a receive thread may be setting it.
    std::lock_guard lock(FTargetLock);
    return FBroadcastTarget;
}

void TPadmuxServer::NoteStuck(std::atomic<bool>& noted, const QString& what)
{
    // The exchange logs only the first failure since the flag was last cleared; a successful take
    // clears it again.
    if (!noted.exchange(true))
        Log(QStringLiteral("%1: блокировка не снята за %2 мс, запись пропускается")
                .arg(what)
                .arg(FOptions.LockLimit.count()));
}

bool TPadmuxServer::TakeRecord(int n)
{
    TConsole& console = *FConsoles[n];
    if (link::TakeLock(FBlock.Panels[n].Lock, FOptions.LockLimit)) {
        console.Stuck.store(false);
        return true;
    }
    NoteStuck(console.Stuck, QStringLiteral("Пульт %1").arg(n));
    return false;
}

void TPadmuxServer::Parse(int n, bool writing, const char* data, std::size_t length, const TUdpPeer& from)
{
    link::TPanelStatus status;
    // Outgoing datagrams, and anything DecodePanelStatus rejects, leave the record and Changed
    // untouched.
    if (writing || !link::DecodePanelStatus(data, length, status))
        return;
    // The target is the subnet broadcast of the first console heard. The atomic check skips the
    // lock once it is known, and the emptiness check under the lock stops two threads from both
    // setting it. An empty answer leaves FTargetKnown false, so the next datagram tries again.
    if (!FTargetKnown.load()) {
        std::lock_guard lock(FTargetLock);
        if (FBroadcastTarget.empty() && FNetwork.BroadcastAddrFor) {
            FBroadcastTarget = FNetwork.BroadcastAddrFor(from.AddressText());
            FTargetKnown.store(!FBroadcastTarget.empty());
        }
    }
    TConsole& console = *FConsoles[n];
    {
        std::lock_guard lock(console.AddrLock);
        // The last sender is where TickConsole sends this console's commands and its ping.
        console.Addr = from;
    }
    // When the record lock stays taken past LockLimit, this status is dropped, though the address
    // above is already kept.
    if (!TakeRecord(n))
        return;
    TPanelState& record = FBlock.Panels[n];
    const TPanelState image = ApplyStatus(record, status);
    // Only a difference within the first PanelChangeBytes raises Changed; the copy below writes
    // PanelWrittenBytes either way.
    if (std::memcmp(&image, &record, link::PanelChangeBytes) != 0)
        link::StoreShared<uint8_t>(FBlock.Header.Changed, 1);
    std::memcpy(&record, &image, link::PanelWrittenBytes);
    link::ReleaseLock(record.Lock);
}

void TPadmuxServer::EnsureBroadcastSocket()
{
    // The socket opens only once a target is known; a failed open leaves FBroadcastSock negative
    // and is retried next tick.
    if (FBroadcastSock < 0 && FTargetKnown.load())
        FBroadcastSock = BroadcastSocket();
}

void TPadmuxServer::TickBroadcastCommand()
{
    link::TPanelsHeader& header = FBlock.Header;
    if (!link::TakeLock(header.Lock, FOptions.LockLimit)) {
        NoteStuck(FHeaderStuck, QStringLiteral("Общая команда"));
        return;
    }
    FHeaderStuck.store(false);
    // Without a socket the command stays in the header, so a command set before any console is
    // heard waits for the first one.
    if (header.Command != link::cmdNone && FBroadcastSock >= 0) {
        const std::string_view text = link::CommandText(header.Command);
        if (text.empty())
            Log(QStringLiteral("Общая команда %1 неизвестна, сброшена").arg(header.Command));
        else
            SendText(FBroadcastSock, TUdpPeer::FromText(BroadcastTarget(), FOptions.BroadcastPort), text);
        // Cleared whether it was sent or unknown, so each command goes out at most once.
        header.Command = link::cmdNone;
    }
    link::ReleaseLock(header.Lock);
}

void TPadmuxServer::SendToConsole(int n, std::string_view text)
{
    TUdpPeer to;
    {
        std::lock_guard lock(FConsoles[n]->AddrLock);
        to = FConsoles[n]->Addr;
    }
    // Sends nothing while FThreads holds no thread for n, for example before CreateThreads.
    if (n < static_cast<int>(FThreads.size()))
        FThreads[n]->SendTo(to, text.data(), text.size());
}

void TPadmuxServer::TickConsole(int n, TConsoleCounts& counts)
{
    if (!TakeRecord(n))
        return;
    TPanelState& r = FBlock.Panels[n];
    // Age counts ticks since the last status. At 2, about 1000 ms of silence, it sets
    // peNoMessages. At 4 the console is lost, its counter is forgotten and one ping is sent. Alive
    // 0 then stops the ageing, so each loss gets a single ping.
    if (r.Alive) {
        ++r.Age;
        if (r.Age == 2) {
            r.Error = link::peNoMessages;
            r.ErrorDetail = SilenceDetail;
            link::StoreShared<uint8_t>(FBlock.Header.Changed, 1);
        }
        if (r.Age >= 4) {
            r.Alive = 0;
            r.Error = link::peLost;
            r.Counter = 0;
            link::StoreShared<uint8_t>(FBlock.Header.Changed, 1);
            SendToConsole(n, "ping");
        }
    }
    // Commands go only to live consoles, so a dead console's command waits in its record until
    // Parse brings the console back.
    if (r.Alive && r.Command != link::cmdNone) {
        const std::string_view text = link::CommandText(r.Command);
        if (text.empty())
            Log(QStringLiteral("Команда %1 для пульта %2 неизвестна, сброшена").arg(r.Command).arg(n));
        else
            SendToConsole(n, text);
        r.Command = link::cmdNone;
    }
    // Card -1 counts as no card, and a dead record with Age -1 is left out of Lost.
    if (r.Alive) {
        ++counts.Found;
        if (r.Card != -1)
            ++counts.WithCards;
    } else if (r.Age != -1) {
        ++counts.Lost;
    }
    link::ReleaseLock(r.Lock);
}

TConsoleCounts TPadmuxServer::Tick()
{
    // The heartbeat is stamped on every tick, whatever locks turn out to be stuck later in it.
    link::StoreShared(FBlock.Header.Heartbeat, link::NowValue());
    BindFreedPorts();
    // The socket is made before the command step, so a target learned since the last tick sends
    // the pending command in this one.
    EnsureBroadcastSocket();
    TickBroadcastCommand();
    TConsoleCounts counts;
    for (int n = 0; n < link::ConsoleCount; ++n)
        TickConsole(n, counts);
    // Written after the whole pass; records skipped for a stuck lock are not counted in it.
    link::StoreShared(FBlock.Header.CardCount, static_cast<uint32_t>(counts.WithCards));
    return counts;
}

} // namespace rudivi::padmux
