// Agenda's main window and its FTP file list offscreen: the side panel's
// widths, the preview of the item in the editor, the language keys of the
// text boxes, and the names the file list takes.
#include "tools/agenda/app/agenda_forms.h"

#include "controls/forms/unit_dbl.h"
#include "displays/kit/display_colors.h"
#include "runtime/forms/form_kit.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QTableWidget>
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
        FScript = scripted.get();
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
    TScriptedQuestions* FScript = nullptr;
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

// With "Перенос строк (F12)" off every item of a list has one fixed height,
// whatever its text; on, a long text takes the lines it wraps to.
TEST_F(AgendaForm, F12SwitchesBetweenWrappedAndFixedHeightItems)
{
    QListWidget* list = FForm->List(0);
    FForm->Program().Model.Lists[alMain] = {u"Короткий"_qs, QString(60, u' ').replace(u" "_qs, u"слово "_qs)};
    FForm->ShowState();
    QApplication::processEvents();
    const auto heights = [list] {
        return std::pair{list->visualItemRect(list->item(0)).height(), list->visualItemRect(list->item(1)).height()};
    };
    ASSERT_TRUE(FForm->CheckBox1->isChecked());
    const auto wrapped = heights();
    EXPECT_GT(wrapped.second, wrapped.first);

    Release(list, Qt::Key_F12);
    QApplication::processEvents();
    EXPECT_FALSE(FForm->CheckBox1->isChecked());
    const auto fixed = heights();
    EXPECT_EQ(fixed.first, fixed.second);
    EXPECT_EQ(fixed.first, wrapped.first);

    Release(list, Qt::Key_F12);
    QApplication::processEvents();
    EXPECT_EQ(heights(), wrapped);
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

// "Новая" answered No keeps the agenda and what the editor holds; Yes
// empties both.
TEST_F(AgendaForm, NewEmptiesTheEditorOnlyWhenTheAgendaIsGivenUp)
{
    FForm->Program().Model.Lists[alMain] = {u"Вопрос"_qs};
    FForm->ShowState();
    FForm->memoRus->setPlainText(u"Текст"_qs);
    FForm->listSpeaker->addItem(u"Иванов"_qs);
    FScript->AnswerButton(TMsgButton::No);
    FForm->NewAgenda();
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"Текст"_qs);
    EXPECT_EQ(FForm->listSpeaker->count(), 1);
    EXPECT_EQ(FForm->List(alMain)->count(), 1);

    FScript->AnswerButton(TMsgButton::Yes);
    FForm->NewAgenda();
    EXPECT_TRUE(FForm->memoRus->toPlainText().isEmpty());
    EXPECT_EQ(FForm->listSpeaker->count(), 0);
    EXPECT_EQ(FForm->List(alMain)->count(), 0);
}

// A list taken by the user empties the editor; the window coming back from
// a dialog leaves it. The edit sign goes when the focus leaves the editor
// for another control of the window.
TEST_F(AgendaForm, TakingAListEmptiesTheEditorAndLeavingTheEditorDropsTheSigns)
{
    FForm->Program().Model.Lists[alMain] = {u"Первый"_qs, u"Второй"_qs};
    FForm->ShowState();
    FForm->activateWindow();
    QListWidget* list = FForm->List(alMain);
    list->setFocus();
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(FForm->memoRus->hasFocus());
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"Второй"_qs);
    EXPECT_EQ(FForm->Program().Model.EditIndex, 1);

    FForm->SpinEdit1->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(FForm->Program().Model.EditIndex, -1);
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"Второй"_qs);

    list->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"Второй"_qs);
    FForm->SpinEdit1->setFocus();
    list->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(FForm->memoRus->toPlainText().isEmpty());
}

