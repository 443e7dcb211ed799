// opdrive: a test tool that runs the Operator's own window (the program's
// TformMain with its link, desk and lists) and presses its controls from a
// script, the way the operator would, so that the run command's meeting is
// run from the real desk. It is not part of the Operator program.
//
//   opdrive --dir PROGRAM_FOLDER [--unattended] STEP...
//
// The folder holds Operator.cfg (and gets Log/ as the program's would). Steps:
//   sleep MS        run the window's events for MS milliseconds
//   click NAME      a mouse click on the control NAME (BtnStart, Button19, ...)
//   started         the gauge runs: prints the mode text and the time left
//   idle SECONDS    waits until the countdown is over (fails after SECONDS)
//   items           prints the title and how many lines each list holds
//   choose ROW      a double click on row ROW of the list "Основные"
//   grab FILE       saves a picture of the window as PNG
// Each step prints one line; the first step that fails ends the tool with 1.
#include "controls/forms/glass_map.h"
#include "operator/app/agenda_list_box.h"
#include "operator/app/form_main.h"
#include "runtime/forms/application.h"
#include "runtime/forms/widget_questions.h"
#include "runtime/program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace operator_desk;

namespace {

void Print(const QString& line)
{
    std::fputs(("Operator: " + line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool RunEventsUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString Caption(QWidget* control)
{
    if (auto* glass = qobject_cast<rudivi::controls::TCustomGlassMapA*>(control))
        return glass->Caption();
    return control->property("text").toString();
}

class TDriver {
public:
    explicit TDriver(TformMain& form) : FForm(form) {}

    bool Step(const QStringList& words)
    {
        const QString command = words.value(0);
        const QString arg = words.value(1);
        if (command == QLatin1String("sleep")) {
            RunEventsUntil([] { return false; }, arg.toInt());
            return true;
        }
        if (command == QLatin1String("click"))
            return Click(arg);
        if (command == QLatin1String("started"))
            return Started();
        if (command == QLatin1String("idle"))
            return Idle(arg.toInt());
        if (command == QLatin1String("items"))
            return Items();
        if (command == QLatin1String("choose"))
            return Choose(arg.toInt());
        if (command == QLatin1String("grab"))
            return Grab(arg);
        Print(QStringLiteral("unknown step: ") + words.join(QLatin1Char(' ')));
        return false;
    }

private:
    bool Click(const QString& name)
    {
        QWidget* control = FForm.Control(name);
        if (!control || !control->isVisible() || !control->isEnabled()) {
            Print(QStringLiteral("no control to press: ") + name);
            return false;
        }
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        Print(QStringLiteral("pressed «%1»").arg(Caption(control).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        return true;
    }

    bool Started()
    {
        // The gauge shows from the Server's "OK" on; its first tick follows.
        const auto label5 = [this] { return qobject_cast<QLabel*>(FForm.Control(QStringLiteral("Label5")))->text(); };
        if (!RunEventsUntil([&] { return FForm.Desk().Gauge().Shown() && !label5().isEmpty(); }, 3000)) {
            Print(QStringLiteral("the Server did not start it"));
            return false;
        }
        Print(QStringLiteral("counting down: %1, %2 left").arg(FForm.Desk().GaugeCaption(), label5()));
        return true;
    }

    bool Idle(int seconds)
    {
        if (!RunEventsUntil([this] { return !FForm.Desk().Gauge().Shown(); }, seconds * 1000)) {
            Print(QStringLiteral("the countdown did not end"));
            return false;
        }
        Print(QStringLiteral("countdown over"));
        return true;
    }

    bool Items()
    {
        QStringList counts;
        for (const TListPage& page : ListPages())
            if (page.id != TListId::SpeakOne)
                counts << QStringLiteral("%1 %2").arg(QString::fromUtf8(page.caption)).arg(FForm.List(page.id)->count());
        Print(QStringLiteral("«%1»; lists: %2").arg(FForm.Desk().Title(), counts.join(QStringLiteral(", "))));
        return true;
    }

    bool Choose(int row)
    {
        QListWidget* list = FForm.List(TListId::Main);
        if (row < 0 || row >= list->count()) {
            Print(QStringLiteral("no agenda line %1").arg(row));
            return false;
        }
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Print(QStringLiteral("sent to the board: «%1»").arg(FForm.Desk().Label3()));
        return true;
    }

    bool Grab(const QString& file)
    {
        if (!FForm.grab().toImage().save(file)) {
            Print(QStringLiteral("picture not saved: ") + file);
            return false;
        }
        Print(QStringLiteral("window saved as ") + file);
        return true;
    }

    TformMain& FForm;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace rudivi;
    QApplication app(argc, argv);
    forms::InitApplication(app, TProgram::Operator);
    forms::InstallQuestions(QApplication::arguments());
    QStringList args = QApplication::arguments().mid(1);
    args.removeAll(QStringLiteral("--unattended"));
    if (args.size() < 2 || args[0] != QLatin1String("--dir")) {
        std::fprintf(stderr, "usage: opdrive --dir PROGRAM_FOLDER [--unattended] STEP...\n");
        return 2;
    }
    const QString dir = QFileInfo(args[1]).absoluteFilePath() + QLatin1Char('/');
    StartProgram(TProgram::Operator, dir);
    int result = 0;
    {
        TFormOptions options;
        options.programDir = dir;
        options.playSound = [](const QString& file) { Print(QStringLiteral("sound ") + QFileInfo(file).fileName()); };
        TformMain form(std::move(options));
        if (!form.FormCreate())
            return 1;
        form.show();
        TDriver driver(form);
        for (qsizetype i = 2; i < args.size() && result == 0; ++i)
            if (!driver.Step(args[i].split(QLatin1Char(' '), Qt::SkipEmptyParts)))
                result = 1;
    }
    StopProgram(TProgram::Operator);
    return result;
}
