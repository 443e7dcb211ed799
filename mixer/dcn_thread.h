// The connection thread of the central unit link: it owns the socket,
// connects, reads and cuts the unit's messages, keeps the link alive and hands
// every message to the main thread. Calls are sent from the caller's thread;
// sends of both threads take turns of one first-come ticket queue.
#pragma once

#include "link/socket_io.h"
#include "link/ticket_turn.h"
#include "mixer/dcn_protocol.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rudivi::mixer {

// A message of the unit: its type, FnId, error word and decoded values.
using TReadEvent = std::function<void(std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err,
                                      const TArrayOfVariant& params)>;
using TProc = std::function<void()>;

// The link's times in milliseconds; tests pass shorter ones.
struct TDCNTimes {
    int connect = 5000;     // the connection attempt
    int send = 10000;       // one send
    int keepAlive = 5000;   // after the last send of any kind
    int silence = 15000;    // without a byte from the unit: the link ends
    int turnWait = 2000;    // a send turn not granted by then is dropped
};

class TDCNThread {
public:
    // Created suspended: Start runs the connection loop.
    explicit TDCNThread(const QString& addr, TDCNTimes times = {});
    // Tells the loop to terminate and waits for it (never for a pending
    // hand-over to the main thread), then frees the socket.
    ~TDCNThread();
    TDCNThread(const TDCNThread&) = delete;
    TDCNThread& operator=(const TDCNThread&) = delete;

    // The callbacks are set before Start. OnMessage and OnAlive run on the
    // main thread, the connection thread waiting until they have run. OnStatus
    // reports, from the connection thread, the end of a live link that the
    // owner did not ask for (reason Error), exactly once; OnReport gets the
    // reader's complaints about malformed data.
    void SetOnMessage(TReadEvent hook) { FOnMessage = std::move(hook); }
    void SetOnAlive(TProc hook) { FOnAlive = std::move(hook); }
    void SetOnStatus(link::TSocketStatus hook) { FOnStatus = std::move(hook); }
    void SetOnReport(std::function<void(const QString&)> hook) { FOnReport = std::move(hook); }

    void Start();
    // Tells the loop to end at its next check (it reports nothing then).
    void Terminate();
    void WaitFor();

    bool Connected() const { return FConnected; }
    // The loop has ended (or never started a connection that came up).
    bool Finished() const { return FFinished; }
    const QString& Addr() const { return FAddr; }
    const TDCNTimes& Times() const { return FTimes; }

    // Sends one call in the caller's thread, in its turn; a call whose turn
    // does not come is dropped. A failed send ends the link.
    void SendCall(std::uint32_t FnId, const TArrayOfVariant& params);

    // The send turns.
    bool AcquireTurn(std::uint64_t& ticket);
    void ReleaseTurn(std::uint64_t ticket);

private:
    struct THandOver; // shared with the queued calls, which may outlive the thread

    void Execute();
    QString RunLoop();
    bool Receive(QString& why);
    // Milliseconds until the keep-alive is due, or the silence ends the
    // link; 0 when it is due now.
    int KeepAliveDueIn() const;
    int SilenceDueIn() const;
    bool SendKeepAlive();
    // The keep-alive sent and DoAlive handed to the main thread (waited
    // for, unless the thread is already waiting for a hand-over); false
    // when the send failed.
    bool KeepAlive(bool waitForAlive = true);
    void ParseBuffer(QByteArrayView block);
    void DoMessage();
    // Runs a call on the main thread; with `wait` the thread waits until it
    // has run (sending keep-alives in their time meanwhile).
    void RunOnMainThread(std::function<void()> call, bool wait = true);
    int Send(const QByteArray& bytes);
    void Fail(int error);
    void Report(const QString& text) const;
    bool StopAsked() const;

    QString FAddr;
    TDCNTimes FTimes;
    std::atomic<int> FSock{-1};
    std::atomic<std::uint32_t> FLastMsgOut;
    std::atomic<std::uint32_t> FLastMsgIn;
    link::TTicketTurn FQueue;
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FFinished{false};
    TArrayOfVariant FParams;
    std::uint16_t FErr = 0;
    TDCNHeader FHeader;
    TReadEvent FOnMessage;
    TProc FOnAlive;
    link::TSocketStatus FOnStatus;
    std::function<void(const QString&)> FOnReport;

    TDCNReader FReader;
    link::TWakeup FWake;
    std::shared_ptr<THandOver> FHandOver;
    std::atomic<bool> FTerminated{false}; // asked by the owner
    std::atomic<int> FFailure{0};          // a failed send: the error number
    std::thread FThread;
};

} // namespace rudivi::mixer
