#include "runtime/forms/widget_questions.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/printer_setup.h"
#include "runtime/forms/screen_fit.h"
#include "runtime/program.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWindow>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace rudivi::forms {

namespace {

struct TButtonPair {
    TMsgButton ours;
    QMessageBox::StandardButton qt;
};

constexpr TButtonPair kButtons[] = {
    {TMsgButton::Ok, QMessageBox::Ok},         {TMsgButton::Cancel, QMessageBox::Cancel},
    {TMsgButton::Abort, QMessageBox::Abort},   {TMsgButton::Retry, QMessageBox::Retry},
    {TMsgButton::Ignore, QMessageBox::Ignore}, {TMsgButton::Yes, QMessageBox::Yes},
    {TMsgButton::No, QMessageBox::No},         {TMsgButton::Close, QMessageBox::Close},
};

QMessageBox::StandardButton ToQt(TMsgButton button)
{
    for (const auto& pair : kButtons)
        if (pair.ours == button)
            return pair.qt;
    return QMessageBox::NoButton;
}

TMsgButton FromQt(int button)
{
    for (const auto& pair : kButtons)
        if (pair.qt == button)
            return pair.ours;
    return TMsgButton::Cancel;
}

QMessageBox::Icon IconOf(TMsgKind kind)
{
    switch (kind) {
    case TMsgKind::Information: return QMessageBox::Information;
    case TMsgKind::Warning: return QMessageBox::Warning;
    case TMsgKind::Error: return QMessageBox::Critical;
    case TMsgKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOr(const QString& caption)
{
    return caption.isEmpty() ? ProgramTitle() : caption;
}

// The button that Esc and the window's close button stand for.
TMsgButton EscapeAnswer(const QList<TMsgButton>& buttons)
{
    for (TMsgButton b : {TMsgButton::Cancel, TMsgButton::No, TMsgButton::Close, TMsgButton::Abort})
        if (buttons.contains(b))
            return b;
    return buttons.size() == 1 ? buttons.first() : TMsgButton::Cancel;
}

// Dialogs live on the main thread only. A question from another thread is
// answered there and then as nobody is at the screen would, and logged, so it
// never waits on a main thread that may be waiting on it.
bool OffMainThread()
{
    return QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread();
}

TUnattendedQuestions& OffThreadAnswers()
{
    static TUnattendedQuestions answers;
    return answers;
}

// A question opens centred on the window it belongs to, inside that window's
// screen (a window manager puts a dialog owned by a borderless window in the
// screen's corner); without an owner the window manager places it.
// CentredCorner: the frame's corner for the dialog's size and frame (guessed
// until the window manager has put its frame around it).
QPoint CentredCorner(const QWidget* dialog, const QWidget* owner)
{
    const QSize outer = dialog->size().grownBy(WindowFrame(dialog));
    QPoint corner = owner->frameGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2);
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())));
        corner.setY(std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    }
    return corner;
}

// Centres the dialog before it shows, by its layout's size and a guessed
// frame, and again when its frame is known, when its size changes (a message
// box takes its size only as it shows, and under load the window system may
// tell it late) and when its owner moves (the owner's place may be told
// later than the dialog's). Events alone can miss the moment the window
// manager has framed it, so while it settles the dialog is also looked at
// every tenth of a second.
class TCentreWhenShown : public QObject {
public:
    TCentreWhenShown(QWidget* dialog, const QWidget* owner) : QObject(dialog), FDialog(dialog), FOwner(owner)
    {
        // The owner's place as the window manager tells it may come later.
        const_cast<QWidget*>(owner)->installEventFilter(this);
        FSettle.setInterval(100);
        connect(&FSettle, &QTimer::timeout, this, [this] {
            if (FSince.elapsed() > kSettleMs)
                FSettle.stop();
            else if (FDialog->size() != FCentredSize || (FOwner && FOwner->frameGeometry() != FOwnerFrame))
                FDone = false;
            Centre();
        });
    }
    ~TCentreWhenShown() override
    {
        if (FOwner)
            const_cast<QWidget*>(FOwner.data())->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != FDialog) {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
                FDone = false;
                Later();
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            FShown = true;
            FDone = false;
            FSince.start();
            FSettle.start();
            Later();
            break;
        case QEvent::Resize:
            // The dialog's own size change (a layout settling after it
            // shows) centres it again; the user's resizing later does not.
            if (!event->spontaneous() || FSettle.isActive())
                FDone = false;
            Later();
            break;
        case QEvent::Move:
        case QEvent::Expose:
            Later();
            break;
        case QEvent::Hide:
            FShown = false;
            FSettle.stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // How long after it shows the dialog is watched while it settles.
    static constexpr qint64 kSettleMs = 5000;

    // After the event that told of the frame has been handled.
    void Later()
    {
        if (FShown && !FDone)
            QTimer::singleShot(0, this, [this] { Centre(); });
    }
    void Centre()
    {
        QWindow* handle = FDialog->windowHandle();
        if (!FShown || FDone || !FOwner || !FDialog->isVisible() || !handle)
            return;
        const bool frameKnown = !handle->frameMargins().isNull();
        if (!frameKnown && !WindowFrame(FDialog).isNull())
            return; // a window manager will frame it: wait for its frame
        FDone = true;
        FCentredSize = FDialog->size();
        FOwnerFrame = FOwner->frameGeometry();
        handle->setFramePosition(CentredCorner(FDialog, FOwner));
    }

    QWidget* FDialog;
    QPointer<const QWidget> FOwner;
    QTimer FSettle;
    QElapsedTimer FSince;
    QSize FCentredSize;
    QRect FOwnerFrame;
    bool FShown = false;
    bool FDone = false;
};

void CentreOnOwner(QWidget* dialog, const QWidget* owner)
{
    if (!owner || !owner->isVisible())
        return;
    dialog->adjustSize();
    PlaceFrame(dialog, CentredCorner(dialog, owner));
    dialog->installEventFilter(new TCentreWhenShown(dialog, owner));
}

// The file dialog's list as the Russian locale writes it: Qt's file model
// formats the sizes and dates by the system's locale (the machine's, often
// English: "18 Dec 2026"), not by the default locale the skeleton sets.
class TFileListTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn:
            if (files->isDir(source))
                break;
            return QLocale().formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
        case kDateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

} // namespace

