#include "runtime/forms/application.h"

#include "runtime/forms/application_filter.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/numbers.h"
#include "runtime/qt_language.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPalette>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

#include <cstdio>

namespace rudivi::forms {

namespace {

int g_hidePause = 0;

QString& Title()
{
    static QString title;
    return title;
}

// The hint pauses of the style the application already has.
class THintTimingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return kHintPause;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return kHintShortPause;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Shows the hint of any widget that has one, and of an item of an item view
// that has one, for the application's hide pause; everything else is left to
// its own handling.
class THintHideFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || g_hidePause <= 0 || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = HintOf(widget, help->pos());
        if (text.isEmpty())
            return false;
        ShowHint(help->globalPos(), text, widget);
        return true;
    }

private:
    static QString HintOf(QWidget* widget, const QPoint& at)
    {
        auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        if (view && view->viewport() == widget)
            return view->indexAt(at).data(Qt::ToolTipRole).toString();
        return widget->toolTip();
    }
};

bool SetsHints(TProgram program)
{
    return program == TProgram::Operator || program == TProgram::Agenda || program == TProgram::Call;
}

} // namespace

void InitApplication(QApplication& app, TProgram program)
{
    const QString name = QLatin1String(ProgramInfo(program).name);
    app.setApplicationName(name);
    const bool tray = program == TProgram::Padmux || program == TProgram::Relayon;
    Title() = tray ? QStringLiteral("Rudivi - ") + name : name;
    QString problem;
    if (!InstallRussianLanguage(app, &problem))
        std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    InstallScreenFit(app);
    InstallOrderlyClose(app);
    // Only the program's own close path ends it (RunApplication): a desk
    // whose main window the lost-connection dialog hid goes on when the
    // dialog closes.
    QApplication::setQuitOnLastWindowClosed(false);
    g_hidePause = 0;
    if (!SetsHints(program))
        return;
    app.setStyle(new THintTimingStyle(QApplication::style()->name()));
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, ColorFromBGR(kHintColor));
    QToolTip::setPalette(hints);
    g_hidePause = kHintHidePause;
    InstallApplicationFilter<THintHideFilter>(app);
}

QString ProgramTitle()
{
    return Title().isEmpty() ? QCoreApplication::applicationName() : Title();
}

int HintHidePause() { return g_hidePause; }

void ShowHint(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    const int own = widget ? widget->toolTipDuration() : -1;
    QToolTip::showText(globalPos, text, widget, QRect(), own > 0 ? own : g_hidePause > 0 ? g_hidePause : -1);
}

} // namespace rudivi::forms