// In the speaker templates' search box Enter and Down go on to the next name
// with the typed beginning; the pop-up hides once the focus leaves it.
TEST_F(AgendaForm, TheSpeakerSearchGoesOnWithEnterAndThePopupHidesWhenLeft)
{
    FForm->Program().Model.SpeakerTemplates = {u"Ivanov"_qs, u"Petrov"_qs, u"Ivanova"_qs, u"Ilyin"_qs};
    FForm->ShowState();
    FForm->activateWindow();
    FForm->listSpeaker->setFocus();
    FForm->ShowTemplates(false);
    ASSERT_TRUE(FForm->PanelPatternS->isVisible());
    FForm->Edit2->setFocus();
    QTest::keyClicks(FForm->Edit2, u"iv"_qs);
    EXPECT_EQ(FForm->ListPatternS->currentRow(), 0);
    QTest::keyClick(FForm->Edit2, Qt::Key_Return);
    EXPECT_EQ(FForm->ListPatternS->currentRow(), 2);
    QTest::keyClick(FForm->Edit2, Qt::Key_Down);
    EXPECT_EQ(FForm->ListPatternS->currentRow(), 2); // no further one
    EXPECT_TRUE(FForm->PanelPatternS->isVisible());

    FForm->ListPatternS->setFocus();
    EXPECT_TRUE(FForm->PanelPatternS->isVisible());
    QTest::keyClick(FForm->ListPatternS, Qt::Key_P);
    EXPECT_EQ(FForm->ListPatternS->currentRow(), 1);
    QTest::keyClick(FForm->ListPatternS, Qt::Key_Escape); // swallowed
    EXPECT_TRUE(FForm->PanelPatternS->isVisible());
    EXPECT_TRUE(FForm->ListPatternS->hasFocus());
    FForm->SpinEdit1->setFocus();
    EXPECT_FALSE(FForm->PanelPatternS->isVisible());

    // Esc in the search box goes back to the Russian box.
    FForm->listSpeaker->setFocus();
    FForm->ShowTemplates(false);
    FForm->Edit2->setFocus();
    QTest::keyClick(FForm->Edit2, Qt::Key_Escape);
    EXPECT_TRUE(FForm->memoRus->hasFocus());
    EXPECT_FALSE(FForm->PanelPatternS->isVisible());
}

// An item's background tells which texts it has, even rows lighter; an
// item with speakers shows the face beside its text.
TEST_F(AgendaForm, ItemsAreDrawnInTheColoursOfTheirTexts)
{
    QListWidget* list = FForm->List(alMain);
    FForm->Program().Model.Lists[alMain] = {u"Оба\tBoth"_qs, u"Только русский"_qs, u"\tOnly Velmor"_qs,
                                            u"Докладчик§Иванов"_qs};
    FForm->ShowState();
    list->setCurrentRow(-1);
    list->clearSelection();
    QApplication::processEvents();
    const QImage drawn = list->viewport()->grab().toImage();
    const auto backAt = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return drawn.pixelColor(r.left() + r.width() * 3 / 4, r.top() + r.height() / 2);
    };
    EXPECT_EQ(backAt(0), displays::HighlightColor(QColor(255, 255, 224), 6));
    EXPECT_EQ(backAt(1), QColor(255, 240, 240));
    EXPECT_EQ(backAt(2), displays::HighlightColor(QColor(224, 255, 224), 6));
    // The face of an item with speakers, left of its text; none beside one
    // without.
    const QRect speakers = list->visualItemRect(list->item(3));
    const QFontMetrics metrics(list->font());
    const int textLeft = 4 + metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 10), Qt::TextExpandTabs, u"\tx"_qs).width() -
                         metrics.horizontalAdvance(u'x');
    const int left = std::min(forms::ScalePPI(list, 52), textLeft - 26);
    EXPECT_EQ(drawn.pixelColor(speakers.left() + left + 12, speakers.top() + 2 + 12), QColor(255, 220, 0));
    EXPECT_NE(drawn.pixelColor(list->visualItemRect(list->item(1)).left() + left + 12,
                               list->visualItemRect(list->item(1)).top() + 2 + 12),
              QColor(255, 220, 0));
}

