// [Main] Bounds of the form kit, apart from the rest so that the settings
// file's header stays out of the other handlers.
#include "runtime/forms/form_kit.h"

#include "runtime/forms/screen_fit.h"
#include "runtime/myinifiles.h"
#include "runtime/runlog.h"

#include <QWidget>

#include <exception>

namespace rudivi::forms {

namespace {

const QString kMain = QStringLiteral("Main");
const QString kBounds = QStringLiteral("Bounds");

TRect ToRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

// The form's bounds as the settings keep them: the frame's corner, where the
// window manager draws the title bar, and the size of the client area (the
// size it asked for while the screen fit keeps it smaller).
QRect Bounds(const QWidget* form) { return QRect(FramePosition(form), SizeToRemember(form)); }

} // namespace

void ReadBounds(QWidget* form, TMyIniFile& file)
{
    try {
        const TRect r = file.ReadRect(kMain, kBounds, ToRect(Bounds(form)));
        form->resize(r.Right - r.Left, r.Bottom - r.Top);
        // The place is the frame's; a window not shown yet gets it when it is.
        if (form->isVisible())
            PlaceFrame(form, QPoint(r.Left, r.Top));
        else
            form->move(r.Left, r.Top);
    } catch (const std::exception& e) {
        WriteLog(QString::fromStdString(e.what()));
    }
}

void WriteBounds(const QWidget* form, TMyIniFile& file) { file.WriteRect(kMain, kBounds, ToRect(Bounds(form))); }

void LoadMainBounds(QWidget* form, TProgram program)
{
    if (!ProgramInfo(program).readsBounds)
        return;
    try {
        TMyIniFile file(SettingsFileName(program));
        ReadBounds(form, file);
    } catch (const std::exception& e) {
        WriteLog(QString::fromStdString(e.what()));
    }
}

void StoreMainBounds(const QWidget* form, TProgram program)
{
    if (!ProgramInfo(program).writesBounds)
        return;
    try {
        TMyIniFile file(SettingsFileName(program));
        WriteBounds(form, file);
        file.FlushIni();
    } catch (const std::exception& e) {
        WriteLog(QString::fromStdString(e.what()));
    }
}

} // namespace rudivi::forms
