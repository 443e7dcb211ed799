// The Mixer against the real Server and PostgreSQL (demo data: the 144-seat
// hall and 100 active deputies), the central unit double as both units, scripted
// workstations as Chairman and Hall, a socat pseudo-terminal as the camera
// switcher, the console simulator for cards, and a second Mixer.
#include "controls/forms/unit_zzz.h"
#include "controls/reportlayer/tests/pdf_read.h"
#include "mixer/app/form_main.h"
#include "mixer/pages.h"
#include "mixer/tests/pump.h"
#include "runtime/myfuncs.h"
#include "runtime/questions.h"
#include "runtime/vocabulary.h"
#include "server/store/database.h"
#include "testing/consolesim/console_sim.h"
#include "testing/display/test_display.h"
#include "testing/pty/pty_device.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/unitsim/script.h"
#include "testing/unitsim/unit_sim.h"
#include "testing/wsclient/ws_client.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

namespace rudivi::mixer {
namespace {

using link::TVariant;
using rudivi::testing::TConsoleSim;
using rudivi::testing::TPtyDevice;
using rudivi::testing::TUnitSim;
using rudivi::testing::TWsClient;
using server::testing::kPatienceMs;
using server::testing::TServerFolder;
using server::testing::TServerRun;

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Microphones 1 to 20 connected at the unit double: those of the demo
// hall's seats 0 to 19.
void ConnectTwentyMicrophones(TUnitSim& unit)
{
    for (std::uint16_t mic = 1; mic <= 20; ++mic)
        unit.State().Connected.emplace_back(mic, 0);
}

QString ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A Mixer's program folder with its Mixer.cfg: both units on loopback, no
// NTP server, the camera port as given.
class TMixerFolder {
public:
    explicit TMixerFolder(const QString& videoPort)
    {
        FPath = FDir.path() + QLatin1Char('/');
        QFile cfg(FPath + QStringLiteral("Mixer.cfg"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write(("[NTP]\r\nServer=\r\n[Main]\r\nDCN=127.0.0.1\r\nDCN2=127.0.0.2\r\n[Video]\r\nPort=" +
                   videoPort.toUtf8() + "\r\n")
                      .data());
    }
    const QString& Path() const { return FPath; }
    QString LogText() const
    {
        const QStringList logs = QDir(FPath + QStringLiteral("Log")).entryList({QStringLiteral("mixer*.log")});
        return logs.isEmpty() ? QString() : ReadAll(FPath + QStringLiteral("Log/") + logs.front());
    }

private:
    QTemporaryDir FDir;
    QString FPath;
};

class MixerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        FApp.emplace();
        FPrevious = SetQuestions(std::make_unique<TScriptedQuestions>());
        auto env = rudivi::testing::PgTestEnv::FromEnvironment();
        ASSERT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
        FEnv = *env;
    }
    void TearDown() override
    {
        for (auto& m : FMixers)
            m->FormDestroy();
        FMixers.clear();
        if (HasFailure() && FServer)
            std::cout << FServer->Output().toStdString() << std::endl;
        FServer.reset();
        SetQuestions(std::move(FPrevious));
        FApp.reset();
    }

    void StartServer(const std::string& db, bool services)
    {
        FFolder = std::make_unique<TServerFolder>(FEnv, db, services);
        RunServer();
    }
    // The Server of the folder made last, started (again).
    void RunServer()
    {
        FServer = std::make_unique<TServerRun>(*FFolder);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kPatienceMs && !FServer->HasLine(S("Рабочее заседание?» — ответ")) &&
               !FServer->HasLine(S("Тестовое заседание")))
            FServer->WaitForLine(S("заседание"), 500);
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

    // A Mixer in this process; `server` fixes the Server's address.
    TformMain& StartMixer(const TMixerFolder& folder, const QString& server = QStringLiteral("127.0.0.1"))
    {
        TMixerOptions options;
        options.programDir = folder.Path();
        options.link.tickIntervalMs = 300;
        options.link.findServer = [server](QString& found) {
            found = server;
            return true;
        };
        options.unitTimes.connect = 3000;
        FMixers.push_back(std::make_unique<TformMain>(std::move(options)));
        TformMain& form = *FMixers.back();
        EXPECT_TRUE(form.FormCreate());
        form.show();
        form.Program().FormShow();
        return form;
    }

    static std::optional<link::TArrayOfVariant> LastList(TWsClient& client, const QString& kind)
    {
        std::optional<link::TArrayOfVariant> last;
        for (const auto& push : client.PushesOf(QStringLiteral("SENDLIST")))
            if (!push.Values.isEmpty() && push.Values[0].AsText() == kind)
                last = push.Values;
        return last;
    }

