// The Operator's window on the offscreen platform against the real Server,
// Padmux and PostgreSQL: the controls start a registration and votes, the
// gauge counts down with its sounds, the lists fill from the push, and the
// lost link brings the dialog up until the Server is back.
#include "operator/app/form_main.h"

#include "controls/forms/glass_btn.h"
#include "controls/forms/unit_zzz.h"
#include "controls/tests/glass_look.h"
#include "operator/app/agenda_list_box.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/agenda_text.h"
#include "runtime/myfuncs.h"
#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "testing/serverfixture/server_fixture.h"
#include "controls/sound.h"
#include "testing/sntp/fake_sntp_server.h"
#include "testing/tones/private_pulse.h"
#include "testing/tones/wave_files.h"
#include "testing/wsclient/ws_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace operator_desk;
using rudivi::controls::TGlassBtnA;
using rudivi::controls::testing::FaceLight;
using rudivi::controls::testing::PictureInWindow;
using rudivi::controls::testing::StepAnimation;
using rudivi::link::TArrayOfVariant;
using rudivi::link::TVariant;
using rudivi::server::testing::kPatienceMs;
using rudivi::server::testing::TServerFolder;
using rudivi::server::testing::TServerRun;
using rudivi::testing::TWsClient;

namespace {

// How much darker (in red + green + blue) a pressed face is than a raised one
// at least: the frames are drawn so that the difference is plain.
constexpr int kDownDarker = 60;

class OperatorWindow : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through testing/run-suite.sh";
        FEnv = *env;
        FCase = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        FFolder = std::make_unique<TServerFolder>(FEnv, "opw_" + FCase.toLower().left(50).toStdString(), true);
        StartServer();
        FBoard = LogIn(QStringLiteral("Boardex"));
        WriteSettings();
        auto scripted = std::make_unique<rudivi::TScriptedQuestions>();
        FQuestions = scripted.get();
        FPrevious = rudivi::SetQuestions(std::move(scripted));
    }

    void TearDown() override
    {
        FForm.reset();
        if (HasFailure()) {
            if (FServer)
                std::cout << FServer->Output().toStdString() << std::endl;
            std::cout << FLog.join(QLatin1Char('\n')).toStdString() << std::endl;
        }
        FAgenda.reset();
        FBoard.reset();
        FServer.reset();
        rudivi::SetQuestions(std::move(FPrevious));
        TWidgetTest::TearDown();
    }

    void StartServer()
    {
        FServer = std::make_unique<TServerRun>(*FFolder);
        // A Server under the sanitizers on a loaded machine may take long to start.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3 * kPatienceMs && !MeetingDecided())
            FServer->WaitForLine(QStringLiteral("заседание"), 500);
        ASSERT_TRUE(MeetingDecided()) << FServer->Output().toStdString();
    }

    bool MeetingDecided() const
    {
        return FServer->HasLine(QStringLiteral("Рабочее заседание?» — ответ")) ||
               FServer->HasLine(QStringLiteral("Тестовое заседание"));
    }

    void WriteSettings()
    {
        rudivi::TMyIniFile ini(FProgramDir.path() + QStringLiteral("/Operator.cfg"));
        ini.WriteString(QStringLiteral("NTP"), QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        ini.WriteInteger(QStringLiteral("Times"), QStringLiteral("Rudivi"), 2);
        ini.WriteInteger(QStringLiteral("Times"), QStringLiteral("SignalTimer"), 60);
        ini.FlushIni();
    }

    std::unique_ptr<TWsClient> LogIn(const QString& login)
    {
        auto client = std::make_unique<TWsClient>(QStringLiteral("127.0.0.1"), 33000);
        QElapsedTimer waited;
        waited.start();
        while (!client->LogIn(login) && waited.elapsed() < kPatienceMs)
            QThread::msleep(200);
        EXPECT_TRUE(client->Connected()) << login.toStdString();
        client->StartPinging(100);
        return client;
    }

    // The window made and started as the program does, sounds and log lines
    // recorded; with realSound the window plays them on the sound server.
    void OpenWindow(bool realSound = false)
    {
        TFormOptions options;
        options.programDir = FProgramDir.path();
        options.link.log = [this](const QString& text) { FLog << text; };
        options.link.ntp.setClock = [](std::chrono::system_clock::time_point, QString*) { return true; };
        options.link.ntp.timeoutMs = 1000;
        if (!realSound)
            options.playSound = [this](const QString& file) { FSounds << QFileInfo(file).fileName(); };
        FForm = std::make_unique<TformMain>(std::move(options));
        ASSERT_TRUE(FForm->FormCreate()) << FLog.join(QLatin1Char('\n')).toStdString();
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }

    // Runs the window's events until the condition holds.
    bool WaitUntil(const std::function<bool()>& condition, int ms = kPatienceMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (waited.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    std::optional<rudivi::testing::TWsPush> BoardGot(const QString& verb, std::size_t count = 1)
    {
        if (!WaitUntil([&] { return FBoard->PushesOf(verb).size() >= count; }))
            return std::nullopt;
        return FBoard->PushesOf(verb)[count - 1];
    }

    template <typename T = QWidget>
    T* Control(const char* name)
    {
        auto* control = qobject_cast<T*>(FForm->Control(QString::fromLatin1(name)));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    void Click(const char* name)
    {
        QWidget* control = Control(name);
        ASSERT_TRUE(control && control->isVisible() && control->isEnabled()) << name;
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    }

    // A double click on a list's row as a person makes it: press, release, then the double click.
    void DoubleClick(QListWidget* list, int row)
    {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QString Text(const char* name) { return Control<QLabel>(name)->text(); }

    // The button's own timer has run its animation to the end.
    bool Settled(TGlassBtnA* button)
    {
        return WaitUntil([&] { return !button->TimerActive(); });
    }
    bool Settled(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            if (!Settled(Control<TGlassBtnA>(name)))
                return false;
        return true;
    }

    QString Panel(int index) { return FForm->StatusBar1()->PanelText(index); }

    QColor PixelAt(QWidget* widget, QPoint at)
    {
        return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
    }

    // A picture of the window, kept beside the program folder's files (and
    // copied where RUDIVI_KEEP_GRABS names a folder).
    void SaveGrab(const QString& name)
    {
        const QImage picture = FForm->grab().toImage();
        const QString file = FProgramDir.path() + QLatin1Char('/') + name + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(file));
        const QString keep = qEnvironmentVariable("RUDIVI_KEEP_GRABS");
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            QFile::remove(keep + QLatin1Char('/') + name + QStringLiteral(".png"));
            QFile::copy(file, keep + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        std::cout << "window picture: " << file.toStdString() << std::endl;
    }

    rudivi::testing::PgTestEnv FEnv;
    QString FCase;
    QTemporaryDir FProgramDir;
    rudivi::testing::TLoopbackNtp FNtp;
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
    std::unique_ptr<TWsClient> FBoard;
    std::unique_ptr<TWsClient> FAgenda;
    rudivi::TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<rudivi::TQuestions> FPrevious;
    QStringList FLog;
    QStringList FSounds;
    std::unique_ptr<TformMain> FForm;
};

// A line of a million characters and 100 000 lines put into the store
// beside the verbs (as the Server's "Записать файл в DB" does, past what
// "SAVETEXT" takes): the window's start lists them within their bounds, the
// long item drawn and measured like any other, and logs each cut. (The
// reader's own test takes an 8-million-character line; here the line stays
// within what the link carries inside its reply time under the sanitizers.)
TEST_F(OperatorWindow, HugeStoredListsAreCutToTheirBoundsAtTheStart)
{
    rudivi::server::TDbQueue queue;
    rudivi::server::TDatabase db(queue);
    db.Open(FEnv.ConnectionString("opw_" + FCase.toLower().left(50).toStdString()));
    QString many;
    for (int i = 0; i < 100'000; ++i)
        many += QStringLiteral("Инициатива %1\r\n").arg(i);
    const QString longLine(1'000'000, QChar(u'ж'));
    const std::pair<QString, QString> files[] = {
        {QStringLiteral("agenda.agdm"), longLine + QStringLiteral("\r\nО бюджете\tBudget\r\n")},
        {QStringLiteral("agenda.agdi"), many},
    };
    for (const auto& [name, text] : files)
        db.Exec(QStringLiteral("insert into files.dbfs (filename, data) values (:f, :d) "
                               "on conflict (filename) do update set data = excluded.data"),
                {name, rudivi::WideToBytes(text)});
    db.Close();
    OpenWindow();
    TAgendaListBox* main = FForm->List(TListId::Main);
    ASSERT_EQ(main->count(), 2);
    EXPECT_EQ(main->item(0)->text(), longLine.left(rudivi::kMaxAgendaLineLength));
    EXPECT_EQ(main->item(1)->text(), QStringLiteral("О бюджете\tBudget"));
    TAgendaListBox* init = FForm->List(TListId::Init);
    ASSERT_EQ(init->count(), rudivi::kMaxAgendaItems);
    EXPECT_EQ(init->item(init->count() - 1)->text(), QStringLiteral("Инициатива %1").arg(rudivi::kMaxAgendaItems - 1));
    const QString log = FLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("\"agenda.agdm\": строк длиннее %1").arg(rudivi::kMaxAgendaLineLength)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"agenda.agdi\": строк 100000"))) << log.toStdString();
    // The long item is drawn on its page like any other.
    FForm->PageControl1()->setCurrentIndex(0);
    main->scrollToTop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->grab().isNull());
}

} // namespace

