// The hidden tray form both services share, in-process on the offscreen
// platform (no tray there: the form must work without one).
#include "services/padmux/tray/tray_service.h"

#include "runtime/os/caption_lock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <cstdlib>

using namespace rudivi;

TEST(TrayServiceForm, MenuOrderCaptionLockAndOneOrderlyClose)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "tray_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    int shutdowns = 0;
    {
        services::TTrayServiceForm form(TProgram::Padmux, QStringLiteral("Padmux"));
        form.SetShutdown([&] { ++shutdowns; });
        form.AddMenuItem(new QAction(QStringLiteral("Broadcast: "), &form));
        form.ShowTray(QStringLiteral("Открыто портов: 144"));
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Padmux"));
        EXPECT_TRUE(os::FindProgramByCaption(QStringLiteral("Padmux")).IsValid());

        QStringList items;
        for (QAction* a : form.PopupMenu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(items, (QStringList {"Открыто портов: 144", "Broadcast: ", "-", "О программе", "-", "Остановить"}));
        EXPECT_EQ(form.PopupMenu->defaultAction(), form.Status1);

        form.miclose->trigger();
        EXPECT_EQ(shutdowns, 1);
        EXPECT_FALSE(os::FindProgramByCaption(QStringLiteral("Padmux")).IsValid());
    }
    EXPECT_EQ(shutdowns, 1); // the form's end does not close twice
}

// The right button released on the tray icon: the hidden form is brought
// forward (the application's active window, never shown), then the menu
// opens at the mouse; the other buttons open nothing.
TEST(TrayServiceForm, ARightClickBringsTheFormForwardThenOpensTheMenuAtTheMouse)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "tray_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    services::TTrayServiceForm form(TProgram::Relayon, QStringLiteral("Relayon"));
    form.ShowTray(QStringLiteral("Relayon"));
    QWidget* activeAtOpening = nullptr;
    QObject::connect(form.PopupMenu, &QMenu::aboutToShow, [&] { activeAtOpening = QApplication::activeWindow(); });
    const QPoint mouse(300, 200);
    QCursor::setPos(mouse);

    form.TrayIcon1MouseUp(Qt::LeftButton);
    EXPECT_FALSE(form.PopupMenu->isVisible());
    form.TrayIcon1MouseUp(Qt::RightButton);
    EXPECT_TRUE(form.PopupMenu->isVisible());
    EXPECT_EQ(activeAtOpening, &form);
    EXPECT_EQ(form.PopupMenu->pos(), mouse);
    EXPECT_FALSE(form.isVisible());
    form.PopupMenu->close();
    form.miclose->trigger();
}