// The face beside an item with speakers leaves the item's number as an item
// without speakers shows it.
TEST_F(AgendaForm, TheSpeakersFaceDoesNotCoverTheItemsNumber)
{
    QListWidget* list = FForm->List(alMain);
    // Rows 1 and 3 are drawn on the same background.
    FForm->Program().Model.Lists[alMain] = {u"а"_qs, u"1. О бюджете"_qs, u"б"_qs, u"1. О бюджете§Иванов;Петров"_qs};
    FForm->ShowState();
    list->setCurrentRow(-1);
    list->clearSelection();
    QApplication::processEvents();
    const QImage drawn = list->viewport()->grab().toImage();
    const QRect plain = list->visualItemRect(list->item(1));
    const QRect withSpeakers = list->visualItemRect(list->item(3));
    const QFontMetrics metrics(list->font());
    const int textLeft = 4 + metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 10), Qt::TextExpandTabs, u"\tx"_qs).width() -
                         metrics.horizontalAdvance(u'x');
    // The number "1." and the blank after it, on the first line.
    const QRect number(textLeft - 1, 2, metrics.horizontalAdvance(u"1. "_qs) + 2, metrics.height());
    const QImage numberPlain = drawn.copy(number.translated(plain.topLeft()));
    EXPECT_NE(numberPlain, QImage(numberPlain.size(), numberPlain.format())) << "the number is drawn";
    EXPECT_EQ(drawn.copy(number.translated(withSpeakers.topLeft())), numberPlain);
    // The face itself is there, left of the number.
    bool face = false;
    for (int x = withSpeakers.left(); x < withSpeakers.left() + textLeft && !face; ++x)
        face = drawn.pixelColor(x, withSpeakers.top() + 2 + 12) == QColor(255, 220, 0);
    EXPECT_TRUE(face);
}

// A real right click on an item (on the list's viewport, where the clicks
// go) opens the item templates centred on the page, their placeholder
// showing the time; on the speakers page it opens the speaker templates at
// the bottom of the page.
TEST_F(AgendaForm, TheRightButtonOnAnItemShowsTheTemplates)
{
    FForm->Program().Model.Lists[alMain] = {u"Первый"_qs, u"Второй"_qs};
    FForm->Program().Model.Patterns = {u"%"_qs, u"Шаблон"_qs};
    FForm->Program().Model.SpeakerTemplates = {u"Иванов"_qs};
    FForm->ShowState();
    FForm->activateWindow();
    QListWidget* list = FForm->List(alMain);
    list->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->item(1)).center());
    QApplication::processEvents();
    ASSERT_TRUE(FForm->ListPattern->isVisible());
    EXPECT_TRUE(FForm->ListPattern->hasFocus());
    const QRect area = FForm->PageControl1->rect();
    const QRect popup = FForm->ListPattern->geometry();
    EXPECT_LE(std::abs(popup.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(popup.center().y() - area.center().y()), 1) << "centred in both directions";
    const QRegularExpression stamp(u"^\\d\\d:\\d\\d:\\d\\d \\d\\d\\.\\d\\d\\.\\d{4}$"_qs);
    EXPECT_TRUE(stamp.match(FForm->ListPattern->item(0)->text()).hasMatch()) << FForm->ListPattern->item(0)->text().toStdString();
    // The left button shows nothing.
    FForm->HideControls();
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(FForm->ListPattern->isVisible());

    FForm->Program().Model.Lists[alSpeech] = {u"Петров"_qs};
    FForm->ShowState();
    FForm->ChoosePage(alSpeech);
    QListWidget* speech = FForm->List(alSpeech);
    QTest::mouseClick(speech->viewport(), Qt::RightButton, {}, speech->visualItemRect(speech->item(0)).center());
    QApplication::processEvents();
    ASSERT_TRUE(FForm->PanelPatternS->isVisible());
    EXPECT_FALSE(FForm->ListPattern->isVisible());
    EXPECT_TRUE(FForm->ListPatternS->hasFocus());
    EXPECT_EQ(FForm->PanelPatternS->geometry().bottom(), FForm->PageControl1->rect().bottom());
}