TEST_F(OperatorWindow, StartsInLayoutV2WithItsCaptionsTitleAndStatusBar)
{
    OpenWindow();
    EXPECT_TRUE(FForm->windowTitle().startsWith(QStringLiteral("Оператор (v")));
    // The clock's line comes when its request ends.
    EXPECT_TRUE(rudivi::testing::ProcessEventsUntil(
        [&] { return FLog.contains(QStringLiteral("Время получено от 127.0.0.1")); }));
    EXPECT_TRUE(FLog.filter(QStringLiteral("Найден сервер по адресу ")).size() == 1);
    EXPECT_TRUE(Text("Label2").endsWith(QStringLiteral("заседание Высшей Палаты Области Вельмор")));
    EXPECT_EQ(Control<TGlassBtnA>("Button19")->Caption(), QStringLiteral("Регистрация (поименно)"));
    EXPECT_EQ(Control<TGlassBtnA>("Button16")->Caption(), QStringLiteral("3 минуты"));
    EXPECT_EQ(Control<TGlassBtnA>("Button14")->Caption(), QStringLiteral("+ 30 сек"));

    // Shown, the desk is in layout V2: the roll-call and secret controls hidden,
    // the speaker pages on the second page control.
    const int ppi = FForm->logicalDpiX();
    EXPECT_TRUE(FForm->LayoutV2());
    EXPECT_EQ(Control("BtnStart")->geometry(), Scale(11, 720, 186, 70, ppi));
    EXPECT_EQ(Control("Button21")->geometry(), Scale(8, 4, 186, 60, ppi)) << "the presets on top";
    EXPECT_EQ(Control("Button19")->geometry(), Scale(208, 445, 186, 70, ppi));
    EXPECT_TRUE(Control("Button19")->isVisible());
    EXPECT_FALSE(Control("btnSecret")->isVisible());
    EXPECT_FALSE(Control("Button7")->isVisible());
    EXPECT_TRUE(FForm->PageControl2()->isVisible());
    EXPECT_FALSE(FForm->PageControl1()->isTabVisible(static_cast<int>(TListId::Speech)));
    Click("ToggleSwitch1");
    EXPECT_FALSE(FForm->LayoutV2());
    EXPECT_EQ(Control("BtnStart")->geometry(), Scale(24, 678, 160, 60, ppi));
    EXPECT_EQ(Control("btnAnthem2")->geometry(), Scale(104, 331, 90, 32, ppi));
    EXPECT_TRUE(Control("btnSecret")->isVisible());
    EXPECT_FALSE(FForm->PageControl2()->isVisible());
    EXPECT_TRUE(FForm->PageControl1()->isTabVisible(static_cast<int>(TListId::Speech)));

    // Panel 0 is the clock on light green; panel 1 the Server's address.
    ASSERT_TRUE(WaitUntil([&] { return !Panel(0).isEmpty(); }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d, \\d\\d\\.\\d\\d\\.\\d\\d$")).match(Panel(0)).hasMatch())
        << Panel(0).toStdString();
    EXPECT_FALSE(Panel(1).isEmpty());
    const QRect clock = FForm->StatusBar1()->PanelRect(0);
    EXPECT_EQ(PixelAt(FForm->StatusBar1(), QPoint(clock.right() - 4, clock.center().y())), QColor(0xA0, 0xFF, 0xA0));
}

TEST_F(OperatorWindow, RegistrationAndASecretVoteRunFromTheControls)
{
    OpenWindow();
    Click("Button19");
    EXPECT_TRUE(Control<TGlassBtnA>("Button19")->Down());
    Click("BtnStart");
    const auto run = BoardGot(QStringLiteral("RUN"));
    ASSERT_TRUE(run);
    ASSERT_EQ(run->Values.size(), 3);
    EXPECT_EQ(run->Values[0].Type(), rudivi::link::VarType::Integer);
    EXPECT_EQ(run->Values[0].AsInteger(), 2);
    EXPECT_EQ(run->Values[1].Type(), rudivi::link::VarType::Cardinal);
    EXPECT_EQ(run->Values[1].AsInt64(), 2);
    EXPECT_FALSE(run->Values[2].AsBoolean());
    EXPECT_TRUE(Control("Gauge")->isVisible());
    EXPECT_EQ(Text("lbGauge"), QStringLiteral("Регистрация (поименно)"));
    ASSERT_TRUE(WaitUntil([&] { return !FSounds.isEmpty(); })) << "the start sound follows a moment after";
    EXPECT_EQ(FSounds, QStringList{QStringLiteral("Run.wav")});
    ASSERT_TRUE(WaitUntil([&] { return Text("Label5") == QStringLiteral("00:02"); }));
    // The gauge's colours: red progress from the left, green ahead of it.
    ASSERT_TRUE(WaitUntil([&] { return FForm->Desk().Gauge().Progress() > 3; }));
    QWidget* gauge = Control("Gauge");
    EXPECT_EQ(PixelAt(gauge, QPoint(1, gauge->height() / 2)), QColor(Qt::red));
    EXPECT_EQ(PixelAt(gauge, QPoint(gauge->width() - 2, gauge->height() / 2)), QColor(Qt::green));

    ASSERT_TRUE(WaitUntil([&] { return !Control("Gauge")->isVisible(); }));
    EXPECT_EQ(FSounds, (QStringList{QStringLiteral("Run.wav"), QStringLiteral("Stop.wav")}));
    EXPECT_TRUE(Text("Label5").isEmpty());
    EXPECT_TRUE(Text("lbGauge").isEmpty());
    EXPECT_TRUE(BoardGot(QStringLiteral("REGIST")));

    // "тест": the warning in panel 2 on light red.
    Click("btnTest");
    EXPECT_EQ(Panel(2), kTestWarning);
    const QRect warning = FForm->StatusBar1()->PanelRect(2);
    EXPECT_EQ(PixelAt(FForm->StatusBar1(), QPoint(warning.right() - 4, warning.center().y())),
              rudivi::ColorFromBGR(0xC0C0FF));

    // Mode 9 with "тайное" (layout V1, where the button shows) is secret.
    Click("ToggleSwitch1");
    Click("Button3");
    Click("btnSecret");
    EXPECT_FALSE(Control("Button7")->isEnabled()) << "roll-call votes cannot be secret";
    Click("BtnStart");
    const auto secret = BoardGot(QStringLiteral("RUN"), 2);
    ASSERT_TRUE(secret) << FLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(secret->Values.value(0).AsInteger(), 9);
    EXPECT_TRUE(secret->Values.value(2).AsBoolean());
    ASSERT_TRUE(WaitUntil([&] { return !Control("Gauge")->isVisible(); }));
    EXPECT_FALSE(Control<TGlassBtnA>("btnSecret")->Down()) << "released at the end of the countdown";
    EXPECT_TRUE(Control("Button7")->isEnabled());
    EXPECT_TRUE(BoardGot(QStringLiteral("VOTE")));
}

TEST_F(OperatorWindow, SpeechTimePausesStopsAndClears)
{
    OpenWindow();
    Click("Button16");
    EXPECT_EQ(Text("Label1"), QStringLiteral("3 минуты"));
    Click("Button14");
    EXPECT_EQ(Text("Label1"), QStringLiteral("3 минуты 30 сек"));
    Click("BtnStart");
    const auto run = BoardGot(QStringLiteral("RUN"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Values.value(0).AsInteger(), 1);
    EXPECT_EQ(run->Values.value(1).AsInt64(), 210);
    EXPECT_EQ(Text("lbGauge"), QStringLiteral("Время для выступления\n3 минуты 30 сек"));
    ASSERT_TRUE(WaitUntil([&] { return Text("Label5") == QStringLiteral("03:30"); }));
    auto* pauseButton = Control<TGlassBtnA>("btnPause");
    const QImage running = PictureInWindow(pauseButton);
    Click("btnPause");
    const auto pause = BoardGot(QStringLiteral("PAUSE"));
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->Values.value(0).AsBoolean());
    ASSERT_TRUE(WaitUntil([&] { return Text("Label5") == QStringLiteral("пауза"); }));
    ASSERT_TRUE(Settled(pauseButton));
    EXPECT_TRUE(pauseButton->Down()) << "\"пауза\" shows the pause";
    EXPECT_LT(FaceLight(pauseButton), FaceLight(running) - kDownDarker);
    Click("btnClear");
    EXPECT_TRUE(FBoard->PushesOf(QStringLiteral("CLEAR")).empty()) << "no clearing while counting";
    Click("btnStop");
    EXPECT_TRUE(BoardGot(QStringLiteral("STOP")));
    EXPECT_FALSE(Control("Gauge")->isVisible());
    EXPECT_TRUE(FSounds.isEmpty()) << "a stopped speech plays nothing";
    ASSERT_TRUE(Settled(pauseButton));
    EXPECT_EQ(PictureInWindow(pauseButton), running) << "the pause ends with the countdown";
    ASSERT_TRUE(WaitUntil([&] { return Control("BtnStart")->isEnabled(); }));
    Click("btnClear");
    EXPECT_TRUE(BoardGot(QStringLiteral("CLEAR")));
    EXPECT_FALSE(Control<TGlassBtnA>("Button16")->Down());
    EXPECT_EQ(Text("Label1"), QStringLiteral("3 минуты 30 сек")) << "clearing leaves the duration text";
    EXPECT_TRUE(Text("lbGauge").isEmpty());
}

TEST_F(OperatorWindow, ListsFillFromThePushAndADoubleClickGoesToTheBoard)
{
    FAgenda = LogIn(QStringLiteral("Agenda"));
    ASSERT_EQ(FAgenda->Send(QStringLiteral("SAVETEXT"),
                            {TVariant::Text(QStringLiteral("meeting.txt")),
                             TVariant::Text(QStringLiteral("Пятое заседание\tFifth meeting\r\n"))})
                  .Header,
              QStringLiteral("OK"));
    OpenWindow();
    const QString item1 = QStringLiteral("1. О бюджете <b>области</b>\t1. Budget");
    const QString item2 = QStringLiteral("3D-печать в школах\t3D printing");
    const QString item3 = QStringLiteral("2. О дорогах");
    ASSERT_EQ(FAgenda->Send(QStringLiteral("AGENDA"),
                            {TVariant::Text(item1 + "\r\n" + item2 + "\r\n" + item3 + "\r\n"), TVariant::Text(QString()),
                             TVariant::Text(QString()), TVariant::Text(QStringLiteral("Иванов\tIvanov\r\nПетров\tPetrov\r\nПавлов\tPavlov\r\n"))})
                  .Header,
              QStringLiteral("OK"));
    TAgendaListBox* main = FForm->List(TListId::Main);
    ASSERT_TRUE(WaitUntil([&] { return main->count() == 3; })) << "reloaded after the push";
    EXPECT_EQ(FForm->List(TListId::Speech)->count(), 3);

    DoubleClick(main, 0);
    const auto chapter = BoardGot(QStringLiteral("CHAPTER"), 1);
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->Values.value(1).AsText(), QStringLiteral("О бюджете <b>области</b>"));
    EXPECT_EQ(Text("Label3"), QStringLiteral("1. О бюджете <b>области</b>"));
    EXPECT_EQ(Control<QLabel>("Label3")->textFormat(), Qt::PlainText);

    // The colours: the current item light green, a line without a Velmor
    // text light red, even rows a shade lighter; the selection off.
    main->clearSelection();
    main->setCurrentRow(-1);
    for (int row = 0; row < 3; ++row) {
        const QRect rect = main->visualItemRect(main->item(row));
        const QColor expected = TAgendaItemDelegate::RowColour(main->item(row)->text(), row, row == 0, false);
        EXPECT_EQ(PixelAt(main->viewport(), rect.topLeft() + QPoint(2, 4)), expected) << row;
    }
    EXPECT_EQ(TAgendaItemDelegate::RowColour(item2, 1, false, false), rudivi::ColorFromBGR(0xF0F0F0));
    EXPECT_EQ(PixelAt(main->viewport(), main->visualItemRect(main->item(1)).topLeft() + QPoint(2, 4)),
              rudivi::ColorFromBGR(0xF0F0F0));
    EXPECT_EQ(ItemBaseColour(item3, false), 0xF0F0FFu) << "a line without a Velmor text is light red";
    SaveGrab(QStringLiteral("operator-lists"));

    // A second item: the first goes to the past list, on screen and in the store.
    DoubleClick(main, 1);
    const auto second = BoardGot(QStringLiteral("CHAPTER"), 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Values.value(1).AsText(), QStringLiteral("3D-печать в школах")) << "3D-печать keeps its digit";
    ASSERT_TRUE(WaitUntil([&] { return main->count() == 2; }));
    const auto past = FAgenda->Send(QStringLiteral("LOADTEXT"), {TVariant::Text(QStringLiteral("past.txt"))});
    EXPECT_EQ(past.Values.value(0).AsText(), item1 + "\r\n");

    // The meeting button sends the meeting line; a speaker goes with "Выступает".
    Click("btnMeeting");
    const auto meeting = BoardGot(QStringLiteral("CHAPTER"), 3);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->Values.value(1).AsText(), QStringLiteral("Пятое заседание"));
    TAgendaListBox* speakers = FForm->List(TListId::Speech);
    DoubleClick(speakers, 1);
    const auto speaker = BoardGot(QStringLiteral("SPEAKER"));
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->Values.value(0).AsText(), QStringLiteral("Петров"));
    EXPECT_EQ(Text("lbSpeaker"), QStringLiteral("Выступает Петров"));

    // The search field picks the first speaker starting with its text; Enter the next one.
    speakers->setCurrentRow(0);
    auto* edit1 = Control<QLineEdit>("Edit1");
    edit1->insert(QStringLiteral("П")); // typed (QTest types ASCII only)
    EXPECT_EQ(speakers->currentRow(), 1);
    QTest::keyClick(edit1, Qt::Key_Return);
    EXPECT_EQ(speakers->currentRow(), 2);
    // "Шаблоны" shown: line 0 is the time stamp; the page change empties the field.
    FForm->PageControl1()->setCurrentIndex(static_cast<int>(TListId::Pattern));
    EXPECT_TRUE(FForm->List(TListId::Pattern)->item(0)->text().startsWith(QLatin1Char('@')));
    EXPECT_TRUE(edit1->text().isEmpty());
}

