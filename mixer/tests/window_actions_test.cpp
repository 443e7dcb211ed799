// The main window offscreen: the search field that typed keys reach through
// the window's key preview (sent key events), an absent deputy dragged from
// its list onto the plan (the drag events the plan receives), double-clicks
// on the deputy lists and the seat window's "Сохранить".
#include "controls/tests/with_preview.h"
#include "mixer/app/form_main.h"
#include "mixer/tests/mixer_fixture.h"
#include "mixer/tests/pump.h"
#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "testing/cups/cups_queue.h"
#include "testing/display/test_display.h"
#include "testing/unitsim/script.h"
#include "testing/unitsim/unit_sim.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

namespace rudivi::mixer {
namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

class MixerForm : public rudivi::testing::TDisplayTest {
protected:
    void SetUp() override
    {
        TDisplayTest::SetUp();
        FPrevious = SetQuestions(std::make_unique<TScriptedQuestions>());
        TMixerOptions options;
        options.programDir = FDir.path() + QLatin1Char('/');
        options.unitTimes.connect = 3000;
        options.unitTimes.keepAlive = 250;
        options.unitTimes.silence = 1500;
        FForm = std::make_unique<TformMain>(std::move(options));
        TMixerModel& m = Model();
        m.PlanText = testing::SmallPlanText(20);
        QStringList lines = m.PlanText;
        TMyIniFile ini(&lines);
        FForm->Program().Plan().LoadHallLayout(ini);
        m.FillDeputies(Utf8("1\n2\n3\n4"), Utf8("Петров П.П.\nИванов И.И.\nАбрамов А.А.\nИвлев В.В."));
        // Ивлев is the only one absent.
        FForm->Program().Plan().Seats[2].Rem = Utf8("Абрамов А.А.");
        FForm->Program().Plan().Seats[5].Rem = Utf8("Иванов И.И.");
        FForm->Program().Plan().Seats[7].Rem = Utf8("Петров П.П.");
        m.UpdateListAbsentPresent();
        FForm->RefreshAll();
        FForm->show();
        FForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    }
    void TearDown() override
    {
        FForm.reset();
        SetQuestions(std::move(FPrevious));
        TDisplayTest::TearDown();
    }

    TMixerModel& Model() { return FForm->Program().Model(); }