    std::optional<rudivi::testing::TDisplayApp> FApp;
    std::unique_ptr<TQuestions> FPrevious;
    rudivi::testing::PgTestEnv FEnv;
    std::unique_ptr<TServerFolder> FFolder;
    std::unique_ptr<TServerRun> FServer;
    std::vector<std::unique_ptr<TformMain>> FMixers;
};

TEST_F(MixerProgram, UnitEventsReachChairmanAndHallAndMoveTheCameras)
{
    StartServer("mixer_events", true);
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    ConnectTwentyMicrophones(unit);
    TPtyDevice camera;
    ASSERT_TRUE(camera.Ok());
    auto chairman = LogIn(QStringLiteral("Chairman"));
    auto hall = LogIn(QStringLiteral("Hall"));
    TMixerFolder folder(camera.Path());

    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    EXPECT_EQ(p.Plan().SeatCount, 144);
    EXPECT_EQ(p.Model().listDeputate.Count(), 100);
    EXPECT_EQ(p.Label16, S("1"));
    EXPECT_FALSE(p.MeetingTitle.isEmpty());
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[0].MicState == msOff; })) << "the unit's connected microphones";
    EXPECT_EQ(p.Plan().Seats[25].MicState, msAbsent);

    // The clock's line comes when its request ends.
    EXPECT_TRUE(Pump([&] { return folder.LogText().contains(S("Время не получено от ")); }));
    const QString log = folder.LogText();
    for (const char* line : {"Запуск модуля", "Найден сервер по адресу 127.0.0.1", "Время не получено от ",
                             "Подключено микрофонов: 20"})
        EXPECT_TRUE(log.contains(S(line))) << line << "\n" << log.toStdString();

    const QString seat4 = p.Model().SeatNameOrUndefined(4);
    ASSERT_TRUE(unit.SendEvent(4, 14, {5, 0}));
    auto holds = [&](TWsClient& client, const QString& kind, const QString& text) {
        const auto list = LastList(client, kind);
        return list && list->size() == 3 && (*list)[1].AsText() == text;
    };
    ASSERT_TRUE(Pump([&] { return holds(*chairman, S("on"), seat4 + S("\r\n")) && holds(*hall, S("on"), seat4 + S("\r\n")); }));
    const auto on = *LastList(*chairman, S("on"));
    EXPECT_EQ(on[1].AsText(), seat4 + S("\r\n"));
    EXPECT_EQ(on[2].AsBytes(), PackInts({4}));

    ASSERT_TRUE(unit.SendEvent(4, 7, {0, 0, 0, 0, 6, 0, 0, 0}));
    const QString seat5 = p.Model().SeatNameOrUndefined(5) + S("\r\n");
    EXPECT_TRUE(Pump([&] { return holds(*chairman, S("request"), seat5) || holds(*chairman, S("request2"), seat5); }));

    ASSERT_TRUE(unit.SendEvent(4, 14, {10, 0}));
    ASSERT_TRUE(unit.SendEvent(4, 15, {10, 0}));
    ASSERT_TRUE(Pump([&] { return camera.Received() == QByteArray("mic9999;mic4;mic9;mic4;"); })) << camera.Received().toStdString();

    // The plan: seat 4's circle is red, seat 9's silver, the legend is there.
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[9].MicState == msOff; }));
    const QImage plan = form.PaintBox1->Render();
    auto centre = [&](int seat) {
        const auto& c = p.Plan().Seats[seat].Points;
        return QPoint(p.Plan().PlanToScreen(c[0].x() + c[2].x()) / 2, p.Plan().PlanToScreen(c[0].y() + c[2].y()) / 2);
    };
    EXPECT_EQ(plan.pixelColor(centre(4)), QColor(Qt::red));
    EXPECT_EQ(plan.pixelColor(centre(9)), QColor(0xC0, 0xC0, 0xC0));
    QStringList legend;
    for (const QLabel* label : form.Legend->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            legend << label->text();
    EXPECT_EQ(legend, (QStringList{S("VIP микрофон"), S("Место из схемы"), S("Поднесена карта"), S("Приглашенный"),
                                   S("Место не занято"), S("Нет микрофона"), S("Выключен"), S("Включен"),
                                   S("Запрос на вкл.")}));
    form.grab().save(folder.Path() + QStringLiteral("mixer.png"));

    // "Список" of the deputy tab: all 100 active demo deputies, read back from PDF.
    controls::TPreviewPages pages = MakeMixerPages();
    pages.BeginBuild();
    form.PrintList(pages);
    pages.EndBuild();
    const QString pdf = folder.Path() + QStringLiteral("list.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(96);
        ASSERT_TRUE(pages.Print(writer, 1, pages.PageCount()));
    }
    const QString printed = report::testing::PdfText(pdf).simplified();
    for (int i = 0; i < p.Model().listDeputate.Count(); ++i)
        EXPECT_TRUE(printed.contains(QString::number(i + 1) + S(". ") + p.Model().listDeputate.TextAt(i).simplified()))
            << i << " " << p.Model().listDeputate.TextAt(i).toStdString();
    EXPECT_TRUE(printed.contains(S("Список депутатов ВП ОВ")));

    const QString after = folder.LogText();
    EXPECT_TRUE(after.contains(S("4 >> 0000000e params=1 5"))) << after.toStdString();
    EXPECT_TRUE(after.contains(S("Включение микрофона 5")));
    const QString history = ReadAll(folder.Path() + QStringLiteral("Log/HistoryMic.log"));
    EXPECT_TRUE(history.contains(seat4 + S(" - микрофон ВКЛЮЧЕН"))) << history.toStdString();
    EXPECT_TRUE(history.contains(S(" - запись для выступления")));
}