// The run log holds each push once, as its verb and parameter count: the
// agenda the Agenda sends and the meeting the test switch changes.
// At the designed 1280 x 880 the longest meeting title (extraordinary, a
// continuation, in test mode) and a long current item show whole: each
// label is as tall as its wrapped text, and what lies below moves down.
TEST_F(OperatorWindow, TheTitleAndTheCurrentItemShowWhole)
{
    // An extraordinary meeting that continues.
    FServer.reset();
    {
        rudivi::server::TDbQueue queue;
        rudivi::server::TDatabase db(queue);
        db.Open(FEnv.ConnectionString("opw_" + FCase.toLower().left(50).toStdString()));
        db.Exec(QStringLiteral("update files.configuration set session = 999, continue = true"));
        db.Close();
    }
    StartServer();
    FBoard = LogIn(QStringLiteral("Boardex"));
    FAgenda = LogIn(QStringLiteral("Agenda"));
    OpenWindow();
    ASSERT_EQ(FForm->size(), QSize(TformMain::kDesignWidth, TformMain::kDesignHeight));
    Click("btnTest");
    const QString title = QStringLiteral("ТЕСТ Внеочередное заседание Высшей Палаты Области Вельмор (продолжение)");
    ASSERT_TRUE(WaitUntil([&] { return Text("Label2") == title; })) << Text("Label2").toStdString();

    // An item of 165 characters.
    QString item = QStringLiteral("1. О проекте закона Области Вельмор «О внесении изменений в закон об областном "
                                  "бюджете на 2027 год и на плановый период 2028 и 2029 годов» (второе чтение)");
    while (item.size() < 165)
        item += QStringLiteral(" и");
    item.truncate(165);
    if (item.endsWith(u' '))
        item[164] = u'и';
    ASSERT_EQ(FAgenda->Send(QStringLiteral("AGENDA"), {TVariant::Text(item + QStringLiteral("\tItem\r\n")),
                                                       TVariant::Text(QString()), TVariant::Text(QString()),
                                                       TVariant::Text(QString())})
                  .Header,
              QStringLiteral("OK"));
    TAgendaListBox* main = FForm->List(TListId::Main);
    ASSERT_TRUE(WaitUntil([&] { return main->count() == 1; }));
    DoubleClick(main, 0);
    ASSERT_TRUE(WaitUntil([&] { return Text("Label3") == item; })) << Text("Label3").toStdString();
    QCoreApplication::processEvents();

    QWidget* client = FForm->Control(QStringLiteral("Client"));
    ASSERT_NE(client, nullptr);
    QWidget* gauge = FForm->Control(QStringLiteral("GaugePanel"));
    QWidget* pages = FForm->Control(QStringLiteral("PageControl1"));
    ASSERT_TRUE(gauge && pages);
    for (const char* name : {"Label2", "Label3"}) {
        QLabel* label = Control<QLabel>(name);
        EXPECT_TRUE(label->wordWrap()) << name;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << ": the whole text";
        EXPECT_TRUE(client->rect().contains(label->geometry())) << name;
    }
    QLabel* label2 = Control<QLabel>("Label2");
    QLabel* label3 = Control<QLabel>("Label3");
    QLabel* speaker = Control<QLabel>("lbSpeaker");
    // The 165 characters take three lines at the designed width.
    EXPECT_GT(label3->heightForWidth(label3->width()), 2 * QFontMetrics(label3->font()).lineSpacing());
    // Nothing lies over them: the gauge, the item, the speaker and the lists follow one another.
    EXPECT_LE(label2->geometry().bottom(), gauge->geometry().top());
    EXPECT_LE(gauge->geometry().bottom(), label3->geometry().top());
    EXPECT_LE(label3->geometry().bottom(), speaker->geometry().top());
    EXPECT_LE(speaker->geometry().bottom(), pages->geometry().top());
    EXPECT_GT(pages->height(), 200) << "the lists keep their room";
    SaveGrab(QStringLiteral("operator-long-title-and-item"));

    // "Стереть" empties the item: the lists come back up.
    const int listsTop = pages->geometry().top();
    Click("btnClear");
    ASSERT_TRUE(WaitUntil([&] { return Text("Label3").isEmpty(); }));
    EXPECT_LT(pages->geometry().top(), listsTop);
}

