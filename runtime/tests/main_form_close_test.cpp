// Only the program's own close path ends its main loop: a hidden main window
// and a dialog that closes (the last window on the screen) leave the program
// running; the main form's close ends it, and a close the form refuses does
// not; a close that asks first, in a dialog of its own, ends it after the
// answer that closes and keeps it after the answer that keeps it.
#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>

namespace rudivi {
namespace {

class TRefusingForm : public QWidget {
public:
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override { refuse ? event->ignore() : event->accept(); }
};

// Asks before it closes, in a dialog whose event loop runs inside the close,
// as the programs' questions are asked; the dialog is answered a moment
// after it shows.
class TAskingForm : public QWidget {
public:
    bool answerClose = true;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        QDialog question(this);
        QTimer::singleShot(100, &question, [&] { answerClose ? question.accept() : question.reject(); });
        if (question.exec() == QDialog::Accepted)
            event->accept();
        else
            event->ignore();
    }
};

class MainFormClose : public testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        forms::InitApplication(*qApp, TProgram::Operator);
    }
};

TEST_F(MainFormClose, TheLastDialogClosingWhileTheMainWindowIsHiddenDoesNotEndTheProgram)
{
    TRefusingForm form;
    form.show();
    QWidget dialog;
    bool ranOn = false;
    QTimer::singleShot(0, [&] {
        dialog.show();
        form.hide(); // the lost-connection dialog's minimise
        dialog.close();
    });
    QTimer::singleShot(300, [&] {
        ranOn = true;
        form.show();
        form.close();
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(forms::RunApplication(&form), 0);
    EXPECT_TRUE(ranOn) << "the loop ended when the dialog closed";
}

TEST_F(MainFormClose, ARefusedCloseOfTheMainFormKeepsTheProgram)
{
    TRefusingForm form;
    form.refuse = true;
    form.show();
    bool ranOn = false;
    QTimer::singleShot(0, [&] { form.close(); });
    QTimer::singleShot(300, [&] {
        ranOn = form.isVisible();
        form.refuse = false;
        form.close();
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(forms::RunApplication(&form), 0);
    EXPECT_TRUE(ranOn);
}

TEST_F(MainFormClose, TheAnswerThatClosesEndsTheProgramAndTheOtherKeepsIt)
{
    for (const bool answerClose : {true, false}) {
        SCOPED_TRACE(answerClose ? "closes" : "keeps");
        TAskingForm form;
        form.answerClose = answerClose;
        form.show();
        bool keptAfterTheAnswer = false;
        QTimer::singleShot(0, &form, [&] { form.close(); });
        QTimer::singleShot(1000, &form, [&] {
            keptAfterTheAnswer = form.isVisible();
            form.answerClose = true;
            form.close();
        });
        QTimer::singleShot(20000, &form, [] { QCoreApplication::exit(7); });
        EXPECT_EQ(forms::RunApplication(&form), 0) << "the loop ran on after the main form closed";
        EXPECT_EQ(form.asked, answerClose ? 1 : 2);
        EXPECT_EQ(keptAfterTheAnswer, !answerClose);
    }
}

} // namespace
} // namespace rudivi