TEST_F(MixerProgram, CardsFromTheConsolesRecolourTheSeats)
{
    StartServer("mixer_cards", true);
    server::TDbQueue queue;
    server::TDatabase db(queue);
    db.Open(FEnv.ConnectionString("mixer_cards"));
    const server::TDbRow deputy =
        db.Exec(QStringLiteral("select card from vote.deputate where active order by card limit 1")).rows.at(0);
    const int card = deputy.Int("card");
    db.Close();
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    EXPECT_FALSE(p.CameraEnabled);

    TConsoleSim consoles;
    std::atomic<bool> stop{false};
    consoles.Status(3).Card = card;
    std::thread sender([&] {
        while (!stop) {
            for (int c = 0; c < 144; ++c)
                consoles.Send(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    const bool seated = Pump([&] { return p.Plan().Seats[3].Card == card; }, 40000);
    stop = true;
    sender.join();
    ASSERT_TRUE(seated) << folder.LogText().toStdString();
    EXPECT_EQ(p.Plan().Seats[3].Rem, p.Model().GetFIO(card));
    EXPECT_EQ(p.Plan().Seats[3].Color, kColorCard);
    EXPECT_TRUE(p.Model().listPresent.Texts().contains(p.Model().GetFIO(card)));
    EXPECT_TRUE(folder.LogText().contains(S("SENDCARDS 2")));
}

// Surnames with Ё among the Server's deputies: the deputy list shows them
// beside those with Е, before Ж, as the Server orders them, each name
// with its own card.
TEST_F(MixerProgram, TheDeputyListSortsYoBesideYeAndKeepsEachCard)
{
    FFolder = std::make_unique<TServerFolder>(FEnv, "mixer_yo_order", true);
    {
        server::TDbQueue queue;
        server::TDatabase db(queue);
        db.Open(FEnv.ConnectionString("mixer_yo_order"));
        db.Exec(S("update vote.deputate set active = false"));
        const struct {
            int card;
            const char* surname;
        } deputies[] = {{501, "Яковлев"}, {502, "Ёлкин"}, {503, "Жуков"}, {504, "Егоров"}, {505, "Ёжиков"},
                        {506, "Абрамов"}, {507, "Елисеев"}};
        for (const auto& d : deputies)
            db.Exec(S("insert into vote.deputate (card, surname_rus, name_rus, sec_name_rus) values (:c, :s, :n, :p)"),
                    {d.card, S(d.surname), S("Иван"), S("Петрович")});
        db.Close();
    }
    RunServer();
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    const QStringList expected{S("Абрамов Иван Петрович"), S("Егоров Иван Петрович"), S("Ёжиков Иван Петрович"),
                               S("Елисеев Иван Петрович"), S("Ёлкин Иван Петрович"),  S("Жуков Иван Петрович"),
                               S("Яковлев Иван Петрович")};
    ASSERT_TRUE(Pump([&] { return form.Program().Model().listDeputate.Count() == 7; })) << folder.LogText().toStdString();
    EXPECT_EQ(form.Program().Model().listDeputate.Texts(), expected);
    QStringList shown;
    for (int i = 0; i < form.listDeputate->count(); ++i)
        shown << form.listDeputate->item(i)->text();
    EXPECT_EQ(shown, expected) << "the window's list";
    EXPECT_EQ(form.Program().Model().GetFIO(502), S("Ёлкин Иван Петрович"));
    EXPECT_EQ(form.Program().Model().GetFIO(505), S("Ёжиков Иван Петрович"));
    EXPECT_EQ(form.Program().Model().GetFIO(501), S("Яковлев Иван Петрович"));
}

// A deputy registered at the entrance and seated nowhere, the Mixer at its
// starting size: every deputy tab, "Потерявшиеся - 1 из 1" included, is
// whole beside the lists, with no scroll arrows in front of the tabs.
TEST_F(MixerProgram, TheLostTabsCaptionIsWholeAtTheStartingSize)
{
    StartServer("mixer_lost_tab", true);
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerModel& m = form.Program().Model();
    ASSERT_TRUE(Pump([&] { return m.listDeputate.Count() == 100; }));
    auto member = LogIn(QStringLiteral("Member"));
    const int card = m.listDeputate.ObjectAt(0);
    QByteArray packed(4, '\0');
    for (int b = 0; b < 4; ++b)
        packed[b] = char((static_cast<std::uint32_t>(card) >> (8 * b)) & 0xFF);
    ASSERT_EQ(member->Send(QStringLiteral("ENTRANCE"), {TVariant::Bytes(packed)}).Header, QStringLiteral("OK"));
    TOwnerTabBar* tabs = form.PageControl2->Tabs();
    ASSERT_TRUE(Pump([&] { return tabs->tabText(3) == S("Потерявшиеся - 1 из 1"); })) << tabs->tabText(3).toStdString();
    QCoreApplication::processEvents();
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i)))
            << i << ": " << tabs->tabText(i).toStdString() << " in a bar " << tabs->height() << " high";
    for (const QWidget* arrow : tabs->findChildren<QWidget*>())
        EXPECT_FALSE(arrow->isVisible()) << "a scroll arrow beside the tabs";
    // The caption's ink runs the length of its text up the tab.
    const QImage image = tabs->grab().toImage();
    const QRect tab = tabs->tabRect(3);
    const QColor back = image.pixelColor(tab.left() + tab.width() / 2, tab.bottom() - 1);
    int top = -1, bottom = -1;
    for (int y = tab.top() + 1; y < tab.bottom(); ++y)
        for (int x = tab.left() + 2; x < tab.right() - 1; ++x)
            if (image.pixelColor(x, y) != back) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    const int length = QFontMetrics(tabs->font()).horizontalAdvance(tabs->tabText(3));
    EXPECT_GE(bottom - top + 1, length - 4) << "the caption is cut";
}

// The demo deputies' full names in the Mixer at its starting size: every
// name fits the deputy page's width, so none is cut at the column's edge and
// the page needs no horizontal scroll bar.
TEST_F(MixerProgram, TheDeputiesNamesAreWholeInTheirColumn)
{
    StartServer("mixer_names_whole", true);
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    ASSERT_TRUE(Pump([&] { return form.listDeputate->count() == 100; }));
    QCoreApplication::processEvents();
    QListWidget* list = form.listDeputate;
    const QFontMetrics metrics(list->font());
    QString longest;
    for (int i = 0; i < list->count(); ++i)
        if (metrics.horizontalAdvance(list->item(i)->text()) > metrics.horizontalAdvance(longest))
            longest = list->item(i)->text();
    EXPECT_LE(metrics.horizontalAdvance(longest), list->viewport()->width() - 4)
        << longest.toStdString() << " in a page " << list->viewport()->width() << " wide";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "the names are wider than the page";
    for (QListWidget* page : {static_cast<QListWidget*>(form.listPresent), static_cast<QListWidget*>(form.listAbsent),
                              static_cast<QListWidget*>(form.ListLost)})
        EXPECT_GT(page->minimumWidth(), metrics.horizontalAdvance(longest)) << "a page the names are cut on";
}

TEST_F(MixerProgram, SchemasApplyAtBothMixersAndTheSecondBecomesPrimary)
{
    StartServer("mixer_two", true);
    TMixerFolder first(QStringLiteral("None")), second(QStringLiteral("None"));
    TformMain& a = StartMixer(first, QStringLiteral("127.0.0.1"));
    TformMain& b = StartMixer(second, QStringLiteral("10.77.0.1"));
    EXPECT_EQ(a.Program().Label16, S("1"));
    EXPECT_EQ(b.Program().Label16, S("2"));

    a.Program().Plan().Seats[0].Rem = S("Петров П.П.");
    a.Program().Plan().Seats[0].Card = 4242;
    a.Program().SaveSchema(TMixerProgram::SchemaNameFrom(S("a/b:c"), QDate::currentDate()));
    EXPECT_EQ(a.Program().listHall.value(0), S("a-b-c"));
    QFile local(first.Path() + QStringLiteral("Schema/a-b-c.set"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_TRUE(local.readAll().startsWith("\xFF\xFE"));

    a.Program().ApplySchema(S("a-b-c"));
    ASSERT_TRUE(Pump([&] {
        return a.Program().Plan().Seats[0].SchemaRem == S("Петров П.П.") &&
               b.Program().Plan().Seats[0].SchemaRem == S("Петров П.П.");
    }));
    EXPECT_EQ(b.Program().Plan().Seats[0].Card, 4242);
    EXPECT_EQ(b.Program().Plan().Seats[0].Color, kColorSchema);
    EXPECT_EQ(b.Program().Model().SeatName(0), S("Петров П.П."));

    b.Program().ClearSchema();
    ASSERT_TRUE(Pump([&] {
        return a.Program().Plan().Seats[0].SchemaRem.isEmpty() && b.Program().Plan().Seats[0].SchemaRem.isEmpty();
    }));
    EXPECT_EQ(a.Program().Plan().Seats[0].Card, -1);

    // The primary Mixer ends: the Server names the other one.
    a.FormDestroy();
    FMixers.erase(FMixers.begin());
    ASSERT_TRUE(Pump([&] { return b.Program().Label16 == S("1"); }, 30000));
    EXPECT_TRUE(b.Program().Model().Primary);
    EXPECT_TRUE(second.LogText().contains(S("SETFIRST 0")));
}

TEST_F(MixerProgram, WithoutServerTheProgramSaysSoAndEnds)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::link(QStringLiteral(RUDIVI_MIXER_PROGRAM), path + QStringLiteral("Mixer")) ||
                QFile::copy(QStringLiteral(RUDIVI_MIXER_PROGRAM), path + QStringLiteral("Mixer")));
    QFile cfg(path + QStringLiteral("Mixer.cfg"));
    cfg.open(QIODevice::WriteOnly);
    cfg.write("[NTP]\r\nServer=\r\n[Video]\r\nPort=None\r\n");
    cfg.close();
    QProcess mixer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    rudivi::testing::AddTestDisplays(environment);
    mixer.setProcessEnvironment(environment);
    mixer.setProcessChannelMode(QProcess::MergedChannels);
    // A symbolic link would lead the program back to build/bin: copy it.
    QFile::remove(path + QStringLiteral("Mixer"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_MIXER_PROGRAM), path + QStringLiteral("Mixer")));
    mixer.start(path + QStringLiteral("Mixer"), {QStringLiteral("--unattended")});
    ASSERT_TRUE(mixer.waitForFinished(kPatienceMs));
    EXPECT_NE(mixer.exitCode(), 0);
    const QStringList logs = QDir(path + QStringLiteral("Log")).entryList({QStringLiteral("mixer*.log")});
    ASSERT_EQ(logs.size(), 1);
    const QString log = ReadAll(path + QStringLiteral("Log/") + logs.front());
    EXPECT_TRUE(log.contains(S("Адрес не получен"))) << log.toStdString();
    EXPECT_TRUE(log.contains(S("Загрузка модуля невозможна: "))) << log.toStdString();
}

} // namespace
} // namespace rudivi::mixer

