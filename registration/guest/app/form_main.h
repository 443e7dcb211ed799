#pragma once
// Guest's window (`TformMain`): the last pass read, in large type, on top of
// every other window. The value labels show their designed captions until
// the first pass; a pass that cannot be read clears them, so a failed scan
// never shows an earlier guest.
#include "registration/guest/guest_reader.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace rudivi {
class THiResTimer;
}
namespace rudivi::registration {
class TDeskStatusBar;
}

namespace rudivi::guest {

struct TGuestOptions {
    registration::TSerialPortSettings scanner;
    QString keyFile; // the installation's key file
};

// The options of the running program: [Scanner] of Guest.cfg beside the
// program and the key file beside it.
TGuestOptions ReadGuestOptions();

class TformMain : public QWidget {
public:
    explicit TformMain(TGuestOptions options, QWidget* parent = nullptr);
    ~TformMain() override;

    // Start: caption with the version, [Main] Bounds, the scanner's probe and
    // the timer.
    void FormCreate();
    // End: the port closed and the timer stopped.
    void FormDestroy();

    TGuestReader& Reader() { return *FReader; }
    registration::TDeskStatusBar* StatusBar() const { return FStatusBar; }

private:
    void BuildLabels();
    void ShowPass(const TPassRead& read);
    void ShowScannerStatus(const QString& text);
    void Timer1BeforeTimer();

    std::unique_ptr<TGuestReader> FReader;
    std::unique_ptr<THiResTimer> FTimer;
    registration::TDeskStatusBar* FStatusBar = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    bool FDestroyed = false;
};

} // namespace rudivi::guest
