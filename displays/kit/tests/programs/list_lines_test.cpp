// The lists the Mixer sends ("SENDLIST") as the Chairman, Hall and Call
// show them, each program in this process, offscreen, logged in to the real
// Server: every line is listed and counted, also a line whose seat lies
// outside the seat table (-1, 500), which is only left off the plan. (Call's
// own "call" list comes from the Server's consoles, whose seats are the
// table's.)
#include "displays/call/forms/call_program.h"
#include "displays/chairman/app/form_main.h"
#include "displays/hall/forms/hall_program.h"

#include "display/test_display.h"
#include "runtime/myfuncs.h"
#include "testing/serverfixture/loopback_workstation.h"
#include "testing/serverfixture/meeting_server.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

namespace rudivi::displays {
namespace {

using link::TVariant;
using server::testing::ProcessUntil;
using server::testing::TMeetingServer;

// One program on the screen, logged in: its list of a kind, the count shown
// beside it (empty where the program shows none), and the plan's seat states.
class TShownProgram {
public:
    virtual ~TShownProgram() = default;
    virtual QListWidget* List(const QString& kind) = 0;
    virtual QString Count(const QString&) { return {}; }
    virtual const THallPlan& Plan() = 0;
};

class TChairmanShown : public TShownProgram {
public:
    explicit TChairmanShown(QStringList& log)
    {
        chairman::TChairmanOptions options;
        options.clockFolder = QStringLiteral(RUDIVI_CLOCK_DIR);
        options.link = server::testing::LoopbackWorkstationOptions(log);
        controls::TWorkstationSettings settings;
        settings.ntpServer = QStringLiteral("127.0.0.1");
        FForm = std::make_unique<chairman::TformMain>(settings, options);
        FForm->show();
        Started = FForm->FormCreate();
    }
    QListWidget* List(const QString& kind) override
    {
        return kind == QLatin1String("on")        ? FForm->listActive
               : kind == QLatin1String("request") ? FForm->ListClaim
                                                  : FForm->listClaim2;
    }
    QString Count(const QString& kind) override
    {
        return kind == QLatin1String("request")    ? FForm->Label4->text()
               : kind == QLatin1String("request2") ? FForm->Label5->text()
                                                   : QString();
    }
    const THallPlan& Plan() override { return FForm->Model().Plan(); }
    bool Started = false;

private:
    std::unique_ptr<chairman::TformMain> FForm;
};

class THallShown : public TShownProgram {
public:
    THallShown(QStringList& log, const QString& cfg)
        : FProgram(server::testing::LoopbackWorkstationOptions(log), cfg)
    {
        Started = FProgram.FormCreate();
        if (Started)
            FProgram.Show();
    }
    ~THallShown() override { FProgram.FormDestroy(); }
    QListWidget* List(const QString&) override { return FProgram.Form().ListActive(); }
    const THallPlan& Plan() override { return FProgram.View().Plan(); }
    bool Started = false;

private:
    hall::THallProgram FProgram;
};

class TCallShown : public TShownProgram {
public:
    TCallShown(QStringList& log, const QString& cfg)
        : FProgram(server::testing::LoopbackWorkstationOptions(log), cfg, [](const QString&) {})
    {
        Started = FProgram.FormCreate();
        if (Started)
            FProgram.Show();
    }
    ~TCallShown() override { FProgram.FormDestroy(); }
    QListWidget* List(const QString& kind) override
    {
        return kind == QLatin1String("request") ? FProgram.Form().ListRequest() : FProgram.Form().ListRequest2();
    }
    const THallPlan& Plan() override { return FProgram.Desk().Plan(); }
    bool Started = false;

private:
    call::TCallProgram FProgram;
};

enum class TProgram { Chairman, Hall, Call };

// The program made with the log and the arguments, or nothing when its start
// failed (the log says why).
template <class TShown, class... TArgs>
std::unique_ptr<TShownProgram> StartedProgram(QStringList& log, TArgs&&... args)
{
    auto shown = std::make_unique<TShown>(log, std::forward<TArgs>(args)...);
    if (!shown->Started)
        return nullptr;
    return shown;
}

struct TListCase {
    const char* name;
    TProgram program;
    const char* kind;
    const char* lines; // as the Mixer sends them, each followed by CR LF
    QList<std::int32_t> seats;
    QStringList shown; // the list's rows
    const char* count; // the count beside the list ("" where none is shown)
    std::vector<std::pair<int, TMicState>> states; // seat states afterwards
};

class ListLines : public rudivi::testing::TDisplayTest, public ::testing::WithParamInterface<TListCase> {};

TEST_P(ListLines, EveryLineIsListedAndCountedAndOnlyTableSeatsReachThePlan)
{
    const TListCase& c = GetParam();
    // The Server passes the requests on to Call only when the meeting prints them.
    TMeetingServer server(std::string("list_lines_") + c.name, [](server::TDatabase& db) {
        db.Exec(QStringLiteral("update files.configuration set print_request = true"));
    });
    ASSERT_TRUE(server.Running());
    QTemporaryDir dir;
    QStringList log;
    std::unique_ptr<TShownProgram> program;
    switch (c.program) {
    case TProgram::Chairman:
        program = StartedProgram<TChairmanShown>(log);
        break;
    case TProgram::Hall:
        program = StartedProgram<THallShown>(
            log, server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Hall.cfg")));
        break;
    case TProgram::Call:
        program = StartedProgram<TCallShown>(
            log, server::testing::WriteLoopbackNtpSettings(dir.path(), QStringLiteral("Call.cfg")));
        break;
    }
    ASSERT_TRUE(program) << log.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(program->Plan().SeatCount, 144);

    auto mixer = TMeetingServer::LogIn(QStringLiteral("Mixer"));
    ASSERT_EQ(mixer->Send(QStringLiteral("SENDLIST"), {TVariant::Text(QString::fromUtf8(c.kind)),
                                                       TVariant::Text(QString::fromUtf8(c.lines)),
                                                       TVariant::Bytes(PackInts(c.seats))})
                  .Header,
              "OK");
    const QString kind = QString::fromUtf8(c.kind);
    QListWidget* list = program->List(kind);
    const auto rows = [list] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    };
    EXPECT_TRUE(ProcessUntil([&] { return rows() == c.shown; }))
        << rows().join(u'|').toStdString() << "\n" << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(program->Count(kind), QString::fromUtf8(c.count));
    for (const auto& [seat, state] : c.states)
        EXPECT_EQ(program->Plan().Seats[std::size_t(seat)].MicState, state) << "seat " << seat;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ListLines,
    ::testing::Values(
        TListCase{"chairman_request", TProgram::Chairman, "request", "Место 10\r\nБез места\r\nМесто 12\r\n",
                  {10, -1, 12}, {"Место 10", "Без места", "Место 12"}, "3", {}},
        TListCase{"chairman_request2", TProgram::Chairman, "request2", "Гость\r\nГость 2\r\n", {500, 3},
                  {"Гость", "Гость 2"}, "2", {}},
        TListCase{"chairman_on", TProgram::Chairman, "on", "Вне зала\r\nМесто 2\r\n", {500, 1},
                  {"Вне зала", "Место 2"}, "", {{1, msOn}, {0, msOff}}},
        TListCase{"hall_on", TProgram::Hall, "on", "Вне зала\r\n", {500}, {"Вне зала"}, "", {{0, msOff}}},
        TListCase{"hall_on_two", TProgram::Hall, "on", "Без места\r\nМесто 4\r\n", {-1, 3},
                  {"Без места", "Место 4"}, "", {{3, msOn}, {0, msOff}}},
        TListCase{"call_request", TProgram::Call, "request", "Место 10\r\nБез места\r\nМесто 12\r\n", {10, -1, 12},
                  {"Место 10", "Без места", "Место 12"}, "", {}},
        TListCase{"call_request2", TProgram::Call, "request2", "Гость\r\n", {500}, {"Гость"}, "", {}}),
    [](const ::testing::TestParamInfo<TListCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rudivi::displays