TEST_F(OperatorWindow, EachPushIsWrittenToTheRunLogOnce)
{
    OpenWindow();
    FAgenda = LogIn(QStringLiteral("Agenda"));
    ASSERT_EQ(FAgenda->Send(QStringLiteral("AGENDA"),
                            {TVariant::Text(QStringLiteral("1. О бюджете\t1. Budget\r\n")), TVariant::Text(QString()),
                             TVariant::Text(QString()), TVariant::Text(QString())})
                  .Header,
              QStringLiteral("OK"));
    ASSERT_TRUE(WaitUntil([&] { return FForm->List(TListId::Main)->count() == 1; })) << "reloaded after the push";
    const auto linesOf = [this](const char* verb) {
        return FLog.filter(QRegularExpression(QStringLiteral("^%1 \\d+$").arg(QLatin1String(verb))));
    };
    // The Server brings a desk up to date with a "SESSION" when it logs in;
    // the test switch sends a second one.
    ASSERT_TRUE(WaitUntil([&] { return !linesOf("SESSION").isEmpty(); })) << FLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linesOf("SESSION"), QStringList{QStringLiteral("SESSION 4")}) << FLog.join(QLatin1Char('\n')).toStdString();
    Click("btnTest");
    ASSERT_TRUE(WaitUntil([&] { return Text("Label2").startsWith(QStringLiteral("ТЕСТ ")); }))
        << FLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linesOf("AGENDA"), QStringList{QStringLiteral("AGENDA 1")}) << FLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linesOf("SESSION"), (QStringList{QStringLiteral("SESSION 4"), QStringLiteral("SESSION 4")}))
        << FLog.join(QLatin1Char('\n')).toStdString();
}