namespace rudivi::mixer {
namespace {

// The second Mixer as a computer of its own on the hall's network.
TEST_F(MixerProgram, SecondMixerOnAComputerOfItsOwnBecomesPrimary)
{
    StartServer("mixer_host", true);
    TMixerFolder first(QStringLiteral("None"));
    TformMain& a = StartMixer(first, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.Program().Label16, S("1"));

    QTemporaryDir dir;
    const QString path = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QFile::copy(QStringLiteral(RUDIVI_MIXER_PROGRAM), path + QStringLiteral("Mixer")));
    QFile cfg(path + QStringLiteral("Mixer.cfg"));
    cfg.open(QIODevice::WriteOnly);
    cfg.write("[NTP]\r\nServer=\r\n[Main]\r\nDCN=127.0.0.1\r\n[Video]\r\nPort=None\r\n");
    cfg.close();
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    rudivi::testing::AddTestDisplays(environment);
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(server::testing::SourceFolder() + QStringLiteral("testing/netns/host.sh"),
                 {QStringLiteral("10.78.0.2"), path + QStringLiteral("Mixer"), QStringLiteral("--unattended")});
    ASSERT_TRUE(second.waitForStarted());
    auto log = [&] {
        const QStringList logs = QDir(path + QStringLiteral("Log")).entryList({QStringLiteral("mixer*.log")});
        return logs.isEmpty() ? QString() : ReadAll(path + QStringLiteral("Log/") + logs.front());
    };
    // Not primary: no unit, standby.
    EXPECT_TRUE(Pump([&] { return log().contains(S("Режим ожидания")); }, 30000)) << log().toStdString();
    EXPECT_TRUE(log().contains(S("Найден сервер по адресу ")));

    a.FormDestroy();
    FMixers.clear();
    EXPECT_TRUE(Pump([&] { return log().contains(S("SETFIRST 0")); }, 30000)) << log().toStdString();

    second.terminate();
    if (!second.waitForFinished(kPatienceMs))
        second.kill();
    EXPECT_TRUE(Pump([&] { return log().contains(S("Остановка модуля")); }, 10000)) << log().toStdString();
}

} // namespace
} // namespace rudivi::mixer

namespace rudivi::mixer {
namespace {

TEST_F(MixerProgram, SeatWindowCommandsReachTheUnitAndTheServer)
{
    StartServer("mixer_param", true);
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    ConnectTwentyMicrophones(unit);
    unit.State().On = {5};
    TUnitSim second(TUnitSim::Options{"127.0.0.2", true});
    ASSERT_TRUE(second.Ok()) << second.Error();
    second.State().Connected.emplace_back(30, 0);
    auto chairman = LogIn(QStringLiteral("Chairman"));
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[4].MicState == msOn; }));
    auto called = [&](std::vector<std::uint16_t> fnIds) {
        return Pump([&] {
            const auto calls = unit.CallFnIds();
            return std::search(calls.begin(), calls.end(), fnIds.begin(), fnIds.end()) != calls.end();
        });
    };

    // "Запрос на вкл." on a switched-on seat: off first, then into the requests.
    unit.ClearCalls();
    {
        TformParam param(form, 4);
        param.FormShow();
        EXPECT_EQ(param.windowTitle(), S("№ 4"));
        EXPECT_TRUE(param.BitBtn6->isEnabled());
        param.BitBtn6Click();
    }
    EXPECT_TRUE(called({49, 62}));

    // "В блокнот" on microphone 12 with the notebook holding 3 and 7.
    p.Plan().Seats[11].Mic = 12;
    p.Plan().Seats[2].Notebook = true;
    p.Plan().Seats[6].Notebook = true;
    unit.ClearCalls();
    {
        TformParam param(form, 11);
        param.FormShow();
        param.SpeedButton7Click();
    }
    ASSERT_TRUE(called({42}));
    for (const auto& call : unit.Calls()) {
        if (call.FnId == 42) {
            EXPECT_EQ(call.Params, (rudivi::testing::TBytes{3, 0, 12, 0, 2, 0, 3, 0, 2, 0, 7, 0, 2, 0}));
        }
    }
    {
        server::TDbQueue queue;
        server::TDatabase db(queue);
        db.Open(FEnv.ConnectionString("mixer_param"));
        const auto rows = db.Exec(QStringLiteral("select encode(data, 'hex') as hex from files.dbfs where filename = 'notebook.lst'")).rows;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Text("hex"), QStringLiteral("0c0003000700"));
        db.Close();
    }

    // A seat without a microphone sends nothing.
    p.Plan().Seats[12].Mic = 0;
    unit.ClearCalls();
    {
        TformParam param(form, 12);
        param.FormShow();
        param.SpeedButton5Click();
    }
    QThread::msleep(300);
    Pump([] { return false; }, 300);
    EXPECT_TRUE(unit.CallFnIds().empty());

    // "Сохранить" with a pasted line break: one line in the plan.
    {
        TformParam param(form, 7);
        param.FormShow();
        param.Edit1->setText(S("Иванов\nA-5=x\\"));
        param.BitBtn1Click();
    }
    EXPECT_EQ(p.Plan().Seats[7].Rem, S("Иванов A-5=x"));
    EXPECT_TRUE(p.Model().PlanText.contains(S("R-7=Иванов A-5=x")));
    ASSERT_TRUE(Pump([&] {
        const auto plan = chairman->Send(QStringLiteral("LOADPLAN"));
        return plan.Values.size() == 2 && plan.Values[1].AsText().contains(S("Иванов A-5=x"));
    }, 10000));

    // "DCN2": the first unit gets the shut-down sequence, the second the start.
    // The selector takes a unit only 3 s after the last connection.
    Pump([] { return false; }, 3100);
    unit.ClearCalls();
    p.Unit().SpeedButton7Click(kTagDCN2);
    EXPECT_TRUE(called({31, 4104}));
    EXPECT_TRUE(Pump([&] { return second.ClientConnected(); }));
    EXPECT_TRUE(Pump([&] { return p.Plan().Seats[29].MicState == msOff && p.Plan().Seats[0].MicState == msAbsent; }));
}

} // namespace
} // namespace rudivi::mixer

