#pragma once
// Relayon's main form: never shown; its 10 s timer keeps the heartbeat.
#include <QTimer>

#include <memory>

#include "link/shared_memory.h"
#include "services/padmux/tray/tray_service.h"

namespace rudivi::relayon {

class TformMain : public services::TTrayServiceForm {
    Q_OBJECT
public:
    TformMain();
    ~TformMain() override;

    // Start-up; false when the block cannot be opened (the program ends).
    bool FormCreate();

private:
    void Timer1Timer();
    void FormDestroy();

    QTimer Timer1;
    std::unique_ptr<link::TSharedMemory> FBlock;
};

} // namespace rudivi::relayon
