// The panel "Настройки сессии" offscreen over real meeting settings and a
// scratch database: typing, ticking, the protocol colour, the test menu item
// changed from another thread, refused changes, the master switch and the
// vote time.
#include "server/forms/session_panel.h"

#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "server/store/configuration.h"
#include "server/store/meeting_settings.h"
#include "server/tests/meeting_db_fixture.h"
#include "server/tests/recording_out.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace rudivi::server {
namespace {

using testing::TRecordingOut;

// The Base palette colour the protocol field takes whenever the protocol is 1. The tests compare
// against it both in the palette and pixel by pixel in a grab of the field.
const QColor kLimeBase = ColorFromBGR(0x0000FF00);

// The settings of a meeting stored as number 3, protocol 4, loaded as the
// Server does at start, and the panel over them (made on demand, so that a
// test can load other values first).
class SessionPanelTest : public testing::MeetingDb {
protected:
    // The order matters here. The widget application exists before the database fixture and any
    // widget. Scripted questions replace the process-wide ones, so what the panel asks lands in
    // FQuestions->Asked(), and the previous object is kept for TearDown. Then session 3, not
    // continued, protocol 4 is saved, reloaded and loaded into the settings.
    void SetUp() override
    {
        FApp.emplace();
        MeetingDb::SetUp();
        auto scripted = std::make_unique<TScriptedQuestions>();
        FQuestions = scripted.get();
        FPrevious = SetQuestions(std::move(scripted));
        SaveConfiguration(db, 3, false, 4, {0, 0, 800, 600});
        FConfiguration = LoadConfiguration(db, {0, 0, 800, 600});
        FSettings.Load(FConfiguration);
        FSettings.SetStartupComplete(true);
    }
    // TearDown undoes SetUp in reverse. The panel goes before the menu it was given, the questions
    // are restored before the database closes, and the application goes last, since Qt widgets
    // must be destroyed before it.
    void TearDown() override
    {
        FPanel.reset();
        FMenu.reset();
        SetQuestions(std::move(FPrevious));
        MeetingDb::TearDown();
        FApp.reset();
    }

    // Creates the menu and the panel on the first call only, so a test can load other settings
    // before it (as StoredExtraordinaryMeetingStartsWithTheNumberHidden does). Later calls return
    // the same panel, and the panel puts its test-mode item N32 into that menu.
    TSessionPanel& Panel()
    {
        if (!FPanel) {
            FMenu = std::make_unique<QMenu>();
            FPanel = std::make_unique<TSessionPanel>(FSettings, FConfiguration, FMenu.get());
            FPanel->show();
        }
        return *FPanel;
    }