// Enter in the speakers box is "Готово" as in the two text boxes.
TEST_F(AgendaForm, EnterInTheSpeakersBoxStoresTheItem)
{
    FForm->activateWindow();
    FForm->List(alMain)->setFocus();
    QTest::keyClick(FForm->List(alMain), 'Q');
    ASSERT_TRUE(FForm->memoRus->hasFocus());
    FForm->memoRus->insertPlainText(u"уорум"_qs);
    FForm->listSpeaker->addItems({u"Петров"_qs, u"Иванов"_qs});
    FForm->listSpeaker->setFocus();
    QApplication::processEvents();
    QTest::keyClick(FForm->listSpeaker, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(FForm->Program().Model.Lists[alMain], QStringList{u"Qуорум§Петров;Иванов"_qs});
    EXPECT_EQ(FForm->Program().Model.Lists[alSpeech], (QStringList{u"Иванов"_qs, u"Петров"_qs}));
    EXPECT_TRUE(FForm->Program().Model.AgendaEdited);
    EXPECT_EQ(QApplication::focusWidget(), FForm->List(alMain)) << "the focus returns to the list";
    EXPECT_TRUE(FForm->memoRus->toPlainText().isEmpty());

    // A refused item (no text) swallows Enter and keeps the speakers.
    FForm->listSpeaker->addItem(u"Сидоров"_qs);
    FForm->listSpeaker->setFocus();
    QTest::keyClick(FForm->listSpeaker, Qt::Key_Return);
    EXPECT_EQ(FForm->Program().Model.Lists[alMain].size(), 1);
    EXPECT_TRUE(FForm->listSpeaker->hasFocus());
    EXPECT_EQ(FForm->listSpeaker->count(), 1);
}

// The box being typed in has the window's colour, the other one R 236 G 231
// B 225, as drawn.
TEST_F(AgendaForm, TheOtherTextBoxTakesTheTemplatesColour)
{
    FForm->activateWindow();
    FForm->memoRus->setFocus();
    QApplication::processEvents();
    const QColor templates(236, 231, 225);
    const auto drawnBack = [](QPlainTextEdit* box) {
        const QImage drawn = box->viewport()->grab().toImage();
        return drawn.pixelColor(drawn.width() - 3, drawn.height() - 3);
    };
    EXPECT_EQ(drawnBack(FForm->memoVel), templates);
    EXPECT_NE(drawnBack(FForm->memoRus), templates);
    FForm->memoVel->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(drawnBack(FForm->memoRus), templates);
    EXPECT_NE(drawnBack(FForm->memoVel), templates);
}

// The speaker templates and the speakers box are drawn as the item lists:
// the colours of their texts, even rows lighter; "Перенос строк (F12)"
// reaches the speaker templates.
TEST_F(AgendaForm, TheSpeakerListsAreDrawnAsTheItemsAndF12ReachesTheTemplates)
{
    const QString longName = QString(40, u' ').replace(u" "_qs, u"Фамилия "_qs).trimmed();
    FForm->Program().Model.SpeakerTemplates = {u"Иванов"_qs, longName, u"\tIvanov"_qs};
    FForm->ShowState();
    FForm->activateWindow();
    FForm->listSpeaker->setFocus();
    FForm->ShowTemplates(false);
    QApplication::processEvents();
    QListWidget* templates = FForm->ListPatternS;
    ASSERT_TRUE(templates->isVisible());
    templates->clearSelection();
    templates->setCurrentRow(-1);
    QApplication::processEvents();
    const auto backAt = [](QListWidget* list, int row) {
        const QImage drawn = list->viewport()->grab().toImage();
        const QRect r = list->visualItemRect(list->item(row));
        return drawn.pixelColor(r.left() + r.width() * 3 / 4, r.top() + r.height() / 2);
    };
    EXPECT_EQ(backAt(templates, 0), displays::HighlightColor(QColor(255, 240, 240), 6));
    EXPECT_EQ(backAt(templates, 2), displays::HighlightColor(QColor(224, 255, 224), 6));
    const auto heights = [templates] {
        return std::pair{templates->visualItemRect(templates->item(0)).height(),
                         templates->visualItemRect(templates->item(1)).height()};
    };
    const auto wrapped = heights();
    EXPECT_GT(wrapped.second, wrapped.first) << "the long name wraps";
    Release(FForm->List(alMain), Qt::Key_F12);
    QApplication::processEvents();
    ASSERT_FALSE(FForm->CheckBox1->isChecked());
    EXPECT_EQ(heights().first, heights().second) << "fixed height with the wrap switched off";
    Release(FForm->List(alMain), Qt::Key_F12);
    QApplication::processEvents();
    EXPECT_EQ(heights(), wrapped);

    FForm->HideControls();
    FForm->listSpeaker->addItems({u"Иванов"_qs, u"Петров"_qs});
    FForm->listSpeaker->clearSelection();
    FForm->listSpeaker->setCurrentRow(-1);
    QApplication::processEvents();
    EXPECT_EQ(backAt(FForm->listSpeaker, 0), displays::HighlightColor(QColor(255, 240, 240), 6));
    EXPECT_EQ(backAt(FForm->listSpeaker, 1), QColor(255, 240, 240));
}

// The keys as the window takes them from a list: each row a key and what
// the lists, the editor and the focus show afterwards.
TEST_F(AgendaForm, TheKeysOfTheListsAndTheForm)
{
    FForm->Program().Model.Lists[alMain] = {u"A"_qs, u"B"_qs, u"C"_qs};
    FForm->ShowState();
    FForm->activateWindow();
    QListWidget* main = FForm->List(alMain);
    main->setFocus();
    main->setCurrentRow(0);
    QApplication::processEvents();
    const auto lines = [&] { return FForm->Program().Model.Lists[alMain]; };
    struct Step {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList main;
        int selected;      // in the main list
        QString russian;   // the Russian box
        QWidget* focus;
        bool insertMode;
    };
    const Step steps[] = {
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, {u"B"_qs, u"A"_qs, u"C"_qs}, 1, QString(), main, true},
        {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, {u"A"_qs, u"B"_qs, u"C"_qs}, 0, QString(), main, true},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, {u"A"_qs, u"B"_qs, u"C"_qs}, 0, QString(), main, true},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, {u"B"_qs, u"C"_qs}, 0, QString(), main, true},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, {u"B"_qs, u"C"_qs}, 0, u"A"_qs, FForm->memoRus, true},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {u"B"_qs, u"C"_qs}, 1, QString(), main, true},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {u"B"_qs, u"C"_qs}, 1, u"C"_qs, FForm->memoRus, false},
        {"Esc again", Qt::Key_Escape, Qt::NoModifier, {u"B"_qs, u"C"_qs}, 1, QString(), main, false},
        {"a character", Qt::Key_X, Qt::NoModifier, {u"B"_qs, u"C"_qs}, 1, u"x"_qs, FForm->memoRus, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        if (step.key == Qt::Key_X)
            QTest::keyClick(to, 'x');
        else
            QTest::keyClick(to, static_cast<Qt::Key>(step.key), step.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(lines(), step.main);
        EXPECT_EQ(main->currentRow(), step.selected);
        EXPECT_EQ(FForm->memoRus->toPlainText(), step.russian);
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        EXPECT_EQ(FForm->Program().Model.InsertMode, step.insertMode);
    }
    EXPECT_TRUE(FForm->Program().Model.AgendaEdited);
    EXPECT_EQ(FForm->Status[2]->text(), u"* изменено"_qs);

    // The pages: F3 to F5 and back with F2; "По алфавиту" only on the speakers page.
    QTest::keyClick(FForm->memoRus, Qt::Key_Escape);
    const struct {
        int key, page;
    } pages[] = {{Qt::Key_F3, alAux}, {Qt::Key_F4, alInit}, {Qt::Key_F5, alSpeech}, {Qt::Key_F2, alMain}};
    for (const auto& p : pages) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(p.key));
        EXPECT_EQ(FForm->PageControl1->currentIndex(), p.page);
        EXPECT_EQ(FForm->ActiveList(), FForm->List(p.page));
        EXPECT_EQ(QApplication::focusWidget(), FForm->List(p.page));
        EXPECT_EQ(FForm->BitBtn1->isVisibleTo(FForm.get()), p.page == alSpeech);
    }
    // Ctrl+Home sends, after the question.
    FScript->AnswerButton(TMsgButton::No);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(FScript->Asked().size(), 1);
    EXPECT_EQ(FScript->Asked()[0].message.text, u"Повестка и список на сервере будут переписаны. Продолжить?"_qs);

    // A character typed while a command button has the focus starts a new
    // item as well.
    QPushButton* send = nullptr;
    for (auto* button : FForm->findChildren<QPushButton*>())
        if (button->text() == u"Послать"_qs)
            send = button;
    ASSERT_NE(send, nullptr);
    send->setFocus();
    QTest::keyClick(send, 'y');
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"y"_qs);
    EXPECT_TRUE(FForm->memoRus->hasFocus());
}

