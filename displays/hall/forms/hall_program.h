#pragma once
// The Hall program as one object: its settings, its link on the workstation
// kit, the view and the window. main() only makes it; tests run it in
// process against the real Server.
#include "controls/workstation_link.h"
#include "displays/hall/forms/hall_form.h"
#include "displays/hall/hall_view.h"

#include <memory>

namespace rudivi::controls {
class TformZZZtiny;
}

namespace rudivi::hall {

class THallProgram {
public:
    // settingsFile empty: Hall.cfg beside the program.
    explicit THallProgram(controls::TWorkstationOptions options = {}, QString settingsFile = {});
    ~THallProgram();

    // The start: settings, the window fitted to its monitor, the link and
    // the login, the meeting and the plan, the 500 ms tick. False when the
    // program must end.
    bool FormCreate();
    void Show();
    // The end: the tick stopped, the link closed, "Остановка модуля".
    void FormDestroy();

    THallForm& Form() { return *FForm; }
    THallView& View() { return *FView; }
    controls::TWorkstationLink& Link() { return *FLink; }

private:
    void WireHooks();

    controls::TWorkstationOptions FOptions;
    QString FSettingsFile;
    std::unique_ptr<controls::TWorkstationLink> FLink;
    std::unique_ptr<THallView> FView;
    std::unique_ptr<THallForm> FForm;
    std::unique_ptr<controls::TformZZZtiny> FLostDialog;
    bool FDestroyed = false;
};

} // namespace rudivi::hall
