/*
 * Builds the frameless white window for the second monitor and lets the owner fill it with the
 * photo inside a drawn border, the name, a coloured status band and two footer lines. The
 * constructor places every child at fixed coordinates of the designed 1262 by 711 size and then
 * sets the waiting state. The setters only replace text, colour or picture, and closing this
 * window also closes the main window passed in.
 */
#include "registration/member/app/form_photo.h"

#include "registration/member/member_logic.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/numbers.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>

namespace rudivi::member {

namespace {

// Every label made here shows plain text in Verdana at the given point size, so a name is never
// read as rich text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& bounds, int points, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(bounds);
    label->setAlignment(align);
    label->setFont(QFont(QStringLiteral("Verdana"), points));
    return label;
}

} // namespace

TformPhoto::TformPhoto(QWidget* mainWindow) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), FMainWindow(mainWindow)
{
    setObjectName(QStringLiteral("formPhoto"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    resize(kDesignedWidth, kDesignedHeight);
    forms::SetScalesToItsScreen(this); // scaled to the photo monitor before it is shown

    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(40, 50, 440, 440);
    // The selector names Shape1 alone, so the 3 pixel border does not spread to the labels, which
    // are frames too.
    Shape1->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 3px solid %1; }")
                              .arg(ColorFromBGR(kFrameColor).name()));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setTextFormat(Qt::PlainText);
    // The image sits 10 pixels inside the bordered square on each side (40 + 10 = 50, 440 - 2 × 10
    // = 420) and is stretched to fill it.
    Image1->setGeometry(50, 60, 420, 420);
    Image1->setScaledContents(true);

    lbDeputate = MakeLabel(this, "lbDeputate", QRect(510, 50, 720, 440), 40, Qt::AlignCenter);
    lbDeputate->setWordWrap(true);
    lbDeputate->setAttribute(Qt::WA_TranslucentBackground);
    lbStatus = MakeLabel(this, "lbStatus", QRect(0, 520, kDesignedWidth, 100), 40, Qt::AlignCenter);
    // Without a filled background, the palette colour that SetStatus sets would not show.
    lbStatus->setAutoFillBackground(true);
    Label1 = MakeLabel(this, "Label1", QRect(20, 650, 600, 40), 16, Qt::AlignLeft | Qt::AlignVCenter);
    Label2 = MakeLabel(this, "Label2", QRect(640, 650, 600, 40), 16, Qt::AlignRight | Qt::AlignVCenter);
    FormCreate();
}

void TformPhoto::FormCreate()
{
    Label1->setText(QString::fromUtf8(kProductLine));
    SetStatus(QString::fromUtf8(kWaitingText), ColorFromBGR(kLightYellow));
}

void TformPhoto::SetStatus(const QString& text, const QColor& colour)
{
    lbStatus->setText(text);
    QPalette p = lbStatus->palette();
    p.setColor(QPalette::Window, colour);
    lbStatus->setPalette(p);
}

void TformPhoto::SetName(const QString& name)
{
    lbDeputate->setText(name);
}

void TformPhoto::SetPhoto(const QPixmap& photo)
{
    Image1->setPixmap(photo);
}

void TformPhoto::SetDateLine(const QString& text)
{
    Label2->setText(text);
}

void TformPhoto::closeEvent(QCloseEvent* event)
{
    // FMainWindow is a QPointer and turns null once the main window is gone, so close is only
    // called on a live window.
    event->accept();
    if (FMainWindow)
        FMainWindow->close();
}

} // namespace rudivi::member
