#pragma once
// The Call program as one object: settings, the link on the workstation
// kit, the desk, the window, the sounds. main() only makes it; tests run it
// in process against the real Server.
#include "controls/workstation_link.h"
#include "displays/call/call_desk.h"
#include "displays/call/forms/call_form.h"

#include <functional>
#include <memory>

namespace rudivi::controls {
class TformZZZ;
}

namespace rudivi::call {

inline constexpr int kSoundDevice = 1;
inline constexpr int kDefaultFontSize = 14;

class TCallProgram {
public:
    // settingsFile empty: Call.cfg beside the program. playSound empty: the
    // file is played through the sound kit on device 1.
    explicit TCallProgram(controls::TWorkstationOptions options = {}, QString settingsFile = {},
                          std::function<void(const QString& file)> playSound = {});
    ~TCallProgram();

    bool FormCreate();
    void Show();
    void FormDestroy();

    TCallForm& Form() { return *FForm; }
    TCallDesk& Desk() { return *FDesk; }
    controls::TWorkstationLink& Link() { return *FLink; }
    // Data/Call.wav or Data/CallChair.wav beside the program.
    static QString SoundFile(TCallSound sound);

private:
    void WireHooks();

    controls::TWorkstationOptions FOptions;
    QString FSettingsFile;
    std::function<void(const QString&)> FPlaySound;
    std::unique_ptr<controls::TWorkstationLink> FLink;
    std::unique_ptr<TCallDesk> FDesk;
    std::unique_ptr<TCallForm> FForm;
    std::unique_ptr<controls::TformZZZ> FLostDialog;
    bool FSoundOpen = false;
    bool FDestroyed = false;
};

} // namespace rudivi::call
