#include "runtime/forms/form_kit.h"

#include "runtime/questions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

using rudivi::TMsgButton;
using rudivi::TProgram;

// One widget application for the whole test binary, on the offscreen platform.
void NeedWidgets()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "runtime_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

TEST(FormKit, AskToCloseClosesOnYesOnly)
{
    NeedWidgets();
    for (TMsgButton answer : {TMsgButton::Yes, TMsgButton::Cancel}) {
        auto script = std::make_unique<rudivi::TScriptedQuestions>();
        script->AnswerButton(answer);
        auto* asked = script.get();
        auto previous = rudivi::SetQuestions(std::move(script));
        QWidget form;
        form.show();
        rudivi::forms::AskToClose(&form);
        EXPECT_EQ(form.isVisible(), answer != TMsgButton::Yes);
        ASSERT_EQ(asked->Asked().size(), 1);
        EXPECT_EQ(asked->Asked()[0].message.text, QStringLiteral("Завершить работу?"));
        EXPECT_EQ(asked->Asked()[0].message.buttons, (QList<TMsgButton>{TMsgButton::Yes, TMsgButton::Cancel}));
        rudivi::SetQuestions(std::move(previous));
    }
}

TEST(FormKit, VersionGoesWhereTheTableSays)
{
    NeedWidgets();
    const QString v = rudivi::GetProgramVersion();
    QWidget form;
    form.setWindowTitle(QStringLiteral("Оператор"));
    EXPECT_EQ(rudivi::forms::ShowVersion(&form, TProgram::Operator), QString());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Оператор (v") + v + QLatin1Char(')'));

    QWidget hall;
    hall.setWindowTitle(QStringLiteral("Зал"));
    EXPECT_EQ(rudivi::forms::ShowVersion(&hall, TProgram::Hall), QLatin1Char('v') + v);
    EXPECT_EQ(hall.windowTitle(), QStringLiteral("Зал"));

    EXPECT_EQ(rudivi::forms::AboutText(TProgram::Relayon), QStringLiteral("Rudivi - Relayon\nV") + v + QLatin1Char('\n'));
}

} // namespace
