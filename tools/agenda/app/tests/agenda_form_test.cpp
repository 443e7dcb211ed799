// Agenda's main window and its FTP file list offscreen: the side panel's
// widths, the preview of the item in the editor, the language keys of the
// text boxes, and the names the file list takes.
#include "tools/agenda/app/agenda_forms.h"

#include "controls/forms/unit_dbl.h"
#include "runtime/forms/form_kit.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace rudivi::agenda {
namespace {

class AgendaForm : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        ASSERT_TRUE(FDir.isValid());
        auto scripted = std::make_unique<TScriptedQuestions>();
        FPrevious = SetQuestions(std::move(scripted));
        auto program = std::make_unique<TAgendaProgram>(FDir.path(), QString::fromLatin1(kDefaultDataPath),
                                                        QDate(2026, 12, 16));
        program->SetupArchive();
        FForm = std::make_unique<TformMain>(std::move(program));
        FForm->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        FForm.reset();
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }
    int Scaled(int pixels) const { return forms::ScalePPI(FForm.get(), pixels); }
    void Release(QWidget* to, int key)
    {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &release);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TQuestions> FPrevious;
    std::unique_ptr<TformMain> FForm;
};

TEST_F(AgendaForm, TheWindowOpensOnTheMainItemsWithTheSidePanelUnfolded)
{
    EXPECT_EQ(FForm->PageControl1->currentIndex(), 0);
    EXPECT_EQ(FForm->ActiveList(), FForm->List(0));
    EXPECT_EQ(FForm->SidePanelWidth(), 600);
    EXPECT_EQ(FForm->Panel5->width(), Scaled(600));
    EXPECT_FALSE(FForm->ListPattern->isVisible());
    EXPECT_FALSE(FForm->PanelPatternS->isVisible());
    // The text boxes end 4 pixels before the side panel.
    const int boxRight = FForm->memoRus->mapTo(FForm.get(), QPoint(FForm->memoRus->width(), 0)).x();
    const int panelLeft = FForm->Panel5->mapTo(FForm.get(), QPoint(0, 0)).x();
    EXPECT_EQ(panelLeft - boxRight, Scaled(4));
}

TEST_F(AgendaForm, F6AndTheFoldButtonFoldAndUnfoldTheSpeakersPanel)
{
    Release(FForm->List(0), Qt::Key_F6);
    EXPECT_EQ(FForm->SidePanelWidth(), 30);
    EXPECT_EQ(FForm->Panel5->width(), Scaled(30));
    EXPECT_FALSE(FForm->listSpeaker->isVisible());

    FForm->activateWindow();
    Release(FForm->List(0), Qt::Key_F6);
    QApplication::processEvents();
    EXPECT_EQ(FForm->SidePanelWidth(), 600);
    EXPECT_TRUE(FForm->listSpeaker->isVisible());
    EXPECT_TRUE(FForm->listSpeaker->hasFocus());

    auto* fold = FForm->Panel5->findChild<QPushButton*>();
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->text(), QStringLiteral("«"));
    fold->click();
    EXPECT_EQ(FForm->SidePanelWidth(), 30);
    // Showing the templates and hiding them again lays the editor out anew.
    FForm->HideControls();
    EXPECT_EQ(FForm->SidePanelWidth(), 600);
}

// The preview runs modally: what it shows is read while it is open.
struct TPreviewSeen {
    bool shown = false;
    int tag = -1;
    int fontSize = 0;
    QString label;
};

TPreviewSeen PressF11AndLook(TformMain& form, QWidget* from)
{
    TPreviewSeen seen;
    QTimer::singleShot(0, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = dynamic_cast<controls::TAgendaDbl*>(w);
            if (!preview || !preview->isVisible())
                continue;
            seen = {true, preview->Tag(), preview->FontSize(), preview->Label1()->text()};
            QTest::keyClick(preview, Qt::Key_Escape);
        }
    });
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(from, &release);
    (void)form;
    return seen;
}