namespace rudivi::mixer {
namespace {

// The lost-connection dialog the Mixer shows, when it is on screen.
controls::TformZZZ* ShownLostDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<controls::TformZZZ*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

bool HoldsList(TWsClient& client, const QString& kind, const QString& text)
{
    for (const auto& push : client.PushesOf(QStringLiteral("SENDLIST")))
        if (push.Values.size() == 3 && push.Values[0].AsText() == kind && push.Values[1].AsText() == text)
            return true;
    return false;
}

// The Server killed: the Mixer says so and shows the dialog; "Стоп" then
// gets no "OK" and goes back up. The Server started again: the dialog logs
// in anew, the Mixer asks whether it is primary, and what the unit reported
// meanwhile reaches the Chairman with the next tick.
TEST_F(MixerProgram, ALostServerShowsTheDialogAndTheMixerCarriesOnAfterTheReconnect)
{
    StartServer("mixer_lost", true);
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    // The unit's own keep-alives hold its link while the Server is away.
    unit.UnitAliveEvery(1000);
    ConnectTwentyMicrophones(unit);
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[0].MicState == msOff; }));
    EXPECT_EQ(p.PanelText(1), S("127.0.0.1"));
    EXPECT_EQ(p.Label16, S("1"));

    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(Pump([] { return ShownLostDialog() != nullptr; })) << folder.LogText().toStdString();
    controls::TformZZZ* dialog = ShownLostDialog();
    EXPECT_EQ(dialog->windowTitle(), S("Связь с сервером потеряна"));
    EXPECT_TRUE(folder.LogText().contains(S("Потеряна связь или неизвестное сообщение"))) << folder.LogText().toStdString();
    EXPECT_EQ(p.PanelText(1), S("Нет связи"));
    EXPECT_FALSE(p.Link().Timer1().Enabled());

    // "STOPSEND" is not answered "OK": the button goes back up.
    form.SpeedButton11->click();
    EXPECT_FALSE(form.SpeedButton11->isChecked());
    EXPECT_FALSE(p.StopDown);
    // "SETFIRST" sends it too; unanswered, the button stays as it was.
    p.NewMessage(S("SETFIRST"), {});
    Pump([] { return false; }, 200);
    EXPECT_FALSE(form.SpeedButton11->isChecked());
    EXPECT_FALSE(p.StopDown);
    EXPECT_EQ(p.Label16, S("1"));

    // The unit goes on meanwhile; its list waits in the queue.
    ASSERT_TRUE(unit.SendEvent(4, 14, {5, 0}));
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[4].MicState == msOn; }));
    p.Label16 = S("0");

    // Started again with the Mixer's events handled meanwhile: the unit's
    // link waits on the main thread.
    FServer = std::make_unique<TServerRun>(*FFolder);
    ASSERT_TRUE(Pump([&] { return FServer->WaitForLine(S("Рабочее заседание"), 20); }, kPatienceMs))
        << FServer->Output().toStdString();
    // Once the Server answers verbs: "Попробовать сейчас", unless the
    // countdown's own attempt came first.
    auto chairman = LogIn(QStringLiteral("Chairman"));
    ASSERT_TRUE(Pump([&] {
        if (controls::TformZZZ* shown = ShownLostDialog())
            shown->Button1()->click();
        return ShownLostDialog() == nullptr && p.Label16 == S("1");
    }, 30000)) << folder.LogText().toStdString();
    EXPECT_EQ(ShownLostDialog(), nullptr);
    EXPECT_TRUE(folder.LogText().contains(S("Связь восстановлена"))) << folder.LogText().toStdString();
    EXPECT_TRUE(p.Link().Timer1().Enabled());
    EXPECT_EQ(p.Label16, S("1")) << "asked ASKFIRST again";
    EXPECT_EQ(p.PanelText(1), S("127.0.0.1"));
    // The first tick after it sends the list the unit changed meanwhile.
    EXPECT_TRUE(Pump([&] { return FServer->WaitForLine(S("Mixer/127.0.0.1 -> \"SENDLIST (3) on"), 20); }))
        << folder.LogText().toStdString();

    // Now "Стоп" is answered and stays down.
    form.SpeedButton11->click();
    EXPECT_TRUE(form.SpeedButton11->isChecked());
    EXPECT_TRUE(p.StopDown);
}

