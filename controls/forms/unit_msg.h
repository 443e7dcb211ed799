#pragma once
// The sound operator's message window: small, borderless, on top, its text
// centred in a frame. Shown with a text, hidden with an empty one.
#include <QWidget>

class QFrame;
class QLabel;

namespace rudivi::controls {

class TformMsg : public QWidget {
public:
    static constexpr int kWidth = 766;
    static constexpr int kHeight = 233;
    static constexpr int kLabelPixels = 21;

    // scale: the program's screen scale factor (1.0 unless it scaled itself);
    // owner: the program's main window, which the message stands above.
    explicit TformMsg(double scale = 1.0, QWidget* owner = nullptr);

    QLabel* Label1() const { return FLabel1; }
    // The text as it came (plain text, never markup); centred on the monitor
    // horizontally, its top at two thirds of the monitor's height; hidden
    // when the text is empty.
    void ShowText(const QString& text, const QRect& monitor);

private:
    QFrame* FBevel1 = nullptr;
    QLabel* FLabel1 = nullptr;
};

} // namespace rudivi::controls
