#include "controls/forms/unit_zzz.h"

#include "runtime/forms/screen_fit.h"
#include "runtime/numbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace rudivi::controls {

namespace {

QFont PixelFont(const QFont& base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TLostLinkDialog::TLostLinkDialog(TReconnectHost host, QWidget* mainWindow, Qt::WindowFlags flags)
    : QWidget(nullptr, flags | Qt::WindowStaysOnTopHint), FCycle(std::move(host)), FMainWindow(mainWindow)
{
    setWindowTitle(QString::fromUtf8(kLostCaption));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ColorFromBGR(kBackgroundBGR));
    setPalette(palette);
    FCycle.SetOnBar([this](int position) {
        if (FProgressBar1)
            FProgressBar1->setValue(position);
    });
    FCycle.SetOnClose([this] { close(); });
    // Above the window it stands for, also a borderless one that fills its
    // monitor (the display programs).
    if (mainWindow)
        forms::BelongTo(this, mainWindow);
}

TLostLinkDialog::~TLostLinkDialog()
{
    if (FMainWindow && FWatching)
        FMainWindow->removeEventFilter(this);
}

void TLostLinkDialog::MakeControls(const QString& tryText, const QString& endText)
{
    FProgressBar1 = new QProgressBar(this);
    FProgressBar1->setRange(0, TReconnectCycle::kCountdownStart);
    FProgressBar1->setTextVisible(false);
    FButton1 = new QPushButton(tryText, this);
    FButton2 = new QPushButton(endText, this);
    FButton1->setAutoDefault(false);
    FButton2->setAutoDefault(false);
    QObject::connect(FButton1, &QPushButton::clicked, this, [this] { FCycle.Attempt(); });
    QObject::connect(FButton2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TLostLinkDialog::Button2Click()
{
    // Not quit(): that asks every window to close first, and this one refuses.
    QCoreApplication::exit(0);
}

void TLostLinkDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FCycle.Running())
        return; // shown again after a minimise: the cycle goes on
    if (FMainWindow && !FWatching) {
        FMainWindow->installEventFilter(this);
        FWatching = true;
    }
    FCycle.Start();
    raise();
    activateWindow();
}

void TLostLinkDialog::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || isMinimized())
        return;
    FCycle.Stop();
    if (FMainWindow && FWatching) {
        FMainWindow->removeEventFilter(this);
        FWatching = false;
    }
    // Closed after the link came back: the desk the minimise hid is back on
    // the screen, with its task bar entry.
    if (FMainHidden && FCycle.CanClose() && FMainWindow && !FMainWindow->isVisible()) {
        // Restored, not mapped as the icon it was when the minimise hid it.
        FMainWindow->setWindowState(FMainWindow->windowState() & ~Qt::WindowMinimized);
        FMainWindow->show();
        // The window manager minimised the windows that stand above it with
        // it (the Chairman's countdown); they come back with it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != this && window->isVisible() && window->isMinimized() &&
                forms::OwnerOf(window) == FMainWindow)
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    FMainHidden = false;
}

void TLostLinkDialog::closeEvent(QCloseEvent* event)
{
    if (FCycle.CanClose())
        event->accept();
    else
        event->ignore();
}

bool TLostLinkDialog::eventFilter(QObject* watched, QEvent* event)
{
    // After the event: the minimise itself may still show the window.
    if (watched == FMainWindow && event->type() == QEvent::WindowStateChange && FMainWindow->isMinimized())
        QTimer::singleShot(0, this, [this] { OnMinimise(); });
    return QWidget::eventFilter(watched, event);
}

void TLostLinkDialog::OnMinimise()
{
    if (!FMainWindow || !FWatching)
        return;
    FMainWindow->hide();
    FMainHidden = true;
    ShowRestored();
}

void TLostLinkDialog::ShowRestored()
{
    showNormal();
    raise();
    // A window manager minimises the dialog with the window it belongs to;
    // activating it brings it back.
    activateWindow();
}

void TLostLinkDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimised by the window manager together with the main window the
    // minimise handler has hidden: it stays on the screen.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && FMainHidden && FCycle.Running())
        QTimer::singleShot(0, this, [this] { ShowRestored(); });
}

TformZZZ::TformZZZ(TReconnectHost host, QWidget* mainWindow)
    : TLostLinkDialog(std::move(host), mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                       Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("formZZZ"));
    setFont(PixelFont(font(), 19));
    setFixedSize(620, 165);
    FLabel1 = new QLabel(QStringLiteral("Периодически будет предпринята попытка восстановления связи с сервером"),
                         this);
    FLabel1->setTextFormat(Qt::PlainText);
    FLabel1->setWordWrap(true);
    FLabel1->setAlignment(Qt::AlignCenter);
    FLabel1->setGeometry(16, 8, 588, 56);
    MakeControls(QStringLiteral("Попробовать сейчас"), QStringLiteral("Прервать и выйти"));
    ProgressBar1()->setGeometry(16, 72, 588, 24);
    Button1()->setGeometry(16, 112, 286, 40);
    Button2()->setGeometry(318, 112, 286, 40);
}

void TformZZZ::showEvent(QShowEvent* event)
{
    if (QWidget* main = MainWindow(); main && !Cycle().Running())
        move(main->geometry().center() - rect().center());
    TLostLinkDialog::showEvent(event);
}

TformZZZtiny::TformZZZtiny(TReconnectHost host, QWidget* mainWindow)
    : TLostLinkDialog(std::move(host), mainWindow, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("formZZZtiny"));
    setFont(PixelFont(font(), 11));
    setFixedSize(56, 28);
    move(kDesignedLeft, kDesignedTop);
    MakeControls(QStringLiteral(">"), QStringLiteral("x"));
    ProgressBar1()->setGeometry(2, 2, 52, 8);
    Button1()->setGeometry(2, 12, 26, 15);
    Button2()->setGeometry(28, 12, 26, 15);
}

} // namespace rudivi::controls
