/*
 * Builds the sound operator's message window and places it for each text. The label's font is
 * scaled by the program's factor once, in the constructor; ShowText sets the text, moves the
 * window and shows it only for a non-empty text.
 */
#include "controls/forms/unit_msg.h"

#include "runtime/forms/screen_fit.h"
#include "runtime/numbers.h"

#include <QFrame>
#include <QLabel>

#include <cmath>

namespace rudivi::controls {

TformMsg::TformMsg(double scale, QWidget* owner)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    if (owner)
        forms::BelongTo(this, owner);
    setObjectName(QStringLiteral("formMsg"));
    setFixedSize(kWidth, kHeight);
    FBevel1 = new QFrame(this);
    FBevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    FBevel1->setGeometry(0, 0, kWidth, kHeight);
    FLabel1 = new QLabel(this);
    FLabel1->setTextFormat(Qt::PlainText);
    FLabel1->setGeometry(32, 40, 705, 145);
    FLabel1->setAlignment(Qt::AlignCenter);
    FLabel1->setWordWrap(true);
    FLabel1->setAttribute(Qt::WA_TranslucentBackground);
    QFont font(QStringLiteral("Verdana"));
    // 21 pixels times the scale, rounded and at least 1: scale 1.25 gives 26.25, so 26.
    font.setPixelSize(std::max(1, RoundHalfEvenToInt(kLabelPixels * scale)));
    FLabel1->setFont(font);
}

void TformMsg::ShowText(const QString& text, const QRect& monitor)
{
    FLabel1->setText(text);
    // A 1920 x 1080 monitor at 0,0 puts the 766-wide window at x 577 and its top at y 720.
    move(monitor.left() + (monitor.width() - width()) / 2, monitor.top() + monitor.height() * 2 / 3);
    setVisible(!text.isEmpty());
}

} // namespace rudivi::controls