    // A number typed over the field's text, key by key, as a person would.
    static void Type(QSpinBox* spin, const QString& text)
    {
        // Selecting all first makes the keys replace the old value instead of joining it, so "999"
        // typed over 3 gives 999, not 3999.
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    // The stored configuration as "session continue protocol", for example "3 false 4" right after
    // SetUp.
    std::string Row() { return Query1("select session || ' ' || continue || ' ' || protocol from files.configuration"); }

    TRecordingOut FOut;
    // Built on the fixture's db and log; what it sends goes to FOut, whose queue and trail the
    // tests inspect.
    TMeetingSettings FSettings{db, log, FOut};
    TConfiguration FConfiguration;
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FPrevious;
    std::unique_ptr<QMenu> FMenu;
    std::unique_ptr<TSessionPanel> FPanel;

private:
    // Held in an optional so SetUp can create it before everything else and TearDown can destroy
    // it after every widget member.
    std::optional<rudivi::testing::TWidgetApp> FApp;
};

// The panel shows the values saved in SetUp, the font size 30 within 18..64, and a limit of 1000
// for session and protocol.
TEST_F(SessionPanelTest, StartsFromTheSettings)
{
    TSessionPanel& p = Panel();
    EXPECT_EQ(p.title(), "Настройки сессии");
    EXPECT_EQ(p.spinSession->value(), 3);
    EXPECT_EQ(p.spinProtocol->value(), 4);
    EXPECT_FALSE(p.cbOrdinare->isChecked());
    EXPECT_FALSE(p.spinSession->isHidden());
    EXPECT_EQ(p.spinGarnitura->value(), 30);
    EXPECT_EQ(p.spinGarnitura->minimum(), 18);
    EXPECT_EQ(p.spinGarnitura->maximum(), 64);
    EXPECT_EQ(p.spinSession->maximum(), 1000);
    EXPECT_EQ(p.spinProtocol->maximum(), 1000);
    EXPECT_TRUE(p.N32->isChecked()); // a test meeting until the start question
    EXPECT_TRUE(FMenu->actions().contains(p.N32));
    EXPECT_EQ(p.N32->text(), "Тестовый режим");
    // Showing the loaded values wrote and sent nothing.
    EXPECT_TRUE(FOut.queued.empty());
    EXPECT_EQ(Row(), "3 false 4");
}

// Session 999 is the extraordinary number. Stored with continuation and protocol 6, it opens with
// cbOrdinare ticked and the session field hidden.
TEST_F(SessionPanelTest, StoredExtraordinaryMeetingStartsWithTheNumberHidden)
{
    SaveConfiguration(db, 999, true, 6, {0, 0, 800, 600});
    FSettings.Load(LoadConfiguration(db, {0, 0, 800, 600}));
    TSessionPanel& p = Panel();
    EXPECT_TRUE(p.cbOrdinare->isChecked());
    EXPECT_TRUE(p.spinSession->isHidden());
    EXPECT_TRUE(p.cbContinue->isChecked());
    EXPECT_EQ(p.spinProtocol->value(), 6);
}

// Typing 999 makes the meeting extraordinary: the settings take 999, the protocol restarts at 1
// (hence lime), the session field hides, and the row becomes "999 false 1".
TEST_F(SessionPanelTest, TypedExtraordinaryNumberAndBack)
{
    TSessionPanel& p = Panel();
    Type(p.spinSession, "999");
    EXPECT_EQ(FSettings.Session(), 999);
    EXPECT_TRUE(p.cbOrdinare->isChecked());
    EXPECT_EQ(p.spinProtocol->value(), 1);
    EXPECT_EQ(p.spinProtocol->palette().color(QPalette::Base), kLimeBase);
    EXPECT_TRUE(p.spinSession->isHidden());
    EXPECT_EQ(Row(), "999 false 1");

    // Unticking brings the session field back, still holding 999.
    p.cbOrdinare->click();
    EXPECT_FALSE(p.cbOrdinare->isChecked());
    EXPECT_FALSE(FSettings.Extraordinary());
    EXPECT_FALSE(p.spinSession->isHidden());
    EXPECT_EQ(p.spinSession->value(), 999);

    // Another number and back to 999 ticks it again.
    Type(p.spinSession, "12");
    EXPECT_FALSE(p.cbOrdinare->isChecked());
    Type(p.spinSession, "999");
    EXPECT_TRUE(p.cbOrdinare->isChecked());
    // None of these changes asked the user anything.
    EXPECT_TRUE(FQuestions->Asked().isEmpty());
}

TEST_F(SessionPanelTest, ProtocolColour)
{
    struct Case {
        int protocol;
        bool lime;
    };
    // The values go back and forth so that both turning the colour on and turning it off are
    // checked; the last value, 999, is what the row must hold.
    const Case cases[] = {{2, false}, {1, true}, {1000, false}, {1, true}, {999, false}};
    TSessionPanel& p = Panel();
    // The panel's own Base colour, which the protocol field returns to. It must differ from lime,
    // or the check could not tell the two states apart.
    const QColor window = p.palette().color(QPalette::Base);
    ASSERT_NE(window, kLimeBase);
    for (const Case& c : cases) {
        p.spinProtocol->setValue(c.protocol);
        EXPECT_EQ(FSettings.Protocol(), c.protocol);
        EXPECT_EQ(p.spinProtocol->palette().color(QPalette::Base), c.lime ? kLimeBase : window) << c.protocol;
        // And the field is painted so.
        const QImage shot = p.spinProtocol->grab().toImage();
        // Counting pixels checks what is painted, not just the palette: more than a quarter of the
        // grab must be lime exactly when lime is expected.
        int lime = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                lime += QColor(shot.pixel(x, y)) == kLimeBase;
        EXPECT_EQ(lime > shot.width() * shot.height() / 4, c.lime) << c.protocol;
    }
    EXPECT_EQ(Row(), "3 false 999");
}

// Every change goes through the settings' own handlers rather than the panel's widgets. Session
// 999 also ticks extraordinary and resets the protocol to 1, and TestModeClick flips test mode
// from its starting on to off. The slots count any change signal from the panel's fields.
TEST_F(SessionPanelTest, ChangesMadeOutsideThePanelAreShownWithoutRunningItsHandlers)
{
    // As replication on a clone changes the settings.
    TSessionPanel& p = Panel();
    int signalled = 0;
    const auto count = [&] { ++signalled; };
    for (QSpinBox* spin : {p.spinSession, p.spinProtocol, p.spinGarnitura})
        QObject::connect(spin, &QSpinBox::valueChanged, count);
    for (QCheckBox* box : {p.cbOrdinare, p.cbContinue, p.CheckBox3})
        QObject::connect(box, &QCheckBox::toggled, count);
    QObject::connect(p.N32, &QAction::toggled, count);
    FSettings.spinSessionChange(999);
    FSettings.cbContinueClick(true);
    FSettings.spinGarnituraChange(44);
    FSettings.CheckBox3Click(true);
    FSettings.TestModeClick();
    // Taken after the settings have sent their own messages, so the later comparison isolates
    // whatever the panel does while it updates.
    const auto trail = FOut.Trail();
    // Delivers the panel's updates before the fields are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.spinSession->value(), 999);
    EXPECT_TRUE(p.spinSession->isHidden());
    EXPECT_TRUE(p.cbOrdinare->isChecked());
    EXPECT_TRUE(p.cbContinue->isChecked());
    EXPECT_EQ(p.spinProtocol->value(), 1);
    EXPECT_EQ(p.spinProtocol->palette().color(QPalette::Base), kLimeBase);
    EXPECT_EQ(p.spinGarnitura->value(), 44);
    EXPECT_TRUE(p.CheckBox3->isChecked());
    EXPECT_FALSE(p.N32->isChecked());
    // The fields were set quietly: no change signal, nothing more written or sent.
    EXPECT_EQ(signalled, 0);
    EXPECT_EQ(FOut.Trail(), trail);
    EXPECT_EQ(Row(), "999 true 1");
}

TEST_F(SessionPanelTest, TestMenuItemAndTheOperatorsTestFromAnotherThread)
{
    // The highest existing log id (0 on an empty table, through coalesce), so the final query sees
    // only the entries this test adds.
    const std::string before = Query1("select coalesce(max(log_id), 0) from vote.system_log");
    TSessionPanel& p = Panel();
    std::vector<bool> told;
    p.SetOnTestFlag([&](bool test) { told.push_back(test); });

    // From its checked start, triggering N32 turns test mode off in the settings and on the item.
    p.N32->trigger();
    EXPECT_FALSE(FSettings.Test());
    EXPECT_FALSE(p.N32->isChecked());

    // The Operator's "TEST" flips the flag in a connection thread; the menu
    // item follows once the main thread handles its events.
    std::thread connection([&] { FSettings.TestModeClick(); });
    // After join the flag is already changed, but the item stays unchecked until processEvents, so
    // the panel's update runs on the main thread and not in the caller's.
    connection.join();
    EXPECT_TRUE(FSettings.Test());
    EXPECT_FALSE(p.N32->isChecked());
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.N32->isChecked());

