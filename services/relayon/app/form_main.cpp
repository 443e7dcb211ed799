/*
 * Relayon's form opens the exchange block in FormCreate, stamps the heartbeat once and then
 * restamps it on each Timer1 tick. The shutdown hook from the constructor stops the timer before
 * releasing the block, so no tick touches freed memory after CloseService.
 */
#include "services/relayon/app/form_main.h"

#include "runtime/questions.h"
#include "services/relayon/relayon.h"

namespace rudivi::relayon {

TformMain::TformMain()
    : TTrayServiceForm(TProgram::Relayon, QStringLiteral("Relayon"))
{
    Timer1.setInterval(TimerInterval);
    connect(&Timer1, &QTimer::timeout, this, &TformMain::Timer1Timer);
    SetShutdown([this] { FormDestroy(); });
}

TformMain::~TformMain()
{
    CloseService();
}

bool TformMain::FormCreate()
{
    ShowTray(QStringLiteral("Relayon"));
    try {
        FBlock = std::make_unique<link::TSharedMemory>(link::ExchangeBlockName, link::ExchangeBlockSize);
    } catch (const link::ESharedMemoryError& e) {
        ShowMessage(QString::fromLocal8Bit(e.what()), TMsgKind::Error);
        // Returning false makes RunTrayService skip the message loop and end with 1.
        return false;
    }
    StartHeartbeat(link::ExchangeView(FBlock->Memory()));
    Timer1.start();
    return true;
}

void TformMain::Timer1Timer()
{
    Beat(link::ExchangeView(FBlock->Memory()));
}

void TformMain::FormDestroy()
{
    Timer1.stop();
    FBlock.reset();
}

} // namespace rudivi::relayon