// "Специальный символ": the 25 characters row by row; Ctrl+D puts the one
// double-clicked in place of the selection of the Russian box when that has
// the focus, else of the Velmor box.
TEST_F(AgendaForm, CtrlDPutsTheChosenSpecialCharacterIntoTheFocusedBox)
{
    const char16_t expected[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078,
                                 0x2079, 0x2080, 0x2081, 0x2082, 0x2083, 0x2084, 0x2085, 0x2086, 0x2087,
                                 0x2088, 0x2089, 0x00BC, 0x00BD, 0x00BE, 0x00B0, 0x00A4};
    EXPECT_EQ(TformChar::Characters(), QString(reinterpret_cast<const QChar*>(expected), 25));

    const auto chooseCell = [](int row, int column) {
        QTimer::singleShot(0, [row, column] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<TformChar*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                auto* grid = dialog->findChild<QTableWidget*>();
                if (!grid) {
                    dialog->reject();
                    continue;
                }
                EXPECT_EQ(grid->columnWidth(column), 60);
                EXPECT_EQ(grid->rowHeight(row), 56);
                emit grid->itemDoubleClicked(grid->item(row, column));
                if (dialog->isVisible())
                    dialog->reject();
            }
        });
    };
    FForm->activateWindow();
    FForm->memoRus->setPlainText(u"м2"_qs);
    FForm->memoRus->setFocus();
    QTextCursor last = FForm->memoRus->textCursor();
    last.movePosition(QTextCursor::End);
    last.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
    FForm->memoRus->setTextCursor(last);
    chooseCell(0, 2);
    QTest::keyClick(FForm->memoRus, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"м\u00B2"_qs);

    FForm->listSpeaker->setFocus();
    chooseCell(4, 4);
    QTest::keyClick(FForm->listSpeaker, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(FForm->memoVel->toPlainText(), u"\u00A4"_qs);
    EXPECT_EQ(FForm->memoRus->toPlainText(), u"м\u00B2"_qs);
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

// The start as the program makes it: the run log's first lines, the caption
// with the version, the settings' rectangle and data folder, the Server's
// address in panel 1, the clipboard normaliser and the clock.
class AgendaStart : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        ASSERT_TRUE(FDir.isValid());
        FProgramDir = FDir.path() + u"/bin/"_qs;
        ASSERT_TRUE(QDir().mkpath(FProgramDir));
        QFile cfg(FProgramDir + u"Agenda.cfg"_qs);
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Main]\r\nBounds=30;40;930;740\r\nDataPath=Data\r\n");
        cfg.close();
        FPrevious = SetQuestions(std::make_unique<TScriptedQuestions>());
        TAgendaStartOptions start;
        start.findServer = [](QString& reply) {
            reply = u"10.77.0.1"_qs;
            return true;
        };
        FForm = OpenAgenda(FProgramDir, QDate(2026, 12, 16), std::move(start));
    }
    void TearDown() override
    {
        FForm.reset();
        StopProgram(TProgram::Agenda);
        SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }
    QStringList LogLines() const
    {
        QFile log(FProgramDir + u"Log/agenda.log"_qs);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(u"\r\n"_qs, Qt::SkipEmptyParts))
            lines << line.section(u',', 1).trimmed();
        return lines;
    }

    QTemporaryDir FDir;
    QString FProgramDir;
    std::unique_ptr<TQuestions> FPrevious;
    std::unique_ptr<TformMain> FForm;
};