TEST_F(OperatorWindow, TheLostLinkShowsTheDialogUntilTheServerIsBack)
{
    OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return !Panel(1).isEmpty(); }));
    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer->WaitForEnd();
    ASSERT_TRUE(WaitUntil([&] { return FForm->LostDialog()->isVisible(); }));
    EXPECT_EQ(Panel(1), QStringLiteral("Нет связи"));
    EXPECT_TRUE(FLog.contains(TformMain::kLinkLostText));
    EXPECT_EQ(FForm->LostDialog()->windowTitle(), QStringLiteral("Связь с сервером потеряна"));
    EXPECT_EQ(FForm->LostDialog()->ProgressBar1()->value(), 10);

    // Back: the agenda stored meanwhile is loaded after the new login.
    FBoard.reset();
    StartServer();
    FAgenda = LogIn(QStringLiteral("Agenda"));
    ASSERT_EQ(FAgenda->Send(QStringLiteral("AGENDA"),
                            {TVariant::Text(QStringLiteral("1. После сбоя\t1. After\r\n")), TVariant::Text(QString()),
                             TVariant::Text(QString()), TVariant::Text(QString())})
                  .Header,
              QStringLiteral("OK"));
    ASSERT_TRUE(WaitUntil([&] {
        if (FForm->LostDialog()->isVisible())
            FForm->LostDialog()->Button1()->click();
        return !FForm->LostDialog()->isVisible();
    }));
    EXPECT_TRUE(FLog.contains(QStringLiteral("Связь восстановлена")));
    ASSERT_TRUE(WaitUntil([&] { return FForm->List(TListId::Main)->count() == 1; })) << "reloaded after the reconnect";
    EXPECT_NE(Panel(1), QStringLiteral("Нет связи"));
    FBoard = LogIn(QStringLiteral("Boardex"));
    Click("Button19");
    Click("BtnStart");
    EXPECT_TRUE(BoardGot(QStringLiteral("RUN"))) << "the desk runs on the new link";
}

TEST_F(OperatorWindow, TheChosenModeAndPresetStayDownUntilAnotherIsChosen)
{
    OpenWindow();
    auto* registration = Control<TGlassBtnA>("Button19");
    auto* majority = Control<TGlassBtnA>("Button3");
    auto* votedMajority = Control<TGlassBtnA>("Button2");
    auto* threeMinutes = Control<TGlassBtnA>("Button16");
    auto* oneMinute = Control<TGlassBtnA>("Button21");
    ASSERT_TRUE(Settled({"Button19", "Button3", "Button2", "Button16", "Button21"}));
    const QImage registrationUp = PictureInWindow(registration);
    const QImage majorityUp = PictureInWindow(majority);
    const int up = FaceLight(registrationUp);
    EXPECT_EQ(FaceLight(majority), up);
    EXPECT_EQ(FaceLight(votedMajority), up);

    Click("Button19");
    ASSERT_TRUE(Settled(registration));
    EXPECT_NE(PictureInWindow(registration), registrationUp) << "the press shows";
    EXPECT_LT(FaceLight(registration), up - kDownDarker) << "the chosen mode is darker than its neighbours";
    EXPECT_EQ(FaceLight(majority), up);
    EXPECT_EQ(FaceLight(votedMajority), up);

    Click("Button3");
    ASSERT_TRUE(Settled({"Button19", "Button3"}));
    EXPECT_EQ(PictureInWindow(registration), registrationUp) << "released when another mode is chosen";
    EXPECT_LT(FaceLight(majority), up - kDownDarker);

    // A preset releases the vote mode; its neighbours stay up.
    const int presetUp = FaceLight(oneMinute);
    Click("Button16");
    ASSERT_TRUE(Settled({"Button3", "Button16"}));
    EXPECT_EQ(PictureInWindow(majority), majorityUp);
    EXPECT_LT(FaceLight(threeMinutes), presetUp - kDownDarker);
    EXPECT_EQ(FaceLight(oneMinute), presetUp);
    SaveGrab(QStringLiteral("operator-preset-chosen"));

    // "Стереть" releases them all.
    Click("btnClear");
    ASSERT_TRUE(Settled(threeMinutes));
    EXPECT_EQ(FaceLight(threeMinutes), presetUp);
}

