// Only the program's own close path ends its main loop: a hidden main window
// and a dialog that closes (the last window on the screen) leave the program
// running; the main form's close ends it, and a close the form refuses does
// not.
#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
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

} // namespace
} // namespace rudivi