TEST_F(AgendaForm, F11PreviewsTheItemInTheLanguageOfTheFocusedBoxAtTwiceTheFontSize)
{
    FForm->memoRus->setPlainText(QStringLiteral("1. О бюджете области"));
    FForm->memoVel->setPlainText(QStringLiteral("1. Budget"));
    FForm->SpinEdit1->setValue(25);

    FForm->activateWindow();
    FForm->memoVel->setFocus();
    QApplication::processEvents();
    const TPreviewSeen velmor = PressF11AndLook(*FForm, FForm->memoVel);
    ASSERT_TRUE(velmor.shown);
    EXPECT_EQ(velmor.tag, 1);
    EXPECT_EQ(velmor.fontSize, 50);
    EXPECT_EQ(velmor.label, QStringLiteral("Вельморский язык, высота шрифта 25"));

    FForm->memoRus->setFocus();
    QApplication::processEvents();
    const TPreviewSeen russian = PressF11AndLook(*FForm, FForm->memoRus);
    ASSERT_TRUE(russian.shown);
    EXPECT_EQ(russian.tag, 0);
    EXPECT_EQ(russian.label, QStringLiteral("Русский язык, высота шрифта 25"));
    // Closed with Escape, the window is gone and the editor keeps its texts.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<controls::TAgendaDbl*>(w) && w->isVisible());
    EXPECT_EQ(FForm->memoVel->toPlainText(), QStringLiteral("1. Budget"));
}

TEST_F(AgendaForm, UpOnTheFirstLineAndDownOnTheLastMoveToTheOtherLanguage)
{
    FForm->activateWindow();
    FForm->memoRus->setPlainText(QStringLiteral("строка 1\nстрока 2"));
    FForm->memoRus->setFocus();
    QTextCursor end = FForm->memoRus->textCursor();
    end.movePosition(QTextCursor::End);
    FForm->memoRus->setTextCursor(end);
    QApplication::processEvents();
    QTest::keyClick(FForm->memoRus, Qt::Key_Up); // on the last line: stays
    EXPECT_TRUE(FForm->memoRus->hasFocus());
    QTest::keyClick(FForm->memoRus, Qt::Key_Up); // now on the first line
    EXPECT_TRUE(FForm->memoVel->hasFocus());
    QTest::keyClick(FForm->memoVel, Qt::Key_Down); // one line: the last
    EXPECT_TRUE(FForm->memoRus->hasFocus());
}

TEST(AgendaFileList, ANameIsTakenOnlyWithoutForbiddenCharactersAndNewMeansNotListed)
{
    rudivi::testing::TWidgetApp app;
    struct Case {
        QString typed;
        bool accepted;
        bool newValue;
    };
    const Case cases[] = {
        {QStringLiteral("2026-12-16"), true, false},
        {QStringLiteral("2026-12-17"), true, true},
        {QStringLiteral("a/b"), false, false},
        {QStringLiteral("a\tb"), false, false},
        {QStringLiteral("a\nb"), false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        TformList dialog({QStringLiteral("2026-12-16.agdm"), QStringLiteral("2026-12-15.agdm")}, true);
        EXPECT_EQ(dialog.OpenButton->text(), QStringLiteral("Сохранить"));
        EXPECT_FALSE(dialog.Edit1->isReadOnly());
        dialog.Edit1->setText(c.typed);
        dialog.Confirm();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed.toStdString();
        if (c.accepted) {
            EXPECT_EQ(dialog.newValue, c.newValue) << c.typed.toStdString();
        }
    }
    TformList opening({QStringLiteral("2026-12-16.agdm")}, false);
    EXPECT_EQ(opening.windowTitle(), QStringLiteral("Список файлов на FTP"));
    EXPECT_EQ(opening.OpenButton->text(), QStringLiteral("Открыть"));
    EXPECT_TRUE(opening.Edit1->isReadOnly());
    ASSERT_EQ(opening.ListView->count(), 1);
    EXPECT_EQ(opening.ListView->item(0)->text(), QStringLiteral("2026-12-16"));
    EXPECT_EQ(opening.minimumSize(), QSize(608, 400));
    EXPECT_EQ(opening.maximumSize(), QSize(1400, 1050));
}

} // namespace
} // namespace rudivi::agenda