    // One key pressed and released at the widget that has the focus, as the
    // window system delivers it.
    static void Type(const QString& text, int key = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        if (key == 0)
            key = text.isEmpty() ? int(Qt::Key_unknown) : int(text.toUpper().front().unicode());
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
    void FocusOn(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(widget->hasFocus());
    }

    QTemporaryDir FDir;
    std::unique_ptr<TQuestions> FPrevious;
    std::unique_ptr<TformMain> FForm;
};

TEST_F(MixerForm, TypingAnywhereMovesTheKeysToTheSearchField)
{
    TformMain& f = *FForm;
    FocusOn(f.listRequest);
    EXPECT_TRUE(f.KeyPreview);

    // Keys that type nothing, and shortcuts, stay with the control that has
    // the focus.
    Type(QString(), Qt::Key_Down);
    EXPECT_TRUE(f.listRequest->hasFocus());
    Type(Utf8("a"), Qt::Key_A, Qt::AltModifier);
    Type(Utf8("\x03"), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(f.listRequest->hasFocus());
    EXPECT_TRUE(f.MyFilter->text().isEmpty());

    // The first character goes into the field, which takes the focus; the
    // key preview is off while it has it.
    f.PageControl2->setCurrentIndex(0);
    Type(Utf8("И"));
    EXPECT_TRUE(f.MyFilter->hasFocus());
    EXPECT_FALSE(f.KeyPreview);
    EXPECT_EQ(f.MyFilter->text(), Utf8("И"));

    // The next one ("в", any case) finds the first present deputy from the top.
    Type(Utf8("в"));
    EXPECT_EQ(f.MyFilter->text(), Utf8("Ив"));
    EXPECT_EQ(f.PageControl2->currentIndex(), 1);
    ASSERT_NE(f.listPresent->currentItem(), nullptr);
    EXPECT_EQ(f.listPresent->currentItem()->text(), Utf8("Иванов И.И."));
    Type(Utf8("л"));
    EXPECT_EQ(f.listPresent->currentItem()->text(), Utf8("Иванов И.И.")) << "Ивлев is not present";

    // Esc is swallowed: the text and the focus stay.
    Type(QString(QChar(27)), Qt::Key_Escape);
    EXPECT_EQ(f.MyFilter->text(), Utf8("Ивл"));
    EXPECT_TRUE(f.MyFilter->hasFocus());

    // Leaving the field empties it and turns the key preview back on.
    FocusOn(f.listRequest2);
    EXPECT_TRUE(f.MyFilter->text().isEmpty());
    EXPECT_TRUE(f.KeyPreview);

    // A blank moves the focus but types nothing.
    Type(Utf8(" "), Qt::Key_Space);
    EXPECT_TRUE(f.MyFilter->hasFocus());
    EXPECT_TRUE(f.MyFilter->text().isEmpty());
}

TEST_F(MixerForm, EnterLocatesASeatByMicrophoneOrName)
{
    TformMain& f = *FForm;
    struct Case {
        const char* typed;
        int seat;            // -1: none found
        const char* leftText; // the field's text after Enter when none was found
    };
    // Seat i has microphone i + 1; names as in SetUp, "Место i" elsewhere.
    const Case cases[] = {
        {"12", 11, ""},
        {"пет", 7, ""},
        {"место 1", 1, ""},
        {"Яр", -1, "Я"},
        {"999", -1, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusOn(f.listRequest2);
        Model().SelectedSeat = -1;
        f.PaintBox1->Located = -1;
        for (const QChar ch : Utf8(c.typed))
            Type(QString(ch));
        ASSERT_TRUE(f.MyFilter->hasFocus());
        Type(Utf8("\r"), Qt::Key_Return);
        if (c.seat >= 0) {
            EXPECT_EQ(Model().SelectedSeat, c.seat);
            EXPECT_EQ(f.PaintBox1->Located, c.seat);
            EXPECT_TRUE(f.listRequest->hasFocus());
            EXPECT_TRUE(f.MyFilter->text().isEmpty());
            EXPECT_TRUE(f.KeyPreview);
        } else {
            EXPECT_EQ(Model().SelectedSeat, -1);
            EXPECT_TRUE(f.MyFilter->hasFocus());
            EXPECT_EQ(f.MyFilter->text(), Utf8(c.leftText));
        }
    }
}

TEST_F(MixerForm, AnAbsentDeputyDraggedOntoASeatTakesIt)
{
    TformMain& f = *FForm;
    ASSERT_EQ(f.listAbsent->count(), 1);
    ASSERT_EQ(f.listAbsent->item(0)->text(), Utf8("Ивлев В.В."));
    // What the list hands to a drag of its item.
    std::unique_ptr<QMimeData> data(f.listAbsent->model()->mimeData({f.listAbsent->model()->index(0, 0)}));
    ASSERT_NE(data, nullptr);

    const THallPlan& plan = f.Program().Plan();
    auto screen = [&](int x, int y) { return QPoint(plan.PlanToScreen(x), plan.PlanToScreen(y)); };
    const QPoint seat3 = screen(340, 20); // seats are 80 x 40 at every 100 units
    const QPoint between = screen(390, 20);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;

    auto enter = [&] {
        QDragEnterEvent event(seat3, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(f.PaintBox1, &event);
        return event.isAccepted();
    };
    // Only a seat takes the drop, and only as a copy: the list keeps its item.
    ASSERT_TRUE(enter());
    QDragMoveEvent off(between, actions, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    off.ignore();
    QApplication::sendEvent(f.PaintBox1, &off);
    EXPECT_FALSE(off.isAccepted());
    QDropEvent missed(between, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.PaintBox1, &missed);
    EXPECT_EQ(plan.Seats[3].Rem, Utf8("Место 3"));

    ASSERT_TRUE(enter());
    QDragMoveEvent over(seat3, actions, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    over.ignore();
    QApplication::sendEvent(f.PaintBox1, &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::CopyAction);
    QDropEvent drop(seat3, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.PaintBox1, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(plan.Seats[3].Rem, Utf8("Ивлев В.В."));
    EXPECT_EQ(plan.Seats[3].Card, 4);
    EXPECT_EQ(f.listAbsent->count(), 1);

    // Something else dragged onto the plan is not taken.
    QMimeData text;
    text.setText(Utf8("Ивлев В.В.\n4"));
    QDragEnterEvent other(seat3, actions, &text, Qt::LeftButton, Qt::NoModifier);
    other.ignore();
    QApplication::sendEvent(f.PaintBox1, &other);
    EXPECT_FALSE(other.isAccepted());
}

// A double-click as the window system delivers it: a click, then the
// second press reported as a double-click.
void DoubleClick(QListWidget* list, int row)
{
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(MixerForm, DoubleClicksLocateADeputyOrCopyAnAbsentOne)
{
    TformMain& f = *FForm;
    f.PageControl2->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.listDeputate->item(0)->text(), Utf8("Абрамов А.А."));
    DoubleClick(f.listDeputate, 0);
    EXPECT_EQ(Model().SelectedSeat, 2);
    EXPECT_EQ(f.PaintBox1->Located, 2);
    EXPECT_TRUE(f.listRequest->hasFocus());

    QApplication::clipboard()->clear();
    f.PageControl2->setCurrentIndex(2);
    QCoreApplication::processEvents();
    DoubleClick(f.listAbsent, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), Utf8("Ивлев В.В."));
}

TEST_F(MixerForm, ALetterSelectsTheFirstItemNotBelowItInTheActiveTab)
{
    TformMain& f = *FForm;
    auto click = [&](const char* letter) {
        const QList<QListWidgetItem*> found = f.listChars->findItems(Utf8(letter), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << letter;
        QTest::mouseClick(f.listChars->viewport(), Qt::LeftButton, {}, f.listChars->visualItemRect(found[0]).center());
    };
    EXPECT_EQ(f.listChars->count(), 29); // А to Я without Ъ, Ы, Ь (and Ё)
    EXPECT_TRUE(f.listChars->findItems(Utf8("Ъ"), Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(f.listChars->findItems(Utf8("Ё"), Qt::MatchExactly).isEmpty());

    // The deputy list: Абрамов, Иванов, Ивлев, Петров.
    f.PageControl2->setCurrentIndex(0);
    click("Б");
    ASSERT_NE(f.listDeputate->currentItem(), nullptr);
    EXPECT_EQ(f.listDeputate->currentItem()->text(), Utf8("Иванов И.И."));
    click("К");
    EXPECT_EQ(f.listDeputate->currentItem()->text(), Utf8("Петров П.П."));
    click("Я");
    EXPECT_EQ(f.listDeputate->currentItem()->text(), Utf8("Петров П.П.")) << "nothing at or after Я";
    // The absent list when its tab is shown.
    f.PageControl2->setCurrentIndex(2);
    click("А");
    ASSERT_NE(f.listAbsent->currentItem(), nullptr);
    EXPECT_EQ(f.listAbsent->currentItem()->text(), Utf8("Ивлев В.В."));
}

TEST_F(MixerForm, TheRightButtonSelectsInThePresentListAndItsDoubleClickHasItsEvent)
{
    TformMain& f = *FForm;
    f.PageControl2->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_GE(f.listPresent->count(), 2);
    f.listPresent->setCurrentRow(0);
    QSignalSpy rdbl(f.listPresent, &TListBoxR::OnRDblClick);
    const QPoint second = f.listPresent->visualItemRect(f.listPresent->item(1)).center();
    QTest::mouseClick(f.listPresent->viewport(), Qt::RightButton, {}, second);
    EXPECT_EQ(f.listPresent->currentRow(), 1);
    EXPECT_EQ(rdbl.count(), 0);
    QTest::mouseDClick(f.listPresent->viewport(), Qt::RightButton, {}, second);
    EXPECT_EQ(rdbl.count(), 1);
    EXPECT_EQ(f.listPresent->currentRow(), 1);
}

TEST_F(MixerForm, SavingASeatWithoutMicrophoneKeepsItWithout)
{
    TMixerProgram& p = FForm->Program();
    ASSERT_EQ(p.Plan().Seats[9].Mic, 0);
    {
        TformParam param(*FForm, 9);
        param.FormShow();
        EXPECT_EQ(param.SpinEdit3->value(), 1) << "the field's least value";
        param.Edit1->setText(Utf8("Гость"));
        param.BitBtn1Click();
    }
    EXPECT_EQ(p.Plan().Seats[9].Mic, 0);
    EXPECT_EQ(p.Plan().Seats[9].Rem, Utf8("Гость"));
    EXPECT_TRUE(Model().PlanText.contains(Utf8("M-9=0")));
    EXPECT_TRUE(Model().PlanText.contains(Utf8("R-9=Гость")));
    EXPECT_EQ(Model().PhisicToNum(1), 0) << "microphone 1 stays seat 0's";

    // A number the operator types is taken.
    {
        TformParam param(*FForm, 9);
        param.FormShow();
        param.SpinEdit3->setValue(25);
        param.BitBtn1Click();
    }
    EXPECT_EQ(p.Plan().Seats[9].Mic, 25);
    EXPECT_TRUE(Model().PlanText.contains(Utf8("M-9=25")));
}

TEST_F(MixerForm, EscClearsTheRedOutlineOfALocatedSeat)
{
    TformMain& f = *FForm;
    f.PageControl2->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const QImage plain = f.PaintBox1->Render();
    DoubleClick(f.listDeputate, 0); // Абрамов at seat 2
    ASSERT_EQ(f.PaintBox1->Located, 2);
    EXPECT_NE(f.PaintBox1->Render(), plain);
    ASSERT_TRUE(f.listRequest->hasFocus());
    Type(QString(QChar(27)), Qt::Key_Escape);
    EXPECT_EQ(f.PaintBox1->Located, -1);
    EXPECT_EQ(f.PaintBox1->Render(), plain);
}

// A desktop set to activate an item with a single click.
class TSingleClickStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The window with the unit double as its central unit: microphones 1 to 20
// connected, 2, 4 and 6 switched on (seats 1, 3 and 5).
class MixerFormWithUnit : public MixerForm {
protected:
    void SetUp() override
    {
        MixerForm::SetUp();
        if (HasFatalFailure())
            return;
        FUnit = std::make_unique<rudivi::testing::TUnitSim>(rudivi::testing::TUnitSim::Options{"127.0.0.1", true});
        ASSERT_TRUE(FUnit->Ok()) << FUnit->Error();
        for (std::uint16_t mic = 1; mic <= 20; ++mic)
            FUnit->State().Connected.emplace_back(mic, 0);
        FUnit->State().On = {2, 4, 6};
        TDCNLink& link = FForm->Program().Unit();
        link.DCNaddr = QStringLiteral("127.0.0.1");
        link.DCNconnect();
        ASSERT_TRUE(link.UnitConnected());
        ASSERT_TRUE(Pump([&] { return Model().listActive.Count() == 3 && FUnit->CallFnIds().size() >= 9; }));
        FUnit->ClearCalls();
    }
    void TearDown() override
    {
        MixerForm::TearDown();
        FUnit.reset();
    }

    // The calls that came, keep-alives left out, once the mark ("Режим?",
    // sent after everything before it) has come too.
    std::vector<std::string> CallsUpToTheMark()
    {
        FForm->SpeedButton14->click();
        EXPECT_TRUE(FUnit->WaitUntil([](const rudivi::testing::TUnitSim& s) {
            const auto ids = s.CallFnIds();
            return !ids.empty() && ids.back() == 32;
        }));
        std::vector<std::string> calls;
        for (const auto& call : FUnit->Calls())
            if (!call.KeepAlive && call.FnId != 32)
                calls.push_back(rudivi::testing::DescribeCall(call));
        FUnit->ClearCalls();
        return calls;
    }

    std::unique_ptr<rudivi::testing::TUnitSim> FUnit;
    TSingleClickStyle FStyle; // outlives the window, which may use it
};

TEST_F(MixerFormWithUnit, ListsActOnDoubleClickAndEnterNeverOnThePlatformsActivation)
{
    TformMain& f = *FForm;
    f.PageControl1->setCurrentIndex(0);
    QCoreApplication::processEvents();
    f.listActive->setStyle(&FStyle);
    QSignalSpy activated(f.listActive, &QListWidget::itemActivated);
    ASSERT_EQ(f.listActive->item(1)->data(Qt::UserRole).toInt(), 3);

    // One click selects: the desktop activates the item, nothing is sent.
    QTest::mouseClick(f.listActive->viewport(), Qt::LeftButton, {},
                      f.listActive->visualItemRect(f.listActive->item(1)).center());
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(f.listActive->currentRow(), 1);
    EXPECT_EQ(CallsUpToTheMark(), std::vector<std::string>{});

    // A double-click is one action: seat 3's microphone 4 off.
    DoubleClick(f.listActive, 1);
    EXPECT_EQ(CallsUpToTheMark(), std::vector<std::string>{"call 49 0400"});

    // Enter acts on the item selected on screen.
    f.listActive->setFocus();
    f.listActive->setCurrentRow(2);
    QTest::keyClick(f.listActive, Qt::Key_Return);
    EXPECT_EQ(CallsUpToTheMark(), std::vector<std::string>{"call 49 0600"});
}

// The unit floods the Mixer with switch-on events: the window handles them
// one by one, and the keep-alives still go out in their time.
TEST_F(MixerFormWithUnit, KeepAlivesGoOutUnderAFloodOfUnitMessages)
{
    TMixerModel& m = Model();
    FUnit->Flood(rudivi::testing::UnitMessage(3, 14, {5, 0}));
    ASSERT_TRUE(Pump([&] { return m.listActive.TextAt(0) == m.SeatName(4); }));
    FUnit->ClearCalls();
    EXPECT_TRUE(Pump([&] { return FUnit->KeepAliveCount() >= 6 || !FForm->Program().Unit().UnitConnected(); }, 60000));
    EXPECT_TRUE(FForm->Program().Unit().UnitConnected());
    EXPECT_GE(FUnit->KeepAliveCount(), 6u);
    FUnit->Flood(std::nullopt);
    EXPECT_EQ(FUnit->Malformed(), 0u);
}

TEST(MixerDrop, ADropOutsideTheSeatTableChangesNothing)
{
    testing::TModelFixture f(20);
    EXPECT_FALSE(f.Model.DropDeputy(20, Utf8("Ивлев В.В."), 4));
    EXPECT_FALSE(f.Model.DropDeputy(-1, Utf8("Ивлев В.В."), 4));
    EXPECT_TRUE(f.Model.DropDeputy(19, Utf8("Ивлев\nВ.В.\\"), 4));
    EXPECT_EQ(f.Plan.Seats[19].Rem, Utf8("Ивлев В.В."));
    EXPECT_EQ(f.Plan.Seats[19].Card, 4);
}

// "Список" and "Зал" print, from their previews' "Печать", on the default
// CUPS queue: the list with every deputy of the tab, the hall with its
// numbered plan and the present deputies on the second page.
TEST_F(MixerForm, TheListAndTheHallPrintOnTheDefaultQueue)
{
    ASSERT_FALSE(rudivi::testing::CupsPdfFolder().isEmpty()) << "the test command's private CUPS";
    TformMain& f = *FForm;
    const rudivi::testing::TCupsJobs jobs;
    ASSERT_TRUE(controls::testing::PrintFromPreview([&] { f.BitBtn1->click(); }));
    const QString list = jobs.WaitForPdf(Utf8("Ивлев В.В."));
    ASSERT_FALSE(list.isEmpty()) << "the queue wrote the list";
    const QString text = report::testing::PdfText(list);
    for (const char* name : {"Петров П.П.", "Иванов И.И.", "Абрамов А.А."})
        EXPECT_TRUE(text.contains(Utf8(name))) << name << "\n" << text.toStdString();

    const rudivi::testing::TCupsJobs hall;
    ASSERT_TRUE(controls::testing::PrintFromPreview([&] { f.BitBtn4->click(); }));
    const QString plan = hall.WaitForPdf(Utf8("присутствующих на заседании"));
    ASSERT_FALSE(plan.isEmpty()) << "the queue wrote the hall";
    EXPECT_EQ(report::testing::PdfPages(plan), 2);
    const QString present = report::testing::PdfText(plan, 2);
    for (const char* name : {"Петров П.П.", "Иванов И.И.", "Абрамов А.А."})
        EXPECT_TRUE(present.contains(Utf8(name))) << name << "\n" << present.toStdString();
    EXPECT_FALSE(present.contains(Utf8("Ивлев"))) << "absent";
}

// "Список" with "Принтер" set to a PDF file of the operator's: the file
// holds every deputy of the tab.
TEST_F(MixerForm, TheListPrintsToThePdfFileChosen)
{
    TformMain& f = *FForm;
    auto& questions = dynamic_cast<TScriptedQuestions&>(Questions());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(Utf8("список.pdf"));
    ASSERT_TRUE(controls::testing::PrintToFileFromPreview([&] { f.BitBtn1->click(); }, pdf, questions));
    const QString text = report::testing::PdfText(pdf);
    for (const char* name : {"Петров П.П.", "Иванов И.И.", "Абрамов А.А.", "Ивлев В.В."})
        EXPECT_TRUE(text.contains(Utf8(name))) << name << "\n" << text.toStdString();
}

} // namespace
} // namespace rudivi::mixer
