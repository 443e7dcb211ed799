/*
 * Holds the meeting settings as atomics and applies each control change in the same pattern: clamp
 * the value, swap it in, notify the window, then write to files.configuration and send messages
 * only once start-up is complete. If the write throws, the old value is put back, the window is
 * notified again and the error is rethrown. Changing the meeting number resets the protocol number
 * to 1 and keeps the extraordinary flag equal to "number is 999", and the meeting number and the
 * flag call each other to do so. Messages go to the clone first, then to the four workstation
 * logins under FReplicateLock.
 */
#include "server/store/meeting_settings.h"

#include "server/store/database.h"
#include "server/store/server_log.h"
#include "runtime/vocabulary.h"

#include <algorithm>

namespace rudivi::server {

namespace {
// The spin fields' ranges.
int32_t Clamp(int32_t v, int32_t low, int32_t high)
{
    return std::clamp(v, low, high);
}

// Operator, Chairman, Call and Hall in the login table.
constexpr int kSessionLogins[] = {1, 2, 5, 8};
} // namespace

TMeetingSettings::TMeetingSettings(TDatabase& db, TServerLog& log, TMessageOut& out) : FDb(db), FLog(log), FOut(out)
{
}

// Clears the start-up flag while the values are set and restores its old value afterwards. The
// setters called here never write or send, so loading before or after start-up only changes memory
// and triggers one Changed.
void TMeetingSettings::Load(const TConfiguration& configuration)
{
    // As the window loads its fields: the number's own rules run, then the
    // protocol number read last undoes their reset.
    const bool complete = FStartupComplete.exchange(false);
    SetSessionValue(Clamp(configuration.session, 1, 1000));
    // Compares the unclamped number with kExtraordinary; 999 is inside 1..1000, so clamping never
    // changes this result.
    SetExtraordinaryValue(configuration.session == kExtraordinary);
    FContinuation = configuration.continuation;
    SetProtocolValue(Clamp(configuration.protocol, 1, 1000));
    FStartupComplete = complete;
    Changed();
}

link::TArrayOfVariant TMeetingSettings::SessionValues(bool forClone) const
{
    // The order is meeting number, extraordinary, continuation, test; the clone's copy adds the
    // protocol number as a fifth value.
    link::TArrayOfVariant v{link::TVariant::Integer(FSession), link::TVariant::Boolean(FExtraordinary),
                            link::TVariant::Boolean(FContinuation), link::TVariant::Boolean(FTest)};
    if (forClone)
        v.append(link::TVariant::Integer(FProtocol));
    return v;
}

void TMeetingSettings::PushSession()
{
    // Holding the lock across all four sends stops a concurrent push or replication from mixing in
    // values read at another time.
    std::lock_guard<std::mutex> hold(FReplicateLock);
    const link::TArrayOfVariant values = SessionValues(false);
    for (int login : kSessionLogins)
        FOut.OutMessage(ModuleNames()[login], QStringLiteral("SESSION"), values);
}

void TMeetingSettings::PushSessionTo(const QString& login) const
{
    // A login that is not one of the four gets nothing, and the lock is never taken.
    for (int known : kSessionLogins)
        if (ModuleNames()[known] == login) {
            std::lock_guard<std::mutex> hold(FReplicateLock);
            FOut.OutMessage(login, QStringLiteral("SESSION"), SessionValues(false));
            return;
        }
}

void TMeetingSettings::ReplicateSession() const
{
    std::lock_guard<std::mutex> hold(FReplicateLock);
    SendMsgClone(FOut, QStringLiteral("SESSION"), SessionValues(true));
}

void TMeetingSettings::ReplicateGarnitura() const
{
    std::lock_guard<std::mutex> hold(FReplicateLock);
    SendMsgClone(FOut, QStringLiteral("GARNITURA"), {link::TVariant::Integer(FGarnitura)});
}

// The clone is told before the workstations.
void TMeetingSettings::SendSessionToAll()
{
    ReplicateSession();
    PushSession();
}

void TMeetingSettings::SetSessionValue(int32_t session)
{
    FSession = session;
}

void TMeetingSettings::SetProtocolValue(int32_t protocol)
{
    FProtocol = protocol;
}

void TMeetingSettings::SetExtraordinaryValue(bool ticked)
{
    FExtraordinary = ticked;
    // The meeting-number field is shown only while the meeting is not extraordinary.
    FSessionVisible = !ticked;
}

void TMeetingSettings::UpdateNumber(const char* column, int32_t value)
{
    // A number from the numeric field, written into the statement text.
    FDb.Exec(QStringLiteral("UPDATE files.configuration SET %1=%2").arg(QLatin1String(column)).arg(value));
}

void TMeetingSettings::SetOnChanged(std::function<void()> changed)
{
    std::lock_guard<std::mutex> hold(FOnChangedLock);
    FOnChanged = std::move(changed);
}

// Copies the callback under the lock and calls it after releasing it, so the callback may call
// SetOnChanged without deadlocking on the non-recursive mutex.
void TMeetingSettings::Changed()
{
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> hold(FOnChangedLock);
        changed = FOnChanged;
    }
    if (changed)
        changed();
}

