#pragma once
// What the program's tests share: Boardex made in this process on the two
// offscreen test screens, its folder with a Boardex.cfg whose clock server is
// on loopback, its kit log lines kept, and the event loop run while waiting.
#include "displays/boardex/app/board_program.h"

#include "display/test_display.h"
#include "runtime/vocabulary.h"
#include "testing/serverfixture/server_fixture.h"
#include "testing/sntp/fake_sntp_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cctype>
#include <functional>
#include <string>
#include <memory>

namespace rudivi::boardex::board_tests {

inline constexpr int kBoardPatienceMs = 60000;

// Runs the event loop until done holds or the patience runs out.
inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = kBoardPatienceMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A scratch database name of its own for the running test case (cases run
// in parallel against one cluster).
inline std::string CaseDatabase(const std::string& prefix)
{
    std::string name = prefix + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.substr(0, 63);
}

// A Server's program folder (with Padmux and Relayon) on a scratch meeting
// database of the case's own; connection, when given, gets the database's
// connection string.
inline std::unique_ptr<server::testing::TServerFolder> CaseServerFolder(std::string* connection = nullptr)
{
    auto env = rudivi::testing::PgTestEnv::FromEnvironment();
    EXPECT_TRUE(env) << "no PostgreSQL cluster: run the tests through the test command";
    if (!env)
        return nullptr;
    const std::string dbName = CaseDatabase("boardex");
    auto folder = std::make_unique<server::testing::TServerFolder>(*env, dbName, true);
    if (connection)
        *connection = env->ConnectionString(dbName);
    return folder;
}

// Writes Boardex.cfg into folder (which ends with a slash).
inline void WriteBoardexCfg(const QString& folder, const QString& extra = {})
{
    QFile cfg(folder + QStringLiteral("Boardex.cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(QStringLiteral("[NTP]\r\nServer=127.0.0.1\r\n%1").arg(extra).toUtf8());
}

// Item n of board text t in a language.
inline QString BoardItem(int t, int n, bool velmor)
{
    const QStringList lines = GetLangText(BoardTexts()[t], velmor).split(QLatin1Char('\n'));
    return n >= 1 && n <= lines.size() ? lines[n - 1] : QString();
}

class TBoardexHost {
public:
    // folder: where Boardex.cfg and Log lie (ends with a slash).
    explicit TBoardexHost(const QString& folder)
    {
        TBoardexOptions options;
        options.programDir = folder;
        options.grabDir = folder + QStringLiteral("grabs");
        options.link.ntp.timeoutMs = 1000;
        options.link.log = [this](const QString& text) { lines << text; };
        program = std::make_unique<TBoardexProgram>(std::move(options));
    }
    ~TBoardexHost() { program.reset(); }

    bool Start()
    {
        if (!program->FormCreate())
            return false;
        program->Show();
        return true;
    }

    // A text the window drew last, or none.
    const TDrawnText* Drew(bool second, const QString& text) const
    {
        for (const TDrawnText& d : program->Controller().Drawn(second))
            if (d.text == text)
                return &d;
        return nullptr;
    }
    bool DrewContaining(bool second, const QString& part) const
    {
        for (const TDrawnText& d : program->Controller().Drawn(second))
            if (d.text.contains(part))
                return true;
        return false;
    }
    int State() { return program->Controller().Model().BoardState(); }

    std::unique_ptr<TBoardexProgram> program;
    QStringList lines;
};

} // namespace rudivi::boardex::board_tests
