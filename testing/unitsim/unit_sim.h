#pragma once
// A conference central unit of our own for tests: it listens on TCP 9451 at
// an address inside the test namespace, reads the Mixer's calls and
// keep-alives, keeps a small state (connected and switched-on microphones,
// requests, notebook, settings, version), answers every call from it, and
// records what came with its time. Written from the message format alone; it
// shares no code with the Mixer's codec, so one misreading cannot hide in
// both.
//
// Wire format as read here: a 16-byte header (type u8, FnId u16, mark u8,
// length u32 of the whole message, two zero u32), then for a call (type 3,
// mark 0x43) the FnId again as u16 and the raw parameters; the keep-alive is
// the bare 16-byte header of type 0x27, FnId 17520. What the unit sends: the
// header, the FnId again (not for FnId 17520), for a reply (type 4) an error
// word, then the body.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rudivi::testing {

using TBytes = std::vector<std::uint8_t>;

constexpr int UnitPort = 9451;

// The addresses the double may listen on: loopback and the namespace's hall side.
bool IsUnitSimAddress(const std::string& address);

// One message that came from the Mixer.
struct TUnitCall {
    std::chrono::steady_clock::time_point At;
    std::uint8_t Type = 0;
    std::uint16_t FnId = 0;
    TBytes Params;   // the bytes behind the repeated FnId
    TBytes Raw;      // the whole message
    bool KeepAlive = false;
    bool WellFormed = false; // a call with mark 0x43, zero reserved words and its FnId repeated, or the exact keep-alive
};

struct TUnitSettings {
    std::uint16_t OperatingMode = 0;
    std::uint16_t ActiveMics = 4;
    std::uint16_t MaxRequests = 30;
    bool AllowCancelRequest = true;
    bool AllowMicroOff = true;
    std::uint16_t AttentionTone = 1;
    bool AmbientMicCtrl = false;
    bool AutoMicOff = false;
    bool PrioCancelAll = false;
};

struct TUnitState {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> Connected; // microphone, kind byte
    std::vector<std::uint16_t> On;       // switched on, in order
    std::vector<std::uint16_t> Requests; // the request list, in order
    std::vector<std::pair<std::uint16_t, bool>> Notebook; // microphone, switched on
    TUnitSettings Settings;
    std::uint16_t VersionMode = 3;
    std::uint8_t SystemMode = 3;
    std::string Version = "4.10.1";
};

class TUnitSim {
public:
    struct Options {
        std::string Address = "127.0.0.1";
        // false: start refusing connections (nothing listens).
        bool Listen = true;
    };