// Example: 5 to 999 resets the protocol to 1, ticks extraordinary, writes the session and sends
// SESSION to all. A value of 0 is clamped to 1, and an unchanged value does nothing.
void TMeetingSettings::spinSessionChange(int32_t session)
{
    session = Clamp(session, 1, 1000);
    const int32_t old = FSession.exchange(session);
    if (old == session)
        return;
    Changed();
    try {
        // Through spinProtocolChange, this writes and replicates the protocol reset on its own. If
        // the session write fails afterwards, that reset is not rolled back here.
        spinProtocolChange(1);
        if (FExtraordinary != (session == kExtraordinary))
            cbOrdinareClick(session == kExtraordinary);
        if (!FStartupComplete)
            return;
        UpdateNumber("session", session);
    } catch (...) {
        FSession = old;
        Changed();
        throw;
    }
    SendSessionToAll();
}

// Ticking it moves the meeting number to 999 through spinSessionChange. Unticking only clears the
// flag and shows the field, leaving the number at 999 to be written.
void TMeetingSettings::cbOrdinareClick(bool ticked)
{
    if (FExtraordinary == ticked)
        return;
    SetExtraordinaryValue(ticked);
    Changed();
    try {
        if (ticked)
            spinSessionChange(kExtraordinary);
        if (!FStartupComplete)
            return;
        UpdateNumber("session", FSession);
    } catch (...) {
        // Only the flag is restored here; a number already changed by the nested call keeps its
        // own rollback.
        SetExtraordinaryValue(!ticked);
        Changed();
        throw;
    }
    SendSessionToAll();
}

void TMeetingSettings::cbContinueClick(bool ticked)
{
    if (FContinuation == ticked)
        return;
    FContinuation = ticked;
    Changed();
    if (!FStartupComplete)
        return;
    try {
        // Unlike the numbers, the flag is bound as a parameter.
        FDb.Exec(QStringLiteral("UPDATE files.configuration SET continue=:continue"), {ticked});
    } catch (...) {
        FContinuation = !ticked;
        Changed();
        throw;
    }
    SendSessionToAll();
}

void TMeetingSettings::spinProtocolChange(int32_t protocol)
{
    protocol = Clamp(protocol, 1, 1000);
    const int32_t old = FProtocol.exchange(protocol);
    if (old == protocol)
        return;
    Changed();
    if (!FStartupComplete)
        return;
    try {
        UpdateNumber("protocol", protocol);
    } catch (...) {
        FProtocol = old;
        Changed();
        throw;
    }
    // The workstations are not told.
    ReplicateSession();
}

// Example: 7 becomes 8; 1000 stays 1000 because of the clamp.
int32_t TMeetingSettings::AdvanceProtocol()
{
    const int32_t next = Clamp(FProtocol + 1, 1, 1000);
    FProtocol = next;
    Changed();
    return next;
}

// The test flag is only held in memory and sent. Nothing is written to the database, and before
// start-up only the log line is produced.
void TMeetingSettings::TestModeClick()
{
    const bool test = !FTest;
    FTest = test;
    Changed();
    if (test)
        FLog.AddLog(LogWarning, QStringLiteral("Тестовое заседание"));
    else
        FLog.AddLog(LogSuccess, QStringLiteral("Рабочее заседание"));
    if (FStartupComplete)
        SendSessionToAll();
}

void TMeetingSettings::spinGarnituraChange(int32_t size)
{
    // Example: 70 becomes 64 and 10 becomes 18. The size is replicated to the clone only, never
    // pushed to the workstations.
    size = Clamp(size, 18, 64);
    if (FGarnitura.exchange(size) == size)
        return;
    Changed();
    if (FStartupComplete)
        ReplicateGarnitura();
}

// Only the memory value and the window change; nothing is written or sent.
void TMeetingSettings::CheckBox3Click(bool ticked)
{
    FShowNotVoted = ticked;
    Changed();
}

} // namespace rudivi::server
