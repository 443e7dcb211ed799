#pragma once
// Padmux's main form: never shown; it wires the tray menu and the 500 ms timer
// to the exchange logic (services/padmux/padmux.h). The tick runs in the
// timer's own thread and wakes the main thread only when the tray has
// something new to show.
#include "runtime/hirestimer.h"

#include <memory>

#include "link/shared_memory.h"
#include "services/padmux/padmux.h"
#include "services/padmux/tray/tray_service.h"

namespace rudivi::padmux {

class TformMain : public services::TTrayServiceForm {
    Q_OBJECT
public:
    TformMain();
    ~TformMain() override;

    // Start-up; false when the block cannot be opened (the program ends).
    bool FormCreate();

private:
    void Timer1Timer();
    // The tray's captions, on the main thread.
    void ShowCounts(const TConsoleCounts& counts);
    void ShowBroadcast(const QString& target);
    void FormDestroy();

    THiResTimer Timer1;
    QAction* Broadcast1;
    QAction* N3;
    QAction* N4;
    QAction* N5;
    std::unique_ptr<link::TSharedMemory> FBlock;
    std::unique_ptr<TPadmuxServer> FServer;
    TTrayCounters FTrayCounters; // the tick's
    bool FBroadcastShown = false; // the tick's
};

} // namespace rudivi::padmux