    // Refuses (Ok() false, nothing bound) an address outside the namespace.
    explicit TUnitSim(Options options);
    TUnitSim();
    ~TUnitSim();
    TUnitSim(const TUnitSim&) = delete;
    TUnitSim& operator=(const TUnitSim&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // ---- what the script sets ----
    // Replies to `fnId` carry `err` (and, when given, this body instead of
    // the state's) from now on; ClearReply goes back to the state's answer.
    void SetReply(std::uint16_t fnId, std::uint16_t err, std::optional<TBytes> body = std::nullopt);
    void ClearReply(std::uint16_t fnId);
    // No reply at all to `fnId`.
    void Mute(std::uint16_t fnId, bool mute = true);
    // After every call of `fnId` (and its reply), run these script lines.
    void On(std::uint16_t fnId, std::vector<std::string> lines);
    // Reporting as the hall's unit does: every change a call makes to the
    // microphones or the request list is told as the unit's own message
    // after the reply (14 switched on, 15 off, 13 all off, 7 request added,
    // 6 withdrawn, 5 list cleared); a switch-on beyond the active
    // microphones' number switches the longest-on one off first.
    void SetReporting(bool reporting);
    // A deputy presses the request key at microphone `mic`: it joins the
    // request list (told as message 7 when reporting).
    bool Request(std::uint16_t mic);
    // A message of the unit's own choosing: type, FnId, body (and for a
    // type 4 message its error word).
    bool SendEvent(std::uint8_t type, std::uint16_t fnId, const TBytes& body, std::uint16_t err = 0);
    // The unit's own keep-alive traffic (FnId 17520), `extra` bytes behind
    // the header; with `everyMs` > 0 it is sent that often from now on.
    bool SendUnitAlive(std::size_t extra = 0);
    void UnitAliveEvery(int everyMs);
    // Any bytes, as they are.
    bool SendRaw(const TBytes& bytes);
    // The next bytes written go out cut into writes of these sizes (the last
    // size repeats), with a short pause between them.
    void SplitWrites(std::vector<std::size_t> sizes);
    // The next `count` messages go out together in one write.
    void MergeNext(int count);
    // A flood: this message goes out again and again, as fast as the client
    // reads, from the double's own thread, which goes on reading the client
    // meanwhile; replies and events go out between two whole flood messages.
    // nullopt ends the flood (what is already queued still goes out).
    void Flood(std::optional<TBytes> message);
    // Flood messages queued to go out so far.
    std::size_t Flooded() const;
    // Silence: nothing at all goes out (replies, events, keep-alives).
    void SetSilent(bool silent);
    // Ends the connection: an orderly close, or a reset.
    void Close();
    void Reset();
    // Refuse new connections (nothing listens) or listen again.
    void Refuse(bool refuse);

    TUnitState& State() { return state_; } // only while no client talks
    TUnitState StateCopy() const;
    void SetState(const TUnitState& state);

    // ---- what tests look at ----
    std::vector<TUnitCall> Calls() const;
    std::vector<std::uint16_t> CallFnIds() const; // keep-alives left out
    std::size_t KeepAliveCount() const;
    void ClearCalls();
    int Accepted() const;          // connections accepted so far
    bool ClientConnected() const;
    bool ClientClosed() const;     // the last client closed its side
    std::size_t Malformed() const; // messages that were not well formed
    bool WaitUntil(const std::function<bool(const TUnitSim&)>& ready,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    struct TReply {
        std::uint16_t err = 0;
        std::optional<TBytes> body;
    };

    bool OpenListener();
    void CloseListener();
    void Run();
    void Accept();
    void ReadClient();
    void TakeMessages();
    void Handle(const TUnitCall& call);
    TBytes StateBody(std::uint16_t fnId, const TBytes& params);
    void ApplyCall(std::uint16_t fnId, const TBytes& params);
    void ReportChanges(std::uint16_t fnId, const TUnitState& before);
    bool Emit(const TBytes& message);
    bool WriteOut(const TBytes& bytes);
    bool Queueing() const { return flood_.has_value() || outAt_ < outbox_.size(); }
    void WriteQueued();
    void DropClient(bool reset);
    void Wake();

    Options options_;
    std::string error_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int wakeFd_ = -1;
    bool stop_ = false;
    bool refuse_ = false;
    bool silent_ = false;
    bool reporting_ = false;
    bool clientClosed_ = false;
    int accepted_ = 0;
    int aliveEveryMs_ = 0;
    std::chrono::steady_clock::time_point lastAlive_;
    std::vector<std::size_t> split_;
    int mergeLeft_ = 0;
    TBytes merged_;
    TBytes inbox_;
    std::optional<TBytes> flood_;
    TBytes outbox_;          // what waits to go out while flooding
    std::size_t outAt_ = 0;  // the first byte of outbox_ not yet written
    std::size_t flooded_ = 0;
    std::size_t malformed_ = 0;
    TUnitState state_;
    std::map<std::uint16_t, TReply> replies_;
    std::map<std::uint16_t, bool> muted_;
    std::map<std::uint16_t, std::vector<std::string>> triggers_;
    std::vector<TUnitCall> calls_;
    std::thread thread_;
};

// Little-endian byte helpers of the double's own.
void PutU16(TBytes& b, std::uint16_t v);
void PutU32(TBytes& b, std::uint32_t v);
std::uint16_t GetU16(const TBytes& b, std::size_t at);

// A message of the unit: header, repeated FnId (not for 17520), the error
// word for type 4, the body.
TBytes UnitMessage(std::uint8_t type, std::uint16_t fnId, const TBytes& body, std::uint16_t err = 0);

} // namespace rudivi::testing
