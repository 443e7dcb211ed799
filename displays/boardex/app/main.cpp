// Boardex: the hall's public board. It logs in to the Server as "Boardex"
// and shows what the Server pushes, Russian on the first monitor and Velmor
// on the second.
//
//   Boardex [--unattended] [--grab-after-result DIR]
//
// --grab-after-result (the run command and tests): after each registration
// or vote result every board window is saved into DIR as a PNG; the texts it
// drew and the picture's path are printed on standard output.
#include "displays/boardex/app/board_program.h"

#include "runtime/forms/application.h"
#include "runtime/forms/orderly_close.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>

#include <cstdio>

namespace {

QString GrabDir(const QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--grab-after-result"));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

void Print(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace rudivi;
    if (AlreadyRunning(TProgram::Boardex) != 0)
        return 0;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Boardex);
    forms::InstallQuestions(QApplication::arguments());
    int result = 1;
    {
        boardex::TBoardexOptions options;
        options.grabDir = GrabDir(QApplication::arguments());
        options.print = Print;
        boardex::TBoardexProgram program(std::move(options));
        program.onClose = [] { QCoreApplication::exit(0); };
        if (program.FormCreate()) {
            forms::OnCloseRequest([&program] { program.Main()->close(); });
            program.Show();
            result = forms::RunApplication(program.Main());
        }
        program.FormDestroy();
    }
    ReleaseProgramLocks();
    return result;
}
