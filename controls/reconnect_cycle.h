#pragma once
// The reconnect cycle of the lost-connection dialog, without its widgets: a
// countdown of 10 seconds shown on a bar, an attempt to find the Server and
// log in again when it runs out (or when the user asks), and the flag that
// alone lets the dialog close. Everything runs on the main thread.
#include <QString>
#include <QTimer>

#include <functional>

namespace rudivi {
class THiResTimer;
}
namespace rudivi::link {
class TTCPclient;
}

namespace rudivi::controls {

// Asks for the Server's address; false when none answered.
using TFindServer = std::function<bool(QString& reply)>;
using TLogLine = std::function<void(const QString& text)>;

// FindServer on port 32999 with an empty probe.
TFindServer DefaultFindServer();

inline constexpr char kLostCaption[] = "Связь с сервером потеряна";
inline constexpr char kNewServerText[] = "Найден новый сервер по адресу ";
inline constexpr char kRestoredText[] = "Связь восстановлена";

// What the dialog uses of its program.
struct TReconnectHost {
    link::TTCPclient* client = nullptr;
    THiResTimer* mainTimer = nullptr;
    TLogLine log;
    TFindServer findServer;
    // After a successful login, once the main timer runs again.
    std::function<void()> reconnected;
};

class TReconnectCycle {
public:
    static constexpr int kCountdownStart = 10;
    static constexpr int kCountdownMs = 1000;

    explicit TReconnectCycle(TReconnectHost host);
    TReconnectCycle(const TReconnectCycle&) = delete;
    TReconnectCycle& operator=(const TReconnectCycle&) = delete;

    // The dialog is shown: the link taken down ("BYE"), the main tick
    // stopped, countdown and bar 10, the countdown running, Tag 0.
    void Start();
    // One second of the countdown; at 0 it starts again at 10 and attempts.
    void CountdownStep();
    // One attempt: discovery (no answer: stop), a new address logged and
    // taken, the login. True when logged in: Tag 1, countdown stopped, main
    // tick running, "Связь восстановлена" logged and the dialog told to close.
    bool Attempt();
    // The dialog is hidden: the countdown stops.
    void Stop();

    bool CanClose() const { return FTag == 1; }
    int Tag() const { return FTag; }
    int Countdown() const { return FCountdown; }
    int BarMaximum() const { return kCountdownStart; }
    int BarPosition() const { return FBarPosition; }
    bool Running() const { return FTimer.isActive(); }

    // The bar changed (the form shows BarPosition).
    void SetOnBar(std::function<void(int position)> hook) { FOnBar = std::move(hook); }
    // A successful attempt asks the dialog to close.
    void SetOnClose(std::function<void()> hook) { FOnClose = std::move(hook); }

private:
    void SetBar(int position);

    TReconnectHost FHost;
    QTimer FTimer;
    int FCountdown = kCountdownStart;
    int FBarPosition = kCountdownStart;
    int FTag = 0;
    std::function<void(int)> FOnBar;
    std::function<void()> FOnClose;
};

} // namespace rudivi::controls
