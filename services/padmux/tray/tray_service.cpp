/*
 * Runs the hidden main form of a tray service. The constructor sets the caption, takes the caption
 * lock, builds the pop-up menu with Status1 as its first and default entry, and wires the About
 * and Stop actions. Calls to AddMenuItem must come before ShowTray, which adds the fixed tail of
 * the menu and, where a tray exists, creates the icon. A double click on the icon opens About, and
 * a context click reaches TrayIcon1MouseUp. CloseService is reached from Stop, from the
 * OnCloseRequest callback and from the destructor, and FClosed makes its work happen once.
 */
#include "services/padmux/tray/tray_service.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

#include "runtime/forms/application.h"
#include "runtime/forms/form_kit.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/os/caption_lock.h"

namespace rudivi::services {

namespace {

// The application's icon: drawn here, so the tray has one without a file.
QIcon ServiceIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x20, 0x60, 0xB0));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 2, 28, 28, 6, 6);
    painter.setBrush(Qt::white);
    // The circle spans 10 to 22, so its centre is at 16, the middle of the 32-pixel pixmap.
    painter.drawEllipse(10, 10, 12, 12);
    return QIcon(pixmap);
}

} // namespace

TTrayServiceForm::TTrayServiceForm(TProgram program, const QString& caption)
    : FProgram(program)
{
    setWindowTitle(caption);
    // A null lock means the caption is held elsewhere; the form still carries on and only reports
    // it on stderr.
    FCaptionLock = os::HoldCaption(caption);
    if (!FCaptionLock)
        std::fprintf(stderr, "%s: the caption lock is held elsewhere\n", qPrintable(caption));

    PopupMenu = new QMenu(this);
    // Status1 starts empty until ShowTray sets its text; as the first action it stays ahead of
    // anything AddMenuItem appends.
    Status1 = PopupMenu->addAction(QString());
    PopupMenu->setDefaultAction(Status1);
    miabout = new QAction(QStringLiteral("О программе"), this);
    miclose = new QAction(QStringLiteral("Остановить"), this);
    connect(miabout, &QAction::triggered, this, [this] { forms::ShowAbout(FProgram); });
    connect(miclose, &QAction::triggered, this, &TTrayServiceForm::CloseService);
    // An outside close request goes through the same once-only CloseService as the Stop item.
    forms::OnCloseRequest([this] { CloseService(); });
}

TTrayServiceForm::~TTrayServiceForm()
{
    // If the service was already closed, FClosed makes this call return at once.
    CloseService();
}

void TTrayServiceForm::AddMenuItem(QAction* item)
{
    if (item)
        PopupMenu->addAction(item);
    else
        PopupMenu->addSeparator();
}

void TTrayServiceForm::ShowTray(const QString& statusText)
{
    Status1->setText(statusText);
    // The tail is always separator, About, separator, Stop, after whatever AddMenuItem added.
    PopupMenu->addSeparator();
    PopupMenu->addAction(miabout);
    PopupMenu->addSeparator();
    PopupMenu->addAction(miclose);
    // Without a tray the menu is still built and TrayIcon1 stays null, which CloseService checks
    // before hiding it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // headless: the service runs without an icon
    // The menu is not handed to the icon: the right click opens it here,
    // after the form has been brought forward.
    TrayIcon1 = new QSystemTrayIcon(ServiceIcon(), this);
    TrayIcon1->setToolTip(forms::ProgramTitle());
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, &TTrayServiceForm::TrayIcon1Activated);
    TrayIcon1->show();
    TrayIcon1->showMessage(forms::ProgramTitle(), statusText, QSystemTrayIcon::Information, 3000);
}

void TTrayServiceForm::TrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    // Any other activation reason, such as a single click, is ignored.
    if (reason == QSystemTrayIcon::DoubleClick)
        forms::ShowAbout(FProgram);
    else if (reason == QSystemTrayIcon::Context)
        TrayIcon1MouseUp(Qt::RightButton);
}

void TTrayServiceForm::TrayIcon1MouseUp(Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return;
    QApplication::setActiveWindow(this);
    PopupMenu->popup(QCursor::pos());
}

void TTrayServiceForm::CloseService()
{
    if (FClosed)
        return;
    // The flag is set before the shutdown callback runs, so a close request raised during shutdown
    // returns here at once.
    FClosed = true;
    // FShutdown is empty when SetShutdown was never called.
    if (FShutdown)
        FShutdown();
    if (TrayIcon1)
        TrayIcon1->hide();
    // Dropping the lock frees the caption, so a later copy of the service can take it.
    FCaptionLock.reset();
    QCoreApplication::quit();
}

} // namespace rudivi::services
