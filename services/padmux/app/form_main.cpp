#include "services/padmux/app/form_main.h"

#include "runtime/questions.h"
#include "services/padmux/network.h"

namespace rudivi::padmux {

TformMain::TformMain()
    : TTrayServiceForm(TProgram::Padmux, QStringLiteral("Padmux"))
{
    Broadcast1 = new QAction(QStringLiteral("Broadcast: "), this);
    N3 = new QAction(QStringLiteral("Найдено"), this);
    N4 = new QAction(QStringLiteral("С картами"), this);
    N5 = new QAction(QStringLiteral("Потеряно"), this);
    for (QAction* item : {Broadcast1, N3, N4, N5})
        AddMenuItem(item);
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
    ShowTray(QStringLiteral("Открыто портов: %1").arg(link::ConsoleCount));
    const TNetwork network = MachineNetwork();
    StartMessage(network);
    try {
        FBlock = std::make_unique<link::TSharedMemory>(link::PanelsBlockName, link::PanelsBlockSize);
    } catch (const link::ESharedMemoryError& e) {
        ShowMessage(QString::fromLocal8Bit(e.what()), TMsgKind::Error);
        return false;
    }
    FServer = std::make_unique<TPadmuxServer>(link::PanelsView(FBlock->Memory()), network);
    FServer->InitialiseBlock();
    FServer->CreateThreads();
    Timer1.start();
    return true;
}

void TformMain::Timer1Timer()
{
    const TConsoleCounts counts = FServer->Tick();
    if (!FBroadcastShown && FServer->HasBroadcastSocket()) {
        FBroadcastShown = true;
        Broadcast1->setText(Broadcast1->text() + QString::fromStdString(FServer->BroadcastTarget()));
    }
    if (FTrayCounters.Update(counts)) {
        N3->setText(FTrayCounters.FoundCaption());
        N4->setText(FTrayCounters.WithCardsCaption());
        N5->setText(FTrayCounters.LostCaption());
    }
}

void TformMain::FormDestroy()
{
    Timer1.stop();
    if (FServer)
        FServer->FreeServer();
    FServer.reset();
    FBlock.reset();
}

} // namespace rudivi::padmux