    p.N32->trigger();
    EXPECT_FALSE(p.N32->isChecked());
    // The first true is reported while N32 was still checked, before any trigger. Then come off,
    // on from the thread and off again; the system log gets one line for each of the three
    // changes.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(Query1("select string_agg(description, ',' order by log_id) from vote.system_log where log_id > " +
                     before),
              "Рабочее заседание,Тестовое заседание,Рабочее заседание");
}

// Fifty-one values, 10 to 60, are posted from another thread; one round of processEvents leaves
// the field at the last one.
TEST_F(SessionPanelTest, ManyChangesFromAnotherThreadEndInTheLastValue)
{
    TSessionPanel& p = Panel();
    std::thread replication([&] {
        for (int n = 10; n <= 60; ++n)
            FSettings.spinGarnituraChange(n);
    });
    replication.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.spinGarnitura->value(), 60);
}

// With the database closed every save fails. Each case must add an Error message with text and
// show the old values at once and again after queued events run, so no late update brings back the
// refused value.
TEST_F(SessionPanelTest, RefusedChangeShowsTheErrorAndTheFieldGoesBack)
{
    struct Case {
        const char* name;
        std::function<void(TSessionPanel&)> change;
        std::function<bool(TSessionPanel&)> shownBack;
    };
    const Case cases[] = {
        {"protocol", [](TSessionPanel& p) { p.spinProtocol->setValue(7); },
         [](TSessionPanel& p) { return p.spinProtocol->value() == 4; }},
        {"typed number", [](TSessionPanel& p) { Type(p.spinSession, "999"); },
         [](TSessionPanel& p) {
             // A refused 999 is undone as a whole: the extraordinary box is unticked, the field is
             // visible, and the protocol is back at 4 rather than the reset value 1.
             return p.spinSession->value() == 3 && !p.cbOrdinare->isChecked() && !p.spinSession->isHidden() &&
                    p.spinProtocol->value() == 4;
         }},
        {"extraordinary", [](TSessionPanel& p) { p.cbOrdinare->click(); },
         [](TSessionPanel& p) { return !p.cbOrdinare->isChecked() && p.spinSession->value() == 3; }},
        {"continuation", [](TSessionPanel& p) { p.cbContinue->click(); },
         [](TSessionPanel& p) { return !p.cbContinue->isChecked(); }},
    };
    TSessionPanel& p = Panel();
    // Closed once; every case in the loop runs against the same closed database.
    db.Close();
    for (const Case& c : cases) {
        // Counts the earlier questions, so each case must add at least one of its own.
        const auto asked = FQuestions->Asked().size();
        c.change(p);
        ASSERT_GT(FQuestions->Asked().size(), asked) << c.name;
        const TMessageQuestion& shown = FQuestions->Asked().back().message;
        EXPECT_EQ(shown.kind, TMsgKind::Error) << c.name;
        EXPECT_FALSE(shown.text.isEmpty()) << c.name;
        EXPECT_TRUE(c.shownBack(p)) << c.name;
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.shownBack(p)) << c.name;
    }
    EXPECT_TRUE(FOut.queued.empty());
    EXPECT_EQ(FSettings.Session(), 3);
    EXPECT_EQ(FSettings.Protocol(), 4);
}

