#pragma once
// The meeting settings of the settings tab: meeting number, extraordinary,
// continuation, protocol number, test meeting, agenda font size and the
// non-voters switch. Three are kept in files.configuration; every change is
// told to the clone and, where the workstations depend on it, pushed to them.
//
// The change handlers run on the main thread (and on a clone from
// replication); other threads read the values without a lock.
#include "server/store/configuration.h"
#include "server/store/message_out.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace rudivi::server {

class TDatabase;
class TServerLog;

class TMeetingSettings {
public:
    static constexpr int32_t kExtraordinary = 999;

    TMeetingSettings(TDatabase& db, TServerLog& log, TMessageOut& out);

    // The configuration row's values, in the order meeting number,
    // continuation, protocol number; nothing is written or sent.
    void Load(const TConfiguration& configuration);
    // Until start-up is complete nothing is written to the database or sent.
    void SetStartupComplete(bool complete) { FStartupComplete = complete; }

    // The handlers of the controls. A change whose UPDATE fails puts the value
    // back and raises the error; its messages are then not sent.
    void spinSessionChange(int32_t session);
    void cbOrdinareClick(bool ticked);
    void cbContinueClick(bool ticked);
    void spinProtocolChange(int32_t protocol);
    // The protocol number after a result: taken in memory at once, whatever
    // becomes of its UPDATE (which the result rows' queue stores, in order),
    // so that no two results share a number. Returns the new number.
    int32_t AdvanceProtocol();
    void TestModeClick(); // the menu item "Тестовый режим": flips the flag
    void spinGarnituraChange(int32_t size);
    void CheckBox3Click(bool ticked);

    int32_t Session() const { return FSession; }
    bool Extraordinary() const { return FExtraordinary; }
    bool Continuation() const { return FContinuation; }
    int32_t Protocol() const { return FProtocol; }
    bool Test() const { return FTest; }
    int32_t Garnitura() const { return FGarnitura; }
    bool ShowNotVoted() const { return FShowNotVoted; }
    bool SessionFieldVisible() const { return FSessionVisible; }

    // The window mirrors the fields through this (called in the handler's
    // thread); it may be set while other threads change the values.
    void SetOnChanged(std::function<void()> changed);

    // The "SESSION" values: to a workstation four, to the clone five.
    link::TArrayOfVariant SessionValues(bool forClone) const;
    // The "SESSION" push to "Operator", "Chairman", "Call" and "Hall", in this order.
    void PushSession();
    // The same to one login, when it is one of the four (a logon).
    void PushSessionTo(const QString& login) const;
    // "SESSION" and "GARNITURA" to the clone with the values as they stand
    // when queued. Queued one at a time, each with the values read under
    // that turn: whatever order changes and a clone's logon come in, the
    // last message the clone takes holds the newest values.
    void ReplicateSession() const;
    void ReplicateGarnitura() const;

private:
    void SendSessionToAll();
    void SetSessionValue(int32_t session);
    void SetProtocolValue(int32_t protocol);
    void SetExtraordinaryValue(bool ticked);
    void UpdateNumber(const char* column, int32_t value);
    void Changed();

    TDatabase& FDb;
    TServerLog& FLog;
    TMessageOut& FOut;
    mutable std::mutex FReplicateLock;
    std::mutex FOnChangedLock;
    std::function<void()> FOnChanged;
    std::atomic<bool> FStartupComplete{false};
    std::atomic<int32_t> FSession{1};
    std::atomic<bool> FExtraordinary{false};
    std::atomic<bool> FContinuation{false};
    std::atomic<int32_t> FProtocol{1};
    std::atomic<bool> FTest{true}; // on until the start question
    std::atomic<int32_t> FGarnitura{30};
    std::atomic<bool> FShowNotVoted{false};
    std::atomic<bool> FSessionVisible{true};
};

} // namespace rudivi::server