// The Server killed and started again while the Mixer is logged in: the
// consoles' cards changed meanwhile, and the new Server reads them (and
// pushes them to whoever is logged in) before the Mixer is back. The Mixer's
// seats take the cards the consoles hold once it has logged in again.
TEST_F(MixerProgram, AfterAServerRestartTheSeatsTakeTheConsolesCards)
{
    StartServer("mixer_restart", true);
    server::TDbQueue queue;
    server::TDatabase db(queue);
    db.Open(FEnv.ConnectionString("mixer_restart"));
    std::vector<int> cards;
    for (const server::TDbRow& row :
         db.Exec(QStringLiteral("select card from vote.deputate where active order by card limit 3")).rows)
        cards.push_back(row.Int("card"));
    db.Close();
    ASSERT_EQ(cards.size(), 3u);
    TMixerFolder folder(QStringLiteral("None"));

    TConsoleSim consoles;
    std::mutex statuses;
    std::atomic<bool> stop{false};
    const auto place = [&](int console, int card) {
        std::lock_guard<std::mutex> hold(statuses);
        consoles.Status(console).Card = card;
    };
    place(3, cards[0]);
    place(5, cards[1]);
    std::thread sender([&] {
        while (!stop) {
            {
                std::lock_guard<std::mutex> hold(statuses);
                for (int c = 0; c < 144; ++c)
                    consoles.Send(c);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    struct TJoin {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~TJoin()
        {
            stop = true;
            thread.join();
        }
    } join{stop, sender};

    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    const auto seatsHold = [&](int seat3, int seat5, int seat7) {
        return p.Plan().Seats[3].Card == seat3 && p.Plan().Seats[5].Card == seat5 && p.Plan().Seats[7].Card == seat7;
    };
    ASSERT_TRUE(Pump([&] { return seatsHold(cards[0], cards[1], -1); }, 40000)) << folder.LogText().toStdString();

    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(Pump([] { return ShownLostDialog() != nullptr; })) << folder.LogText().toStdString();
    // While the Server is away: a card taken out, one moved, one new.
    place(3, cards[2]);
    place(5, -1);
    place(7, cards[0]);

    RunServer();
    ASSERT_TRUE(FServer->HasLine(S("заседание"))) << FServer->Output().toStdString();
    // A scripted Mixer sees the new Server's first reading of the cards: the
    // Mixer itself is still waiting to reconnect then.
    auto witness = LogIn(QStringLiteral("Mixer"));
    ASSERT_TRUE(Pump([&] {
        for (const auto& push : witness->PushesOf(QStringLiteral("SENDCARDS")))
            if (!push.Values.isEmpty() && push.Values[0].AsText().contains(CardToStr(cards[2])))
                return true;
        return false;
    })) << FServer->Output().toStdString();
    ASSERT_NE(ShownLostDialog(), nullptr);
    EXPECT_TRUE(seatsHold(cards[0], cards[1], -1));

    ASSERT_TRUE(Pump([&] {
        if (controls::TformZZZ* shown = ShownLostDialog())
            shown->Button1()->click();
        return ShownLostDialog() == nullptr;
    }, 30000)) << folder.LogText().toStdString();
    EXPECT_TRUE(Pump([&] { return p.Plan().Seats[3].Card == cards[2] && p.Plan().Seats[7].Card == cards[0]; }))
        << folder.LogText().toStdString();
    EXPECT_EQ(p.Plan().Seats[3].Rem, p.Model().GetFIO(cards[2]));
    EXPECT_EQ(p.Plan().Seats[7].Rem, p.Model().GetFIO(cards[0]));
    EXPECT_EQ(p.Plan().Seats[7].Color, kColorCard);
    // The card taken out while the Server was away leaves its seat too.
    EXPECT_TRUE(Pump([&] { return p.Plan().Seats[5].Card == -1; })) << folder.LogText().toStdString();
    EXPECT_EQ(p.Plan().Seats[5].Rem, p.Model().PlanSeatName(5));
    EXPECT_NE(p.Plan().Seats[5].Color, kColorCard);
    EXPECT_GE(p.Model().listAbsent.IndexOfObject(cards[1]), 0) << "its deputy is listed absent";
}

// The Server killed and started again while a microphone is on and a
// deputy asks to speak: once the Mixer is back, the Chairman and Hall logged
// in to the new Server are told the Mixer's lists, which did not change
// meanwhile, and a display that logs in later is told them by the Server.
TEST_F(MixerProgram, AfterAServerRestartTheDisplaysAreToldTheMixersLists)
{
    StartServer("mixer_restart_lists", true);
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    unit.UnitAliveEvery(1000);
    ConnectTwentyMicrophones(unit);
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[0].MicState == msOff; }));
    ASSERT_TRUE(unit.SendEvent(4, 14, {5, 0}));
    ASSERT_TRUE(unit.SendEvent(4, 7, {0, 0, 0, 0, 8, 0, 0, 0}));
    ASSERT_TRUE(Pump([&] {
        return p.Plan().Seats[4].MicState == msOn && p.Model().listRequest.Count() + p.Model().listRequest2.Count() == 1;
    }));
    const QString seat4 = p.Model().SeatNameOrUndefined(4) + S("\r\n");
    const QString seat7 = p.Model().SeatNameOrUndefined(7) + S("\r\n");
    const QString kind = p.Model().listRequest.Count() > 0 ? S("request") : S("request2");
    const QString other = kind == S("request") ? S("request2") : S("request");
    // Sent by the queue's next tick before the Server goes.
    ASSERT_TRUE(Pump([&] { return FServer->WaitForLine(S("SENDLIST (3) ") + kind, 20); }));

    ASSERT_TRUE(FServer->Signal(SIGKILL));
    FServer.reset();
    ASSERT_TRUE(Pump([] { return ShownLostDialog() != nullptr; })) << folder.LogText().toStdString();
    RunServer();
    auto chairman = LogIn(QStringLiteral("Chairman"));
    auto hall = LogIn(QStringLiteral("Hall"));
    ASSERT_TRUE(Pump([&] {
        if (controls::TformZZZ* shown = ShownLostDialog())
            shown->Button1()->click();
        return ShownLostDialog() == nullptr;
    }, 30000)) << folder.LogText().toStdString();

    auto holds = [&](TWsClient& client, const QString& k, const QString& text) {
        const auto list = LastList(client, k);
        return list && list->size() == 3 && (*list)[1].AsText() == text;
    };
    EXPECT_TRUE(Pump([&] {
        return holds(*chairman, S("on"), seat4) && holds(*chairman, kind, seat7) && holds(*chairman, other, QString()) &&
               holds(*hall, S("on"), seat4);
    })) << FServer->Output().toStdString();
    EXPECT_EQ(LastList(*hall, kind), std::nullopt);

    auto later = LogIn(QStringLiteral("Chairman"));
    EXPECT_TRUE(Pump([&] { return holds(*later, S("on"), seat4) && holds(*later, kind, seat7); }))
        << FServer->Output().toStdString();
    const auto laterOn = LastList(*later, S("on"));
    ASSERT_TRUE(laterOn);
    EXPECT_EQ(laterOn->at(2).AsBytes(), PackInts({4}));
}

// With requests printed for the courier, Call receives the request lists
// as the Chairman does, and not the list of switched-on microphones.
TEST_F(MixerProgram, CallReceivesTheRequestListsWhenRequestsArePrinted)
{
    FFolder = std::make_unique<TServerFolder>(FEnv, "mixer_call", true);
    {
        server::TDbQueue queue;
        server::TDatabase db(queue);
        db.Open(FEnv.ConnectionString("mixer_call"));
        db.Exec(QStringLiteral("update files.configuration set print_request = true"));
        db.Close();
    }
    RunServer();
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    ConnectTwentyMicrophones(unit);
    auto chairman = LogIn(QStringLiteral("Chairman"));
    auto call = LogIn(QStringLiteral("Call"));
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[0].MicState == msOff; }));

    ASSERT_TRUE(unit.SendEvent(4, 7, {0, 0, 0, 0, 6, 0, 0, 0}));
    const QString seat5 = p.Model().SeatNameOrUndefined(5) + S("\r\n");
    ASSERT_TRUE(Pump([&] { return p.Model().listRequest.Count() + p.Model().listRequest2.Count() > 0; }));
    const QString kind = p.Model().listRequest.Count() > 0 ? S("request") : S("request2");
    ASSERT_TRUE(Pump([&] { return HoldsList(*call, kind, seat5) && HoldsList(*chairman, kind, seat5); }));
    std::optional<link::TArrayOfVariant> list;
    for (const auto& push : call->PushesOf(QStringLiteral("SENDLIST")))
        if (push.Values.size() == 3 && push.Values[0].AsText() == kind)
            list = push.Values;
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[2].AsBytes(), PackInts({5}));

    ASSERT_TRUE(unit.SendEvent(4, 14, {5, 0}));
    const QString seat4 = p.Model().SeatNameOrUndefined(4) + S("\r\n");
    ASSERT_TRUE(Pump([&] { return HoldsList(*chairman, S("on"), seat4); }));
    Pump([] { return false; }, 1000);
    for (const auto& push : call->PushesOf(QStringLiteral("SENDLIST")))
        EXPECT_NE(push.Values.value(0).AsText(), S("on"));
}

} // namespace
} // namespace rudivi::mixer