// A non-master panel, its menu item and every child widget are disabled, yet values pushed through
// the settings still appear. SetMaster(true) enables them all again.
TEST_F(SessionPanelTest, OnlyTheMasterChangesTheSettings)
{
    TSessionPanel& p = Panel();
    p.SetMaster(false);
    EXPECT_FALSE(p.isEnabled());
    EXPECT_FALSE(p.N32->isEnabled());
    // Taken once, so the re-enable check covers the same widgets.
    const auto fields = p.findChildren<QWidget*>();
    ASSERT_FALSE(fields.isEmpty());
    for (QWidget* field : fields)
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    // A clone's fields still follow the settings.
    FSettings.spinSessionChange(8);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.spinSession->value(), 8);

    p.SetMaster(true);
    EXPECT_TRUE(p.N32->isEnabled());
    for (QWidget* field : fields)
        EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();
}

TEST_F(SessionPanelTest, VoteTimeFromTheConfigurationAndTheField)
{
    struct Case {
        int32_t stored;
        int32_t voteTime;
    };
    // The vote time is the stored interval clamped to 0..1000: 5000 gives 1000 and -3 gives 0.
    const Case cases[] = {{0, 0}, {45, 45}, {1000, 1000}, {5000, 1000}, {-3, 0}};
    for (const Case& c : cases) {
        FConfiguration.voteInterval = c.stored;
        // A panel built without a menu, made afresh and destroyed on each pass.
        TSessionPanel panel(FSettings, FConfiguration);
        EXPECT_EQ(panel.VoteTime(), c.voteTime) << c.stored;
        EXPECT_EQ(panel.spinVoteTime->value(), c.voteTime) << c.stored;
    }
    FConfiguration.voteInterval = 20;
    TSessionPanel& p = Panel();
    p.spinVoteTime->setValue(90);
    std::atomic<int32_t> seen{-1};
    // VoteTime read from another thread returns the field's 90, set on the main thread.
    std::thread tick([&] { seen = p.VoteTime(); });
    tick.join();
    EXPECT_EQ(seen.load(), 90);
    // Nothing of it is kept or sent.
    EXPECT_TRUE(FOut.queued.empty());
}

TEST_F(SessionPanelTest, ElectedDeputiesAreShownReadOnly)
{
    TSessionPanel& p = Panel();
    // The elected count goes into a read-only field, so typing over it leaves 57.
    p.SetElected(57);
    EXPECT_EQ(p.spinDeputates->value(), 57);
    EXPECT_TRUE(p.spinDeputates->isReadOnly());
    Type(p.spinDeputates, "3");
    EXPECT_EQ(p.spinDeputates->value(), 57);
}

} // namespace
} // namespace rudivi::server
