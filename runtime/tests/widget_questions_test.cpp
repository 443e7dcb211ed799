/*
 * Drives the widget implementation of the program's questions on a real QApplication. Each dialog
 * is answered from a posted callback once it becomes the active modal widget. The test then checks
 * both what the dialog showed and what the blocking call returned. A question asked from a non-GUI
 * thread must be answered without a dialog, and its text must appear in the run log. Printer
 * settings are also put on a QPrinter and read back.
 */
#include "runtime/forms/widget_questions.h"
#include "runtime/forms/printer_setup.h"

#include "runtime/runlog.h"
#include "runtime/tests/widget_app.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <thread>

namespace {

using rudivi::TMsgButton;
using WidgetQuestions = rudivi::testing::TWidgetTest;

// Acts on the dialog once it is open and modal.
void WhenOpen(std::function<void(QWidget*)> act)
{
    // The zero-delay timer runs inside the event loop that the modal dialog's exec starts, so
    // WhenOpen must be called before the blocking question.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            // Re-posting makes the action poll once per event loop pass until the dialog is up.
            WhenOpen(act); // not shown yet
            return;
        }
        // act must close the dialog (accept, reject or a click), or the call that opened it does
        // not return.
        act(dialog);
    });
}

// With no default given, the first button is shown as default. Esc (reject) answers Cancel when
// Cancel is offered, and answers No on Yes/No with No as default. The three-button case shows
// Retry as default while Ignore is pressed.
TEST_F(WidgetQuestions, TheBoxHasTheQuestionsButtonsAndTellsWhichWasPressed)
{
    rudivi::forms::TWidgetQuestions questions;
    struct Case {
        QList<TMsgButton> buttons;
        TMsgButton defaultButton;
        QMessageBox::StandardButton press; // NoButton: Esc
        TMsgButton answer;
        QMessageBox::StandardButton shownDefault;
    } cases[] = {
        {{TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::None, QMessageBox::Yes, TMsgButton::Yes, QMessageBox::Yes},
        {{TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::None, QMessageBox::NoButton, TMsgButton::Cancel,
         QMessageBox::Yes},
        {{TMsgButton::Yes, TMsgButton::No}, TMsgButton::No, QMessageBox::NoButton, TMsgButton::No, QMessageBox::No},
        {{TMsgButton::Abort, TMsgButton::Retry, TMsgButton::Ignore}, TMsgButton::Retry, QMessageBox::Ignore,
         TMsgButton::Ignore, QMessageBox::Retry},
    };
    for (const auto& c : cases) {
        rudivi::TMessageQuestion q;
        q.kind = rudivi::TMsgKind::Confirmation;
        q.caption = QStringLiteral("Вопрос");
        q.text = QStringLiteral("Завершить работу?");
        q.buttons = c.buttons;
        q.defaultButton = c.defaultButton;
        QString seenText;
        int seenButtons = 0;
        QMessageBox::StandardButton seenDefault = QMessageBox::NoButton;
        // The lambda captures by reference; this is safe because it runs inside Ask, before the
        // loop's locals go out of scope.
        WhenOpen([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            seenButtons = int(box->buttons().size());
            // standardButton maps the default push button back to its enum, and gives NoButton
            // when there is none.
            seenDefault = box->standardButton(box->defaultButton());
            if (c.press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(questions.Ask(q), c.answer);
        EXPECT_EQ(seenText, q.text);
        EXPECT_EQ(seenButtons, c.buttons.size());
        EXPECT_EQ(seenDefault, c.shownDefault);
    }
}

TEST_F(WidgetQuestions, InputBoxMasksPasswordsAndTellsCancelApart)
{
    rudivi::forms::TWidgetQuestions questions;
    // The same input is accepted once plain and once masked, and Input returns the text set in the
    // dialog in both runs.
    for (bool masked : {false, true}) {
        QLineEdit::EchoMode seenMode = QLineEdit::Normal;
        WhenOpen([&](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            ASSERT_NE(input, nullptr);
            seenMode = input->textEchoMode();
            input->setTextValue(QStringLiteral("введено"));
            input->accept();
        });
        EXPECT_EQ(questions.Input({QString(), QStringLiteral("Пароль"), QString(), masked}), QStringLiteral("введено"));
        EXPECT_EQ(seenMode, masked ? QLineEdit::Password : QLineEdit::Normal);
    }
    // Rejecting gives nullopt, which is distinct from an empty answer, even when a preset text "x"
    // is given.
    WhenOpen([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(questions.Input({QString(), QStringLiteral("Имя"), QStringLiteral("x"), false}), std::nullopt);
}

// No dialog action is posted here, so the test depends on the question from the worker thread
// never opening a dialog. The join ensures that answer is written before it is read.
TEST_F(WidgetQuestions, AQuestionFromAnotherThreadIsAnsweredAndLoggedNotShown)
{
    QTemporaryDir dir;
    rudivi::OpenRunLog(dir.filePath(QStringLiteral("t.log")));
    rudivi::forms::TWidgetQuestions questions;
    TMsgButton answer = TMsgButton::None;
    std::thread([&] {
        answer = questions.Ask({rudivi::TMsgKind::Warning, QString(), QStringLiteral("Из потока таймера"),
                                {TMsgButton::Ok, TMsgButton::Cancel}, TMsgButton::Ok});
    }).join();
    rudivi::CloseRunLog();
    EXPECT_EQ(answer, TMsgButton::Ok);
    QFile log(dir.filePath(QStringLiteral("t.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(QStringLiteral("Из потока таймера").toUtf8()));
}

// The dialog must take its title from the caption and its output file from the settings, with the
// page range option off. Accepting returns the settings, and rejecting returns nullopt.
TEST_F(WidgetQuestions, ThePrinterDialogStartsFromTheSettingsAndTellsCancelApart)
{
    QTemporaryDir dir;
    rudivi::TPrinterSetupQuestion question;
    question.caption = QStringLiteral("Принтер");
    question.current.outputFileName = dir.filePath(QStringLiteral("list.pdf"));
    question.current.paperSize = QPageSize(QPageSize::Letter).size(QPageSize::Millimeter);
    question.current.landscape = true;
    question.current.copies = 3;

    rudivi::forms::TWidgetQuestions questions;
    QString seenTitle;
    QString seenFile;
    WhenOpen([&](QWidget* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        ASSERT_NE(print, nullptr);
        seenTitle = print->windowTitle();
        seenFile = print->printer()->outputFileName();
        EXPECT_FALSE(print->testOption(QAbstractPrintDialog::PrintPageRange));
        print->accept();
    });
    const std::optional<rudivi::TPrinterSettings> confirmed = questions.SetupPrinter(question);
    EXPECT_EQ(seenTitle, QStringLiteral("Принтер"));
    EXPECT_EQ(seenFile, question.current.outputFileName);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->outputFileName, question.current.outputFileName);
    EXPECT_TRUE(confirmed->landscape);
    // Letter is 215.9 by 279.4 mm; the 0.5 mm tolerance allows for rounding when the page size is
    // converted.
    EXPECT_NEAR(confirmed->paperSize.width(), 215.9, 0.5);
    EXPECT_NEAR(confirmed->paperSize.height(), 279.4, 0.5);

    WhenOpen([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    EXPECT_EQ(questions.SetupPrinter(question), std::nullopt);
}

// A non-empty output file name makes the printer write PDF. The A5 page id, orientation, copies
// and file must all survive a round trip through the printer.
TEST_F(WidgetQuestions, PrinterSettingsGoOnAPrinterAndComeBackUnchanged)
{
    rudivi::TPrinterSettings settings;
    settings.outputFileName = QStringLiteral("/tmp/рудиви-список.pdf");
    settings.paperSize = QPageSize(QPageSize::A5).size(QPageSize::Millimeter);
    settings.landscape = true;
    settings.copies = 2;
    QPrinter printer;
    rudivi::forms::ApplyPrinterSettings(printer, settings);
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(rudivi::forms::PrinterSettingsOf(printer), settings);

    // Without a file the pages go to a printer again.
    settings.outputFileName.clear();
    settings.copies = 0; // at least one copy
    rudivi::forms::ApplyPrinterSettings(printer, settings);
    // Clearing the file name in the settings clears it on the printer as well.
    EXPECT_TRUE(printer.outputFileName().isEmpty());
    EXPECT_EQ(printer.copyCount(), 1);
}

} // namespace