namespace rudivi::mixer {
namespace {

// An item of a list on screen, clicked or double-clicked as the window
// system delivers it.
QListWidgetItem* ShownItem(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.front() : nullptr;
}

void ClickItem(QListWidget* list, QListWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
}

void DoubleClickItem(QListWidget* list, QListWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    ClickItem(list, item, button);
    QTest::mouseDClick(list->viewport(), button, {}, list->visualItemRect(item).center());
}

QStringList ShownTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The seat of the item selected on screen; -1 when none is.
int SelectedSeatShown(const TListBox* list)
{
    const QListWidgetItem* item = list->SelectedItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Schemas saved at one Mixer while the other shows its list: after "Список"
// the other shows exactly what the Server holds, and a double-click applies
// the schema whose name was clicked; "Удалить" deletes the one selected on
// screen.
TEST_F(MixerProgram, TheSchemaActedOnIsTheOneShown)
{
    StartServer("mixer_schema_names", true);
    TMixerFolder first(QStringLiteral("None")), second(QStringLiteral("None"));
    TformMain& a = StartMixer(first, QStringLiteral("127.0.0.1"));
    TformMain& b = StartMixer(second, QStringLiteral("10.77.0.1"));
    auto saveAt = [&](const char* name, const char* deputy, int card) {
        TZone& seat = a.Program().Plan().Seats[0];
        const QString own = seat.Rem;
        seat.Rem = S(deputy);
        seat.Card = card;
        a.Program().SaveSchema(S(name));
        seat.Rem = own;
        seat.Card = -1;
    };
    saveAt("x", "Иванов И.И.", 1111);
    saveAt("y", "Петров П.П.", 2222);
    b.PageControl1->setCurrentIndex(2);
    b.SpeedButton12->click();
    ASSERT_TRUE(ShownItem(b.listHall, S("y")));

    // The first Mixer deletes "y" and saves "z" in its place.
    a.Program().DeleteSchema(S("y"));
    saveAt("z", "Сидоров С.С.", 3333);
    b.SpeedButton12->click();
    EXPECT_EQ(ShownTexts(b.listHall), b.Program().listHall);
    EXPECT_EQ(ShownItem(b.listHall, S("y")), nullptr);
    QListWidgetItem* z = ShownItem(b.listHall, S("z"));
    ASSERT_NE(z, nullptr) << ShownTexts(b.listHall).join(S(", ")).toStdString();

    DoubleClickItem(b.listHall, z);
    ASSERT_TRUE(Pump([&] {
        return b.Program().Plan().Seats[0].SchemaRem == S("Сидоров С.С.") &&
               a.Program().Plan().Seats[0].SchemaRem == S("Сидоров С.С.");
    })) << second.LogText().toStdString();
    EXPECT_EQ(b.Program().Plan().Seats[0].Card, 3333);

    // "Удалить" takes the schema selected on screen.
    QListWidgetItem* x = ShownItem(b.listHall, S("x"));
    ASSERT_NE(x, nullptr);
    ClickItem(b.listHall, x);
    b.SpeedButton21->click();
    EXPECT_EQ(ShownItem(b.listHall, S("x")), nullptr);
    a.Program().ListSchemas();
    EXPECT_FALSE(a.Program().listHall.contains(S("x")));
    EXPECT_TRUE(a.Program().listHall.contains(S("z")));
}

// The operator's selections in the request list and the switched-on list
// stay on their seats through ten events of the unit and a schema pushed by
// the Server (which renames the selected seat), and Enter then acts on the
// seat selected on screen.
TEST_F(MixerProgram, ASelectionStaysOnItsSeatThroughEventsAndPushes)
{
    StartServer("mixer_selection", true);
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    ConnectTwentyMicrophones(unit);
    TMixerFolder folder(QStringLiteral("None"));
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[0].MicState == msOff; }));
    // Seat i has microphone i + 1; the demo hall names them "Место i+1", so
    // their requests are in the second list.
    auto request = [&](int mic) { return unit.SendEvent(4, 7, {0, 0, 0, 0, static_cast<std::uint8_t>(mic), 0, 0, 0}); };
    auto event = [&](std::uint16_t fn, rudivi::testing::TBytes body) { return unit.SendEvent(3, fn, body); };
    for (int mic : {3, 6, 8, 11})
        ASSERT_TRUE(request(mic));
    for (std::uint8_t mic : {13, 14, 15})
        ASSERT_TRUE(event(14, {mic, 0}));
    ASSERT_TRUE(Pump([&] { return form.listRequest2->count() == 4 && form.listActive->count() == 3; }));

    form.PageControl1->setCurrentIndex(0);
    ClickItem(form.listRequest2, form.listRequest2->item(2));
    ClickItem(form.listActive, form.listActive->item(2));
    ASSERT_EQ(SelectedSeatShown(form.listRequest2), 7);
    ASSERT_EQ(SelectedSeatShown(form.listActive), 12);

