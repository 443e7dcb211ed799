// The main window's search by surname or microphone number. The window sees
// every key first (its key preview) while the search field has no focus: a
// typed character moves the focus there. In the field every further
// character looks the text up among the present deputies, Enter locates a
// seat, Esc is swallowed; leaving the field empties it and turns the key
// preview back on.
#include "mixer/app/form_main.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

namespace rudivi::mixer {

namespace {

// The character a key press types, as its code; 0 for keys that type none
// (arrows, function keys, DEL) and for shortcuts with Alt, Ctrl or Meta.
char16_t TypedCode(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || text.front().unicode() == 0x7F ||
        (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)))
        return 0;
    return text.front().unicode();
}

} // namespace

bool TformMain::IsFocusTarget(QObject* watched) const
{
    if (!watched->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    if (widget->window() != this)
        return false;
    // A key goes to the focus widget (the window itself when none has it);
    // the same event passed on to a parent is not a key of its own.
    const QWidget* focus = QApplication::focusWidget();
    return focus ? widget == focus : widget == this;
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == MyFilter && type == QEvent::FocusIn) {
        KeyPreview = false;
    } else if (watched == MyFilter && type == QEvent::FocusOut) {
        // Another window taking the focus for a while is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            MyFilter->clear();
            KeyPreview = true;
        }
    } else if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && IsFocusTarget(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress) {
            if (KeyPreview)
                return FormKeyPress(key);
            if (watched == MyFilter)
                return MyFilterKeyPress(key);
        } else if (KeyPreview && key->key() == Qt::Key_Escape) {
            // The plan is drawn anew: a located seat loses its red outline.
            PaintBox1->Located = -1;
            PaintBox1->update();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TformMain::FormKeyPress(QKeyEvent* event)
{
    const char16_t code = TypedCode(event);
    if (code <= 31 || MyFilter->hasFocus())
        return false;
    MyFilter->setFocus(Qt::OtherFocusReason);
    if (code > 32) {
        MyFilter->setText(QString(QChar(code)));
        MyFilter->setCursorPosition(1);
    }
    // The key typed into the field; the control that had the focus does
    // not see it.
    return true;
}

bool TformMain::MyFilterKeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        MyFilterEnter();
        return true;
    }
    if (event->key() == Qt::Key_Escape)
        return true;
    const char16_t code = TypedCode(event);
    if (code > 31) {
        // The text as it will read with the character typed in.
        QString text = MyFilter->text();
        int at = MyFilter->cursorPosition();
        if (MyFilter->hasSelectedText()) {
            at = MyFilter->selectionStart();
            text.remove(at, MyFilter->selectedText().size());
        }
        text.insert(at, QChar(code));
        MyFilterChar(text);
    }
    return false;
}

void TformMain::MyFilterChar(const QString& text)
{
    const int i = IndexOfPrefix(FProgram->Model().listPresent, text);
    if (i < 0)
        return;
    PageControl2->setCurrentIndex(1);
    listPresent->setCurrentRow(i);
    listPresent->scrollToItem(listPresent->item(i), QAbstractItemView::PositionAtTop);
    ShowPhoto(FProgram->Model().listPresent.ObjectAt(i));
}

void TformMain::MyFilterEnter()
{
    const QString text = MyFilter->text();
    TMixerModel& m = FProgram->Model();
    int found = -1;
    if (!text.isEmpty() && text.front().isDigit()) {
        bool number = false;
        const int mic = text.toInt(&number);
        for (int i = 0; number && i < m.SeatCount() && found < 0; ++i)
            if (m.Plan().Seats[i].Mic == mic)
                found = i;
    } else if (!text.isEmpty()) {
        const QString prefix = text.toUpper();
        for (int i = 0; i < m.SeatCount() && found < 0; ++i)
            if (m.SeatName(i).toUpper().startsWith(prefix))
                found = i;
    }
    if (found >= 0)
        LocateSeat(found);
    else
        MyFilter->setText(text.left(text.size() - 1));
}

} // namespace rudivi::mixer
