/*
 * Builds the Server's main window: a role label, a client count, a log list and a client list.
 * Startup, the one-second tick and the close decision are passed on to TServerStartup, which
 * receives the window as its partner. ClientsChanged, CloseRequested and RoleChanged only queue
 * their widget work onto the window's event loop. FormDestroy guards itself with FDestroyed, so
 * the timer stops and the meeting is freed before the startup tears down, and this happens only
 * once.
 */
#include "server/app/form_main.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdio>

namespace rudivi::server {

namespace {

QString RoleText(TServerRole role)
{
    switch (role) {
    case TServerRole::Master:
        return QStringLiteral("Основной сервер");
    case TServerRole::Clone:
        return QStringLiteral("Дублер");
    case TServerRole::Reduced:
        return QStringLiteral("Усеченный режим");
    }
    return {};
}

} // namespace

TformMain::TformMain(const TStartupOptions& options)
{
    setWindowTitle(QStringLiteral("Server"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    LabelRole = new QLabel(central);
    LabelClients = new QLabel(QStringLiteral("Клиентов: 0"), central);
    auto* top = new QHBoxLayout();
    top->addWidget(LabelRole);
    top->addStretch();
    top->addWidget(LabelClients);
    layout->addLayout(top);
    auto* split = new QSplitter(central);
    ListBox1 = new QListWidget(split);
    ListClients = new QListWidget(split);
    // Only the log list gets a stretch factor of 3.
    split->setStretchFactor(0, 3);
    layout->addWidget(split);
    setCentralWidget(central);
    resize(800, 600);

    // Each log line also goes to standard output, so that a Server without a
    // screen (the run command, the tests) shows its log.
    FLog.List().SetObserver([this](const TLogLine& line) {
        std::fprintf(stdout, "%s\n", line.text.toUtf8().constData());
        std::fflush(stdout);
        // The stdout write happens at once; the list update is queued with a copy of the line,
        // because the observer need not run on the window's thread.
        QMetaObject::invokeMethod(this, [this, line] { AddLogLine(line); }, Qt::QueuedConnection);
    });
    FStartup = std::make_unique<TServerStartup>(FLog, options, *this);
    // The master runs the meeting, from the start or from a clone's takeover.
    FStartup->SetOnMasterStart([this] {
        // A repeated master start, for example one from a takeover, never creates a second
        // meeting.
        if (FMeeting)
            return;
        FMeeting = std::make_unique<TMeetingWiring>(*FStartup, FLog);
        FMeeting->Start();
    });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TformMain::Timer1Timer);
}

TformMain::~TformMain()
{
    // A no-op when closeEvent has already run FormDestroy.
    FormDestroy();
    FStartup.reset();
    // The observer captures this, so it is removed before the window goes away.
    FLog.List().SetObserver({});
}

bool TformMain::FormCreate()
{
    if (!FStartup->FormCreate())
        return false;
    if (!FStartup->Caption().isEmpty())
        setWindowTitle(FStartup->Caption());
    Timer1->start();
    return true;
}

void TformMain::FormShow()
{
    FStartup->FormShow();
}

void TformMain::Timer1Timer()
{
    FStartup->Tick();
}

void TformMain::closeEvent(QCloseEvent* event)
{
    // Once the window is destroyed, the startup is not asked again whether the window may close.
    if (!FDestroyed && !FStartup->FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormDestroy();
    event->accept();
}

void TformMain::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    Timer1->stop();
    // The meeting depends on the startup, so it is freed before the startup's own teardown.
    FMeeting.reset();
    FStartup->FormDestroy();
}

void TformMain::AddLogLine(const TLogLine& line)
{
    auto* item = new QListWidgetItem(line.text, ListBox1);
    item->setBackground(line.color);
    // Drops the oldest lines until no more than kMaxLines remain.
    while (ListBox1->count() > static_cast<int>(TLogList::kMaxLines))
        delete ListBox1->takeItem(0);
    ListBox1->scrollToBottom();
}

void TformMain::ClientsChanged(const QString& lines, int count)
{
    QMetaObject::invokeMethod(
        this,
        [this, lines, count] {
            ListClients->clear();
            // The lines arrive joined by CR LF; empty pieces are dropped.
            for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                ListClients->addItem(line);
            LabelClients->setText(QStringLiteral("Клиентов: %1").arg(count));
        },
        Qt::QueuedConnection);
}

void TformMain::CloseRequested()
{
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TformMain::RoleChanged(TServerRole role)
{
    QMetaObject::invokeMethod(this, [this, role] { LabelRole->setText(RoleText(role)); }, Qt::QueuedConnection);
}

} // namespace rudivi::server
