#include "runtime/forms/application.h"

#include "runtime/numbers.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QToolTip>

namespace rudivi::forms {

namespace {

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
    app.setApplicationDisplayName(tray ? QStringLiteral("Rudivi - ") + name : name);
    if (!SetsHints(program))
        return;
    app.setStyle(new THintTimingStyle(QApplication::style()->name()));
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, ColorFromBGR(kHintColor));
    QToolTip::setPalette(hints);
}

} // namespace rudivi::forms