TEST_F(AgendaStart, TheLogTheCaptionTheBoundsAndTheServerOfTheStart)
{
    ASSERT_TRUE(FForm);
    const QStringList log = LogLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0], u"Запуск модуля"_qs);
    EXPECT_EQ(log[1], u"Найден сервер по адресу 10.77.0.1"_qs);
    EXPECT_EQ(FForm->windowTitle(), CaptionWithVersion(u"Подготовка повестки дня"_qs));
    EXPECT_TRUE(FForm->windowTitle().contains(u" (v"_qs));
    EXPECT_EQ(FForm->geometry(), QRect(30, 40, 900, 700));
    EXPECT_EQ(FForm->Status[1]->text(), u"10.77.0.1"_qs);
    EXPECT_EQ(FForm->Status[2]->text(), FProgramDir + u"Data/"_qs);
    EXPECT_TRUE(QDir(FProgramDir + u"Data/Archive/2026"_qs).exists());

    FForm.reset();
    StopProgram(TProgram::Agenda);
    EXPECT_EQ(LogLines().value(LogLines().size() - 1), u"Остановка модуля"_qs);
}

// Text copied anywhere loses its TABs and typographic quotes; the clipboard
// is written again only when that changed something, and no more once the
// window is gone.
TEST_F(AgendaStart, TheClipboardTextIsNormalisedOnlyWhenItChanges)
{
    FForm->show();
    QClipboard* clipboard = QApplication::clipboard();
    int changes = 0;
    QObject::connect(clipboard, &QClipboard::dataChanged, [&changes] { ++changes; });
    struct Case {
        QString copied, kept;
        int changes;
    } cases[] = {
        {u"\u00ABЗакон\u00BB\tо бюджете"_qs, u"\"Закон\" о бюджете"_qs, 2},
        {u"\u201CBudget\u201D and \u0093law\u0094"_qs, u"\"Budget\" and \"law\""_qs, 2},
        {u"Готовый текст"_qs, u"Готовый текст"_qs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied.toStdString());
        changes = 0;
        clipboard->setText(c.copied);
        QApplication::processEvents();
        EXPECT_EQ(clipboard->text(), c.kept);
        EXPECT_EQ(changes, c.changes);
    }
    FForm.reset();
    clipboard->setText(u"a\tb"_qs);
    QApplication::processEvents();
    EXPECT_EQ(clipboard->text(), u"a\tb"_qs);
}

// Panel 0 shows the time "hh:nn:ss, dd.mm.yy" from the window's timer.
TEST_F(AgendaStart, TheClockRunsInPanelZero)
{
    FForm->show();
    const QRegularExpression clock(u"^\\d\\d:\\d\\d:\\d\\d, \\d\\d\\.\\d\\d\\.\\d\\d$"_qs);
    QDeadlineTimer patience(10000);
    while (FForm->Status[0]->text().isEmpty() && !patience.hasExpired())
        QTest::qWait(50);
    EXPECT_TRUE(clock.match(FForm->Status[0]->text()).hasMatch()) << FForm->Status[0]->text().toStdString();
    const QString first = FForm->Status[0]->text();
    while (FForm->Status[0]->text() == first && !patience.hasExpired())
        QTest::qWait(50);
    EXPECT_NE(FForm->Status[0]->text(), first);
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