TEST_F(OperatorWindow, TheButtonsAnimateThroughTheirFramesStepByStep)
{
    OpenWindow();
    auto* registration = Control<TGlassBtnA>("Button19");
    ASSERT_TRUE(Settled(registration));
    EXPECT_EQ(registration->Delay(), TformMain::kModeButtonDelayMs);
    EXPECT_EQ(Control<TGlassBtnA>("BtnStart")->Delay(), TformMain::kCommandButtonDelayMs);

    // Pressed: frames 1 to 5, each picture darker than the one before.
    QTest::mousePress(registration, Qt::LeftButton, Qt::NoModifier, registration->rect().center());
    const auto [frames, pictures] = rudivi::controls::testing::StepAnimationPictures(registration);
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5}));
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_LT(FaceLight(pictures[i]), FaceLight(pictures[i - 1])) << "frame " << frames[i];
    QTest::mouseRelease(registration, Qt::LeftButton, Qt::NoModifier, registration->rect().center());
    EXPECT_TRUE(registration->Down());
    EXPECT_FALSE(registration->TimerActive()) << "a group button stays on its pressed frame";

    // Released by another mode: back through the same frames to 1.
    Click("Button3");
    EXPECT_EQ(StepAnimation(registration), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(PictureInWindow(registration), pictures.front());

    // "Старт" is no group button: pressed it goes down, released back up.
    auto* start = Control<TGlassBtnA>("BtnStart");
    QTest::mousePress(start, Qt::LeftButton, Qt::NoModifier, start->rect().center());
    EXPECT_EQ(StepAnimation(start), (std::vector<int>{1, 2, 3, 4, 5}));
    QTest::mouseRelease(start, Qt::LeftButton, Qt::NoModifier, start->rect().center());
    EXPECT_EQ(StepAnimation(start), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_FALSE(start->Down());
}

TEST_F(OperatorWindow, TheTogglesShowTheirState)
{
    OpenWindow();
    Click("ToggleSwitch1"); // layout V1, where "тайное" shows
    for (const char* name : {"btnSecret", "btnBell"}) {
        auto* toggle = Control<TGlassBtnA>(name);
        ASSERT_TRUE(Settled(toggle)) << name;
        const bool wasDown = toggle->Down();
        const QImage before = PictureInWindow(toggle);
        Click(name);
        ASSERT_TRUE(Settled(toggle)) << name;
        EXPECT_NE(toggle->Down(), wasDown) << name;
        if (wasDown) {
            EXPECT_GT(FaceLight(toggle), FaceLight(before) + kDownDarker) << name << " released";
        } else {
            EXPECT_LT(FaceLight(toggle), FaceLight(before) - kDownDarker) << name << " pressed";
        }
        Click(name);
        ASSERT_TRUE(Settled(toggle)) << name;
        EXPECT_EQ(PictureInWindow(toggle), before) << name << " back as it was";
    }
    // "тест" goes down at once; the Server then tells every desk that the
    // meeting is a test ("SESSION"), which keeps it down and disabled: the
    // test mode ends at the Server.
    auto* test = Control<TGlassBtnA>("btnTest");
    ASSERT_TRUE(Settled(test));
    const int up = FaceLight(test);
    Click("btnTest");
    ASSERT_TRUE(Settled(test));
    EXPECT_TRUE(test->Down());
    EXPECT_LT(FaceLight(test), up - kDownDarker);
    EXPECT_EQ(Panel(2), QStringLiteral("Внимание! Тестовый режим"));
    ASSERT_TRUE(WaitUntil([&] { return !test->isEnabled(); })) << "the Server's \"SESSION\" with its test flag";
    ASSERT_TRUE(Settled(test));
    EXPECT_TRUE(test->Down());
    EXPECT_LT(FaceLight(test), up - kDownDarker) << "still down while the meeting is a test";
    EXPECT_TRUE(Text("Label2").startsWith(QStringLiteral("ТЕСТ "))) << Text("Label2").toStdString();
}

TEST_F(OperatorWindow, EveryGlassCaptionIsWholeInItsButtonInBothLayouts)
{
    OpenWindow();
    for (bool v2 : {true, false}) {
        if (FForm->LayoutV2() != v2)
            Click("ToggleSwitch1");
        for (TGlassBtnA* button : Control("Panel3")->findChildren<TGlassBtnA*>()) {
            if (!button->isVisible() || button->Caption().isEmpty())
                continue;
            const int flags = Qt::AlignHCenter | Qt::AlignTop | (button->WordWrap() ? Qt::TextWordWrap : 0);
            // Raised and pressed: the caption moves right and down with the frame.
            for (int frame : {button->FrameUp(), button->FrameDown()}) {
                button->SetFrame(frame);
                const QRect text = QFontMetrics(button->font()).boundingRect(button->CaptionRect(), flags, button->Caption());
                EXPECT_TRUE(button->rect().contains(text))
                    << button->objectName().toStdString() << " at frame " << frame << (v2 ? " in V2" : " in V1");
            }
            button->SetFrame(button->FrameUp());
        }
    }
}

// Text pixels (the caption's colour) of a picture inside a rectangle.
int TextPixels(const QImage& picture, const QRect& rect, const std::function<bool(QRgb)>& isText)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (isText(picture.pixel(x, y)))
                ++count;
    return count;
}

