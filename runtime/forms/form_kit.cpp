#include "runtime/forms/form_kit.h"

#include "runtime/questions.h"

#include <QWidget>
#include <QWindow>

namespace rudivi::forms {

void AskToClose(QWidget* form)
{
    if (ConfirmYesCancel(QStringLiteral("Завершить работу?")))
        form->close();
}

void DragWindow(QWidget* form)
{
    if (QWindow* window = form->window()->windowHandle())
        window->startSystemMove();
}

QString AboutText(TProgram program)
{
    return QStringLiteral("Rudivi - ") + QLatin1String(ProgramInfo(program).name) + QLatin1Char('\n')
           + QLatin1Char('V') + GetProgramVersion() + QLatin1Char('\n');
}

void ShowAbout(TProgram program) { ShowMessage(AboutText(program), TMsgKind::Information); }

QString ShowVersion(QWidget* form, TProgram program)
{
    switch (ProgramInfo(program).version) {
    case TVersionPlace::Caption:
        form->setWindowTitle(CaptionWithVersion(form->windowTitle()));
        return QString();
    case TVersionPlace::StatusPanel: return QLatin1Char('v') + GetProgramVersion();
    case TVersionPlace::AboutBox:
    case TVersionPlace::None: break;
    }
    return QString();
}

} // namespace rudivi::forms
