/*
 * Runs the Padmux tray service. The constructor builds four tray menu items and binds the timer
 * and shutdown. FormCreate shows the tray, opens the shared panels block, builds the server over
 * it, starts its threads and only then enables the timer. Each tick runs off the main thread and
 * queues any caption change to the main thread. Shutdown stops the timer and frees the server
 * before the block.
 */
#include "services/padmux/app/form_main.h"

#include "runtime/questions.h"
#include "services/padmux/network.h"

#include <QMetaObject>

namespace rudivi::padmux {

TformMain::TformMain()
    : TTrayServiceForm(TProgram::Padmux, QStringLiteral("Padmux"))
{
    // Holds only a prefix; ShowBroadcast appends the target once.
    Broadcast1 = new QAction(QStringLiteral("Broadcast: "), this);
    N3 = new QAction(QStringLiteral("Найдено"), this);
    N4 = new QAction(QStringLiteral("С картами"), this);
    N5 = new QAction(QStringLiteral("Потеряно"), this);
    for (QAction* item : {Broadcast1, N3, N4, N5})
        AddMenuItem(item);
    Timer1.SetInterval(TimerInterval);
    Timer1.SetOnTimer([this](THiResTimer*) { Timer1Timer(); });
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
    // The server works on a view of FBlock's memory, so FBlock must outlive it.
    FServer = std::make_unique<TPadmuxServer>(link::PanelsView(FBlock->Memory()), network);
    FServer->InitialiseBlock();
    FServer->CreateThreads();
    Timer1.SetEnabled(true);
    return true;
}

void TformMain::Timer1Timer()
{
    const TConsoleCounts counts = FServer->Tick();
    // The flag keeps the target from being appended on every tick.
    if (!FBroadcastShown && FServer->HasBroadcastSocket()) {
        FBroadcastShown = true;
        const QString target = QString::fromStdString(FServer->BroadcastTarget());
        // Queued so the QAction is changed on the main thread; target is captured by value.
        QMetaObject::invokeMethod(this, [this, target] { ShowBroadcast(target); }, Qt::QueuedConnection);
    }
    if (FTrayCounters.Update(counts))
        QMetaObject::invokeMethod(this, [this, counts] { ShowCounts(counts); }, Qt::QueuedConnection);
}

void TformMain::ShowBroadcast(const QString& target)
{
    Broadcast1->setText(Broadcast1->text() + target);
}

void TformMain::ShowCounts(const TConsoleCounts& counts)
{
    // Built from the copied counts, so the main thread never reads FTrayCounters, which the tick
    // owns.
    TTrayCounters shown;
    shown.Update(counts);
    N3->setText(shown.FoundCaption());
    N4->setText(shown.WithCardsCaption());
    N5->setText(shown.LostCaption());
}

void TformMain::FormDestroy()
{
    // Stopped first so no new tick reaches FServer while it is freed.
    Timer1.SetEnabled(false);
    if (FServer)
        FServer->FreeServer();
    // FServer is reset before FBlock because it points into the block's memory.
    FServer.reset();
    FBlock.reset();
}

} // namespace rudivi::padmux