TMsgButton TWidgetQuestions::Ask(const TMessageQuestion& question)
{
    if (OffMainThread())
        return OffThreadAnswers().Ask(question);
    // The program is ending on a request from outside: nobody is asked, the
    // box counts as closed.
    if (CloseRequested())
        return EscapeAnswer(question.buttons);
    QMessageBox box(IconOf(question.kind), CaptionOr(question.caption), question.text, QMessageBox::NoButton,
                    FrontWindow());
    for (TMsgButton b : question.buttons)
        box.addButton(ToQt(b));
    if (question.buttons.isEmpty())
        box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ToQt(question.DefaultAnswer()));
    const TMsgButton escape = EscapeAnswer(question.buttons);
    if (auto* b = box.button(ToQt(escape)))
        box.setEscapeButton(b);
    CentreOnOwner(&box, box.parentWidget());
    box.exec();
    auto* clicked = box.clickedButton();
    return clicked ? FromQt(box.standardButton(clicked)) : escape;
}

std::optional<QString> TWidgetQuestions::Input(const TInputQuestion& question)
{
    if (OffMainThread())
        return OffThreadAnswers().Input(question);
    if (CloseRequested())
        return std::nullopt;
    QInputDialog dialog(FrontWindow());
    dialog.setWindowTitle(CaptionOr(question.caption));
    dialog.setLabelText(question.prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(question.masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(question.value);
    CentreOnOwner(&dialog, dialog.parentWidget());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString TWidgetQuestions::ChooseFile(const TFileQuestion& question)
{
    if (OffMainThread())
        return OffThreadAnswers().ChooseFile(question);
    if (CloseRequested())
        return QString();
    // Qt's own dialog, its file list written through TFileListTexts.
    QFileDialog dialog(FrontWindow(), question.caption, question.folder, question.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TFileListTexts(&dialog));
    if (question.mode == TFileQuestion::TMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (!question.fileName.isEmpty())
        dialog.selectFile(QDir(question.folder).filePath(question.fileName));
    CentreOnOwner(&dialog, dialog.parentWidget());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

std::optional<TPrinterSettings> TWidgetQuestions::SetupPrinter(const TPrinterSetupQuestion& question)
{
    if (OffMainThread())
        return OffThreadAnswers().SetupPrinter(question);
    if (CloseRequested())
        return std::nullopt;
    QPrinter printer;
    ApplyPrinterSettings(printer, question.current);
    QPrintDialog dialog(&printer, FrontWindow());
    dialog.setWindowTitle(CaptionOr(question.caption));
    // Every page is printed: no range or selection to choose.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    // The dialog picks its printer before its file entry ("Печать в файл
    // (PDF)", the last one) is there; where CUPS has queues it would open on
    // one of them, so a PDF file chosen before is picked once it shows.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    if (!question.current.outputFileName.isEmpty())
        if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers")); printers && printers->count() > 0)
            printers->setCurrentIndex(printers->count() - 1);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return PrinterSettingsOf(printer);
}

void InstallQuestions(const QStringList& arguments)
{
    ReadCommandLine(arguments);
    if (!Unattended())
        SetQuestions(std::make_unique<TWidgetQuestions>());
}

} // namespace rudivi::forms
