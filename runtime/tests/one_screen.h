#pragma once
// One offscreen screen of a chosen size (the offscreen platform's
// configuration file, written for this process), and the check that a window
// fits it: its frame inside the screen's room, every control inside the
// window or reachable in the scroll area that holds it.
#include "testing/test_instance.h"
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QScreen>
#include <QScrollArea>
#include <QSize>
#include <QStatusBar>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace rudivi::testing {

// Points the next application of this process at offscreen screens of
// these sizes at 96 dpi, side by side from the left in this order.
inline void UseOffscreenScreens(const QList<QSize>& sizes)
{
    QString name = QStringLiteral("rudivi-screen");
    QString screens;
    int x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes[i];
        name += QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        screens += QStringLiteral("%1{ \"name\": \"monitor%2\", \"x\": %3, \"y\": 0, \"width\": %4, "
                                  "\"height\": %5, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 }")
                       .arg(i > 0 ? QStringLiteral(", ") : QString())
                       .arg(i + 1)
                       .arg(x)
                       .arg(size.width())
                       .arg(size.height());
        x += size.width();
    }
    const QString file = QDir::temp().filePath(name + QStringLiteral("-%1.json").arg(TestInstanceId()));
    QFile json(file);
    if (json.open(QIODevice::WriteOnly | QIODevice::Truncate))
        json.write((QStringLiteral("{ \"screens\": [ ") + screens + QStringLiteral(" ] }\n")).toUtf8());
    setenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + file).toLocal8Bit().constData(), 1);
}

// Points the next application of this process at one offscreen screen of
// `size` at 96 dpi.
inline void UseOneOffscreenScreen(QSize size) { UseOffscreenScreens({size}); }

// A widget application on one offscreen screen of `size` while this lives;
// the platform the suite set is restored after it.
class TOneScreenApp {
public:
    explicit TOneScreenApp(QSize size) : TOneScreenApp(QList<QSize>{size}) {}
    // Several screens side by side (UseOffscreenScreens).
    explicit TOneScreenApp(const QList<QSize>& screens)
    {
        const char* before = std::getenv("QT_QPA_PLATFORM");
        FPlatform = before ? before : "";
        UseOffscreenScreens(screens);
        FApp = std::make_unique<QApplication>(FArgc, FArgv);
    }
    ~TOneScreenApp()
    {
        FApp.reset();
        setenv("QT_QPA_PLATFORM", FPlatform.constData(), 1);
    }
    QApplication& App() { return *FApp; }

private:
    QByteArray FPlatform;
    int FArgc = 1;
    char FName[16] = "rudivi_tests";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

namespace detail {

inline bool IsControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QStatusBar*>(w) || qobject_cast<const QTabBar*>(w)
           || qobject_cast<const QAbstractItemView*>(w);
}

// The scroll area whose content holds w, if any.
inline const QScrollArea* HoldingScrollArea(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto* area = qobject_cast<const QScrollArea*>(p); area && area->widget()
            && (area->widget() == w || area->widget()->isAncestorOf(w)))
            return area;
    return nullptr;
}

inline void ExpectControlsReachable(const QWidget* window, const QRect& room)
{
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !IsControl(w) || w->window() != window)
            continue;
        const std::string name = (QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ')
                                  + w->objectName() + QLatin1Char(' ')
                                  + (qobject_cast<const QAbstractButton*>(w)
                                         ? static_cast<const QAbstractButton*>(w)->text()
                                         : QString()))
                                     .toStdString();
        if (const QScrollArea* area = HoldingScrollArea(w)) {
            const QWidget* content = area->widget();
            const QRect inContent(w->mapTo(content, QPoint(0, 0)), w->size());
            EXPECT_TRUE(content->rect().contains(inContent)) << name << " lies outside its scroll area's content";
            continue;
        }
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(global)) << name << " lies outside its window";
        EXPECT_TRUE(room.contains(global)) << name << " lies outside the screen";
        if (qobject_cast<const QAbstractButton*>(w) && w->minimumSizeHint().isValid()) {
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " is squeezed";
        }
    }
}

} // namespace detail

// Every shown control placed directly on a window that scales its design to
// its monitor lies inside the window.
inline void ExpectControlsInsideWindow(const QWidget* window)
{
    const QRect inside = window->rect();
    for (QObject* child : window->children()) {
        const auto* control = qobject_cast<const QWidget*>(child);
        if (!control || control->isWindow() || control->isHidden())
            continue;
        EXPECT_TRUE(inside.contains(control->geometry()))
            << control->objectName().toStdString() << " " << control->x() << "," << control->y() << " "
            << control->width() << "x" << control->height() << " outside a window of " << window->width() << "x"
            << window->height();
    }
}

// The window's frame inside its screen's available room, and every visible
// control (on every page of its tab widgets) inside the window or inside
// the scroll area that holds it.
inline void ExpectFitsItsScreen(QWidget* window)
{
    ASSERT_TRUE(window->isVisible());
    const QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on a screen of "
        << room.width() << "x" << room.height();
    detail::ExpectControlsReachable(window, room);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            detail::ExpectControlsReachable(window, room);
        }
        tabs->setCurrentIndex(was);
    }
}

} // namespace rudivi::testing
