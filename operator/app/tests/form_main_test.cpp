// The Operator's window on the offscreen platform against the real Server,
// Padmux and PostgreSQL: the controls start a registration and votes, the
// gauge counts down with its sounds, the lists fill from the push, and the
// lost link brings the dialog up until the Server is back.
#include "operator/app/form_main.h"

#include "controls/forms/glass_btn.h"
#include "controls/forms/unit_zzz.h"
#include "operator/app/agenda_list_box.h"
#include "registration/desk/desk_status_bar.h"
#include "runtime/numbers.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/sntp/fake_sntp_server.h"
#include "testing/wsclient/ws_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace operator_desk;
using rudivi::controls::TGlassBtnA;
using rudivi::link::TArrayOfVariant;
using rudivi::link::TVariant;
using rudivi::server::testing::kPatienceMs;
using rudivi::server::testing::TServerFolder;
using rudivi::server::testing::TServerRun;
using rudivi::testing::TWsClient;

namespace {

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

    // The window made and started as the program does, sounds and log lines recorded.
    void OpenWindow()
    {
        TFormOptions options;
        options.programDir = FProgramDir.path();
        options.link.log = [this](const QString& text) { FLog << text; };
        options.link.ntp.setClock = [](std::chrono::system_clock::time_point, QString*) { return true; };
        options.link.ntp.timeoutMs = 1000;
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

} // namespace

TEST_F(OperatorWindow, StartsInLayoutV2WithItsCaptionsTitleAndStatusBar)
{
    OpenWindow();
    EXPECT_TRUE(FForm->windowTitle().startsWith(QStringLiteral("Оператор (v")));
    EXPECT_TRUE(FLog.contains(QStringLiteral("Время получено от 127.0.0.1")));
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
    EXPECT_FALSE(Control<QPushButton>("btnSecret")->isChecked()) << "released at the end of the countdown";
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
    Click("btnPause");
    const auto pause = BoardGot(QStringLiteral("PAUSE"));
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->Values.value(0).AsBoolean());
    ASSERT_TRUE(WaitUntil([&] { return Text("Label5") == QStringLiteral("пауза"); }));
    Click("btnClear");
    EXPECT_TRUE(FBoard->PushesOf(QStringLiteral("CLEAR")).empty()) << "no clearing while counting";
    Click("btnStop");
    EXPECT_TRUE(BoardGot(QStringLiteral("STOP")));
    EXPECT_FALSE(Control("Gauge")->isVisible());
    EXPECT_TRUE(FSounds.isEmpty()) << "a stopped speech plays nothing";
    ASSERT_TRUE(WaitUntil([&] { return Control("BtnStart")->isEnabled(); }));
    Click("btnClear");
    EXPECT_TRUE(BoardGot(QStringLiteral("CLEAR")));
    EXPECT_FALSE(Control<TGlassBtnA>("Button16")->Down());
    EXPECT_TRUE(Text("Label1").isEmpty());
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