TEST_F(OperatorWindow, TheCountdownLineShowsTheModeAndTheTimeWhole)
{
    OpenWindow();
    ASSERT_EQ(FForm->size(), QSize(Scale(TformMain::kDesignWidth, FForm->logicalDpiX()),
                                   Scale(TformMain::kDesignHeight, FForm->logicalDpiX())));
    QWidget* panel = Control("GaugePanel");
    auto* caption = Control<QLabel>("lbGauge");
    auto* time = Control<QLabel>("Label5");
    // White the mode's caption, light yellow the time; the gauge beneath is red and green.
    const auto white = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    const auto yellow = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 130; };
    const auto checkWhole = [&](const char* what) {
        const QImage picture = PictureInWindow(panel);
        const QRect captionRect = caption->geometry();
        const QRect timeRect = time->geometry();
        EXPECT_FALSE(captionRect.intersects(timeRect)) << what;
        EXPECT_GT(TextPixels(picture, captionRect.adjusted(1, 1, -1, -1), white), 100) << what;
        EXPECT_GT(TextPixels(picture, timeRect.adjusted(1, 1, -1, -1), yellow), 50) << what;
        // A text cut by its label would touch the label's edges.
        for (const QRect& rect : {captionRect, timeRect}) {
            const QRect edges[] = {QRect(rect.left(), rect.top(), rect.width(), 1),
                                   QRect(rect.left(), rect.bottom(), rect.width(), 1),
                                   QRect(rect.left(), rect.top(), 1, rect.height()),
                                   QRect(rect.right(), rect.top(), 1, rect.height())};
            for (const QRect& edge : edges)
                EXPECT_EQ(TextPixels(picture, edge, yellow), 0) << what << ": text at an edge of the label";
        }
    };

    // The longest mode names (layout V1, where the roll-call votes show).
    Click("ToggleSwitch1");
    for (const char* longest : {"Button8", "Button7"}) {
        Click(longest);
        // The Server refuses a start while it still waits for the consoles
        // to take the last result (the first vote after its start); the
        // operator presses "Старт" again.
        bool started = false;
        for (int attempt = 0; attempt < 10 && !started; ++attempt) {
            Click("BtnStart");
            started = WaitUntil([&] { return FForm->Desk().Gauge().Shown() && !time->text().isEmpty(); }, 3000);
        }
        ASSERT_TRUE(started);
        EXPECT_EQ(caption->text(), Control<TGlassBtnA>(longest)->Caption());
        checkWhole(longest);
        SaveGrab(QStringLiteral("operator-countdown-") + QLatin1String(longest));
        ASSERT_TRUE(WaitUntil([&] { return !FForm->Desk().Gauge().Shown(); }));
    }
    // The speech time's two lines.
    Click("Button16");
    Click("Button14");
    Click("BtnStart");
    ASSERT_TRUE(WaitUntil([&] { return time->text() == QStringLiteral("03:30"); }));
    EXPECT_EQ(caption->text(), QStringLiteral("Время для выступления\n3 минуты 30 сек"));
    checkWhole("speech");
    Click("btnPause");
    ASSERT_TRUE(WaitUntil([&] { return time->text() == QStringLiteral("пауза"); }));
    checkWhole("pause");
    Click("btnStop");
}

TEST_F(OperatorWindow, TheAgendaTabsFitBesideTheirButtons)
{
    OpenWindow();
    QTabWidget* pages = FForm->PageControl1();
    QWidget* buttons = pages->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(buttons, nullptr);
    for (bool v2 : {true, false}) {
        if (FForm->LayoutV2() != v2)
            Click("ToggleSwitch1");
        QTabBar* bar = pages->tabBar();
        const QRect buttonsRect(buttons->mapTo(pages, QPoint(0, 0)), buttons->size());
        const QRect barRect(bar->mapTo(pages, QPoint(0, 0)), bar->size());
        int shown = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            ++shown;
            const QRect tab = bar->tabRect(i).translated(barRect.topLeft());
            EXPECT_TRUE(barRect.contains(tab)) << "tab " << i << (v2 ? " in V2" : " in V1");
            EXPECT_TRUE(pages->rect().contains(tab)) << "tab " << i;
            EXPECT_FALSE(tab.intersects(buttonsRect)) << "tab " << i;
            EXPECT_TRUE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)) < tab.width()) << "tab " << i;
        }
        EXPECT_EQ(shown, v2 ? 5 : 7);
        for (QWidget* scroll : bar->findChildren<QWidget*>())
            EXPECT_FALSE(scroll->isVisible()) << "no scroll arrows" << (v2 ? " in V2" : " in V1");
        EXPECT_GE(bar->font().pointSize(), 8);
    }
    // "Рассмотренные" is written once: on its page; its button shows a picture.
    for (const char* name : {"SpeedButton1", "SpeedButton20"}) {
        auto* button = Control<QToolButton>(name);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
    EXPECT_EQ(Control<QToolButton>("SpeedButton20")->toolTip(), QStringLiteral("Рассмотренные"));
    EXPECT_EQ(Control<QToolButton>("SpeedButton1")->toolTip(), QStringLiteral("Все закладки"));
}

TEST_F(OperatorWindow, TheSoundChecksShowANoteWithACrossAndANote)
{
    OpenWindow();
    const struct {
        const char* name;
        QString symbols;
        const char* sound;
    } checks[] = {{"GlassBtnA1", TformMain::kSoundCheckEndSymbols, "StopSpeech.wav"},
                  {"GlassBtnA2", TformMain::kSoundCheckWarningSymbols, "Speech-15.wav"}};
    for (const auto& check : checks) {
        auto* button = Control<TGlassBtnA>(check.name);
        EXPECT_EQ(button->Caption(), check.symbols) << check.name;
        const QFontMetrics metrics(button->font());
        for (char32_t symbol : check.symbols.toStdU32String())
            EXPECT_TRUE(metrics.inFontUcs4(symbol)) << check.name << ": the font draws U+" << std::hex << int(symbol);
        // The symbols are drawn in the caption's white on the glass.
        const QImage picture = PictureInWindow(button);
        const auto white = [](QRgb p) { return qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220; };
        EXPECT_GT(TextPixels(picture, button->CaptionRect().intersected(button->rect()), white), 10) << check.name;
        FSounds.clear();
        Click(check.name);
        EXPECT_EQ(FSounds, QStringList{QString::fromLatin1(check.sound)}) << check.name;
    }
}

TEST_F(OperatorWindow, TheTickMovesTheClockAndTheGaugeBeforeItPings)
{
    OpenWindow();
    // Every tick pings, and each ping sent while counting notes the gauge.
    std::vector<std::int64_t> progressAtPing;
    rudivi::link::TTCPclient& client = FForm->Link().TCPClient();
    client.SetPingInterval(0);
    client.SetOnMonitor([&](rudivi::link::TTCPclient&, bool writing, const char* data, std::int64_t length) {
        if (!writing || length <= 4 || !FForm->Desk().Gauge().Shown())
            return;
        // The frame: its length, then the packed message.
        const std::optional<rudivi::link::TMessage> sent =
            rudivi::link::ParseMessage(QByteArrayView(data + 4, qsizetype(length - 4)));
        if (sent && sent->header == QLatin1String("PING"))
            progressAtPing.push_back(FForm->Desk().Gauge().Progress());
    });
    Click("Button19");
    Click("BtnStart");
    ASSERT_TRUE(WaitUntil([&] { return progressAtPing.size() >= 3; }));
    client.SetOnMonitor({});
    EXPECT_EQ(progressAtPing.front(), 1) << "the countdown's first ping comes after its first step";
    for (std::size_t i = 1; i < progressAtPing.size(); ++i)
        EXPECT_GT(progressAtPing[i], progressAtPing[i - 1]) << "one step before each ping";
}

