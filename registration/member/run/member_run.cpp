// member-run: the entrance desk for the run command. It runs Member's own
// windows and logic offscreen from a program folder: the new day begun, the
// deputies, tablets and photos taken from the Server, sending switched on, as
// the clerk would; then the desk registers whatever the card reader types.
// After each registration it saves a picture of both windows (the deputy
// just registered); on SIGTERM it prints the registration list to PDF and
// ends. Run it only inside the run namespace.
//
//   member-run FOLDER GRAB_DIR
//
// Standard output: "Member: " and each run-log line, "ready" once sending is
// on, "registered N" after each change of the count.
#include "controls/forms/glass_btn.h"
#include "controls/reportlayer/report_pdf_output.h"
#include "registration/member/app/form_main.h"
#include "registration/member/app/form_photo.h"
#include "runtime/os/close_request.h"
#include "runtime/questions.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace rudivi;

namespace {

void Print(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

// The clerk: begins a new day and confirms the update; every other question
// gets its default answer.
class TClerk : public TUnattendedQuestions {
public:
    TClerk() : TUnattendedQuestions([](const QString& text) { Print(QStringLiteral("Member: ") + text); }) {}
    TMsgButton Ask(const TMessageQuestion& question) override
    {
        if (question.text == QString::fromUtf8(member::kNewDayText) ||
            question.text == QString::fromUtf8(member::kUpdateText)) {
            Print(QStringLiteral("Member: ") + question.text.section(QLatin1Char('\n'), 0, 0) +
                  QStringLiteral(" — Да"));
            return TMsgButton::Yes;
        }
        return TUnattendedQuestions::Ask(question);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: member-run FOLDER GRAB_DIR\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    const QString grabs = args[2];
    member::UseDesignFonts();
    SetQuestions(std::make_unique<TClerk>());
    report::SetReportOutput(std::make_unique<report::TPdfReportOutput>(folder + QStringLiteral("entrance.pdf")));

    member::TMemberOptions options;
    options.folder = folder;
    options.log = [](const QString& text) { Print(QStringLiteral("Member: ") + text); };
    member::TformMain form(options);
    if (!form.FormCreate())
        return 1;
    int registered = -1;
    QObject::connect(&app, &QApplication::aboutToQuit, [&] { form.FormDestroy(); });
    auto saveWindows = [&] {
        form.grab().save(grabs + QStringLiteral("/member-main.png"));
        form.Photo()->grab().save(grabs + QStringLiteral("/member-photo.png"));
    };
    os::OnCloseRequest([&] {
        form.PrintList(member::TList::Entrance);
        QApplication::quit();
    });
    form.show();
    form.FormShow();
    form.N14Click();
    form.btnSend->SetDown(true);
    form.btnSendClick();
    Print(form.Desk().SendOn() ? QStringLiteral("ready") : QStringLiteral("not sending"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.Desk().RegisteredCount() != registered) {
            registered = form.Desk().RegisteredCount();
            Print(QStringLiteral("registered ") + QString::number(registered));
            QTimer::singleShot(300, &form, saveWindows);
        }
    });
    watch.start(200);
    return QApplication::exec();
}
