#pragma once
// The Server's main window for now: the log list, the connected clients and
// the role. The start-up, the roles and the supervision live in
// TServerStartup; the window only wires its events to it.
#include "server/app/meeting_wiring.h"
#include "server/startup_server.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QTimer>

#include <memory>

namespace rudivi::server {

class TformMain : public QMainWindow, public TServerView {
public:
    explicit TformMain(const TStartupOptions& options);
    ~TformMain() override;

    // The start-up steps; false when the program must end.
    bool FormCreate();
    void FormShow();
    // Runs the orderly end once (the close event and SIGTERM share it).
    void FormDestroy();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ClientsChanged(const QString& lines, int count) override;
    void RoleChanged(TServerRole role) override;
    void ConsolesChanged() override {}
    void CloseRequested() override;
    void AddLogLine(const TLogLine& line);
    void Timer1Timer();

    TServerLog FLog;
    std::unique_ptr<TServerStartup> FStartup;
    // The meeting's verbs and tick, on the master only.
    std::unique_ptr<TMeetingWiring> FMeeting;
    QListWidget* ListBox1;
    QListWidget* ListClients;
    QLabel* LabelClients;
    QLabel* LabelRole;
    QTimer* Timer1;
    bool FDestroyed = false;
};

} // namespace rudivi::server