TEST_F(OperatorWindow, TheEndSoundFollowsTheModeSelectedAtTheEnd)
{
    OpenWindow();
    Click("Button19");
    Click("BtnStart");
    ASSERT_TRUE(BoardGot(QStringLiteral("RUN")));
    ASSERT_TRUE(WaitUntil([&] { return FSounds == QStringList{QStringLiteral("Run.wav")}; }));
    Click("Button21"); // a speech preset chosen while the registration counts
    ASSERT_TRUE(WaitUntil([&] { return !FForm->Desk().Gauge().Shown(); }));
    // The speech warning too: the speech mode is selected while its last minute runs.
    EXPECT_EQ(FSounds, (QStringList{QStringLiteral("Run.wav"), QStringLiteral("Speech-15.wav"),
                                    QStringLiteral("StopSpeech.wav")}));
}

TEST_F(OperatorWindow, ACountdownTimeOutOfBoundsIsNeverSent)
{
    rudivi::TMyIniFile ini(FProgramDir.path() + QStringLiteral("/Operator.cfg"));
    ini.WriteInteger(QStringLiteral("Times"), QStringLiteral("Rudivi"), 0);
    ini.FlushIni();
    OpenWindow();
    Click("Button19");
    Click("BtnStart");
    const QString refused = QStringLiteral("«Старт» не отправлен: время 0 с вне допустимого (от 1 до 86400 с)");
    EXPECT_TRUE(FLog.contains(refused)) << FLog.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    EXPECT_EQ(FQuestions->Asked().back().message.text, refused);
    EXPECT_FALSE(FForm->Desk().Gauge().Shown());
    // The next "RUN" the board gets is the speech that follows: none went before it.
    Click("Button21");
    Click("BtnStart");
    const auto run = BoardGot(QStringLiteral("RUN"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Values.value(0).AsInteger(), 1);
    EXPECT_EQ(run->Values.value(1).AsInt64(), 60);
    Click("btnStop");
}

TEST_F(OperatorWindow, TheDesksOwnSoundsAreHeardWhenItPlaysThem)
{
    rudivi::testing::TPrivatePulse pulse;
    ASSERT_TRUE(pulse.Running()) << pulse.Why().toStdString();
    pulse.Adopt();
    // The sounds the build made, in the folder [Main] DataPath names by default.
    const QString data = FProgramDir.path() + QStringLiteral("/Data/");
    ASSERT_TRUE(QDir().mkpath(data));
    const char* sounds[] = {"Speech-15.wav", "StopSpeech.wav", "Run.wav", "Stop.wav"};
    for (const char* sound : sounds)
        ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_DESK_SOUNDS "/") + QLatin1String(sound), data + QLatin1String(sound)))
            << sound;
    OpenWindow(true);

    // The recorder is listening before the first sound plays.
    auto events = pulse.Start(QStringLiteral("pactl"), {QStringLiteral("subscribe")});
    ASSERT_TRUE(rudivi::testing::WaitUntilSubscribed(pulse, *events).contains(QStringLiteral("'new' on client")));
    auto recorder = rudivi::testing::StartRecording(pulse);
    QString printed;
    ASSERT_TRUE(WaitUntil([&] {
        printed += QString::fromUtf8(events->readAllStandardOutput());
        return printed.contains(QStringLiteral("'new' on source-output"));
    })) << printed.toStdString();
    QElapsedTimer recording;
    recording.start();
    const auto played = [&] {
        const rudivi::controls::TWave* slot = rudivi::controls::SoundSlot();
        return WaitUntil([&] { return slot && !(slot->GetStatus() & rudivi::controls::TWave::kStatusPlaying); });
    };
    Click("GlassBtnA2"); // Speech-15.wav
    ASSERT_TRUE(played());
    Click("GlassBtnA1"); // StopSpeech.wav
    ASSERT_TRUE(played());
    Click("Button19");
    Click("BtnStart"); // Run.wav
    ASSERT_TRUE(WaitUntil([&] { return !FForm->Desk().Gauge().Shown(); })); // Stop.wav
    ASSERT_TRUE(played());
    // Everything played lies in the recording once it is as long as the time since it began.
    const qsizetype heard = qsizetype(recording.elapsed() + 500) * 441 / 10 * 2;
    const QByteArray recorded = rudivi::testing::RecordAtLeast(*recorder, heard, 30000);
    rudivi::testing::StopTool(*events);
    ASSERT_GE(recorded.size(), heard);

    // Each sound by its own pitches, in the order the desk played them.
    const struct {
        const char* sound;
        double hertz;
    } pitches[] = {{"Speech-15.wav", 1200}, {"StopSpeech.wav", 350}, {"Run.wav", 900}, {"Stop.wav", 500}};
    const double silence = rudivi::testing::PeakTone(recorded, 2000).strength;
    qsizetype previous = -1;
    for (const auto& pitch : pitches) {
        const rudivi::testing::TTonePeak peak = rudivi::testing::PeakTone(recorded, pitch.hertz);
        EXPECT_GT(peak.strength, 500.0) << pitch.sound;
        EXPECT_GT(peak.strength, 20 * silence) << pitch.sound;
        EXPECT_GT(peak.at, previous) << pitch.sound << " after the sound before it";
        previous = peak.at;
    }
}

// The window's start reads the stored lists through the agenda reader: a
// text that reads as no text leaves its list empty and says so in the log.
TEST_F(OperatorWindow, AStoredListThatIsNoTextIsRefusedInTheLog)
{
    auto mixer = LogIn(QStringLiteral("Mixer"));
    mixer->StopPinging();
    const QByteArray picture = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    ASSERT_EQ(mixer->Send(QStringLiteral("SAVEFILE"), {TVariant::Text(QStringLiteral("agenda.agda")), TVariant::Bytes(picture)})
                  .Header,
              QStringLiteral("OK"));
    OpenWindow();
    EXPECT_EQ(FForm->List(TListId::Aux)->count(), 0);
    const QString log = FLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("Текст \"agenda.agda\" не прочитан"))) << log.toStdString();
}