    ASSERT_TRUE(unit.SendEvent(4, 6, {3, 0, 0, 0}));                // 1: the request above withdrawn
    ASSERT_TRUE(request(2));                                          // 2: a new one
    ASSERT_TRUE(unit.SendEvent(4, 37, {4, 0, 2, 0, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0, 11, 0, 0, 0})); // 3: the list anew
    ASSERT_TRUE(event(14, {16, 0}));                                  // 4: a microphone on
    ASSERT_TRUE(event(15, {14, 0}));                                  // 5: another off
    ASSERT_TRUE(unit.SendEvent(4, 43, {1, 0, 20, 0, 0, 0, 0}));       // 6: the notebook
    ASSERT_TRUE(unit.SendEvent(4, 46, {3, 0, 13, 0, 0, 15, 0, 0, 16, 0, 0})); // 7: the switched-on list anew
    ASSERT_TRUE(event(1, {20, 0, 1, 0, 0, 0}));                       // 8: the notebook microphone on
    ASSERT_TRUE(event(11, {20, 0, 0, 0}));                            // 9: out of the notebook
    ASSERT_TRUE(request(4));                                          // 10: one more request
    ASSERT_TRUE(Pump([&] { return form.listRequest2->count() == 5 && p.Plan().Seats[19].Notebook == false; }))
        << folder.LogText().toStdString();
    EXPECT_EQ(SelectedSeatShown(form.listRequest2), 7);
    EXPECT_EQ(SelectedSeatShown(form.listActive), 12);

    // The Server pushes a schema that names seat 7 anew.
    const QString own = p.Plan().Seats[7].Rem;
    p.Plan().Seats[7].Rem = S("Гость");
    p.SaveSchema(S("guests"));
    p.Plan().Seats[7].Rem = own;
    p.ApplySchema(S("guests"));
    ASSERT_TRUE(Pump([&] { return ShownItem(form.listRequest2, S("Гость")) != nullptr; })) << folder.LogText().toStdString();
    EXPECT_EQ(SelectedSeatShown(form.listRequest2), 7);
    EXPECT_EQ(form.listRequest2->SelectedItem() ? form.listRequest2->SelectedItem()->text() : QString(), S("Гость"));
    EXPECT_EQ(SelectedSeatShown(form.listActive), 12);

    // Enter acts on the seats selected on screen: seat 7's microphone 8 is
    // shifted to the speakers, seat 12's microphone 13 switched off.
    unit.ClearCalls();
    form.listRequest2->setFocus();
    QTest::keyClick(form.listRequest2, Qt::Key_Return);
    ASSERT_TRUE(unit.WaitUntil([](const TUnitSim& s) { return !s.CallFnIds().empty(); }));
    form.listActive->setFocus();
    QTest::keyClick(form.listActive, Qt::Key_Return);
    ASSERT_TRUE(unit.WaitUntil([](const TUnitSim& s) { return s.CallFnIds().size() >= 2; }));
    std::vector<std::string> calls;
    for (const auto& call : unit.Calls())
        if (!call.KeepAlive)
            calls.push_back(rudivi::testing::DescribeCall(call));
    EXPECT_EQ(calls, (std::vector<std::string>{"call 35 0800ffff", "call 49 0d00"}));
}

// A right double-click on a present deputy while the cameras are on "Стоп":
// one command to the unit (the microphone on) and no command to the
// camera switcher, also when the unit reports the microphone on.
TEST_F(MixerProgram, ARightDoubleClickOnAPresentDeputyOnlySwitchesTheMicrophone)
{
    StartServer("mixer_right_click", true);
    TUnitSim unit(TUnitSim::Options{"127.0.0.1", true});
    ASSERT_TRUE(unit.Ok()) << unit.Error();
    ConnectTwentyMicrophones(unit);
    TPtyDevice camera;
    ASSERT_TRUE(camera.Ok());
    TMixerFolder folder(camera.Path());
    TformMain& form = StartMixer(folder);
    TMixerProgram& p = form.Program();
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[4].MicState == msOff; }));
    ASSERT_TRUE(Pump([&] { return camera.Received() == QByteArray("mic9999;"); }));

    // A deputy seated at seat 4 (microphone 5).
    const QString deputy = p.Model().listDeputate.TextAt(0);
    p.Plan().Seats[4].Rem = deputy;
    p.Model().UpdateListAbsentPresent();
    form.PageControl2->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QListWidgetItem* item = ShownItem(form.listPresent, deputy);
    ASSERT_NE(item, nullptr);

    form.btnVideoStop->click();
    unit.On(48, {"event 14 type=3 body=0500"});
    unit.ClearCalls();
    DoubleClickItem(form.listPresent, item, Qt::RightButton);
    ASSERT_TRUE(Pump([&] { return p.Plan().Seats[4].MicState == msOn; })) << folder.LogText().toStdString();

    // What went out before these marks is all there is.
    form.SpeedButton14->click();
    ASSERT_TRUE(unit.WaitUntil([](const TUnitSim& s) { return s.CallFnIds().size() >= 2; }));
    EXPECT_EQ(unit.CallFnIds(), (std::vector<std::uint16_t>{48, 32}));
    p.VideoPort().VideoMessage(77);
    ASSERT_TRUE(Pump([&] { return camera.Received().endsWith("mic77;"); }));
    EXPECT_EQ(camera.Received(), QByteArray("mic9999;mic77;"));
}

// The Mixer's plan as the Server serves it: stored with LF line ends and no
// end to its last line, the Mixer has every seat of the demo hall; stored
// with a negative seat count, the Mixer says why in its log and has none.
TEST_F(MixerProgram, APlanWithLfLineEndsReadsAndAHostileOneIsLogged)
{
    const std::pair<const char*, std::function<QString(QString)>> forms[] = {
        {"mixer_plan_lf",
         [](QString plan) { return plan.replace(S("\r\n"), S("\n")).trimmed(); }},
        {"mixer_plan_negative",
         [](QString plan) { return plan.replace(QRegularExpression(S("Количество=\\d+")), S("Количество=-3")); }},
    };
    for (const auto& [db, change] : forms) {
        SCOPED_TRACE(db);
        FFolder = std::make_unique<TServerFolder>(FEnv, db, true);
        {
            server::TDbQueue queue;
            server::TDatabase store(queue);
            store.Open(FEnv.ConnectionString(db));
            const QString plan =
                store.Exec(S("select plan from files.hall where hall_id = 0")).rows.at(0).Text("plan");
            store.Exec(S("update files.hall set plan = :p where hall_id = 0"), {change(plan)});
            store.Close();
        }
        RunServer();
        TMixerFolder folder(QStringLiteral("None"));
        TformMain& form = StartMixer(folder);
        if (std::string(db) == "mixer_plan_lf") {
            EXPECT_EQ(form.Program().Plan().SeatCount, 144);
            EXPECT_FALSE(form.Program().Plan().Seats[143].IP.isEmpty());
        } else {
            EXPECT_EQ(form.Program().Plan().SeatCount, 0);
            EXPECT_TRUE(Pump([&] { return folder.LogText().contains(S("План зала не загружен: ")); }))
                << folder.LogText().toStdString();
            EXPECT_TRUE(folder.LogText().contains(S("Количество=-3"))) << folder.LogText().toStdString();
        }
        form.FormDestroy();
        FMixers.clear();
        FServer.reset();
    }
}

} // namespace
} // namespace rudivi::mixer
