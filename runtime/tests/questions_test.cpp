/*
 * Checks the question providers that answer the runtime's questions. TUnattendedQuestions answers
 * with no one present and passes one line per question to the callback it was built with.
 * TScriptedQuestions hands out queued answers for each kind in order, falls back to defaults once
 * a queue is empty, and records every question it is asked. SetQuestions swaps the global provider
 * and returns the one it replaced, so a test can put it back.
 */
#include "runtime/questions.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using rudivi::TMsgButton;

// Each case gets a fresh provider and log, so the single-line check counts only that question.
// With no default, or with a default that is not among the buttons, the first button is taken, as
// the first case shows: Yes before Cancel.
TEST(Questions, UnattendedAnswersTheDefaultButtonAndLogsIt)
{
    struct Case {
        QList<TMsgButton> buttons;
        TMsgButton defaultButton;
        TMsgButton answer;
    } cases[] = {
        {{TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::None, TMsgButton::Yes},
        {{TMsgButton::Yes, TMsgButton::No}, TMsgButton::No, TMsgButton::No},
        {{TMsgButton::Ok}, TMsgButton::None, TMsgButton::Ok},
        // A default that is not among the buttons cannot be pressed.
        {{TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::No, TMsgButton::Yes},
    };
    for (const auto& c : cases) {
        QStringList logged;
        rudivi::TUnattendedQuestions questions([&](const QString& line) { logged << line; });
        rudivi::TMessageQuestion q;
        q.kind = rudivi::TMsgKind::Confirmation;
        q.text = QStringLiteral("Завершить работу?");
        q.buttons = c.buttons;
        q.defaultButton = c.defaultButton;
        EXPECT_EQ(questions.Ask(q), c.answer);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(q.text));
        EXPECT_TRUE(logged[0].endsWith(rudivi::ButtonText(c.answer)));
    }
}

TEST(Questions, UnattendedInputKeepsAMaskedTextOutOfTheLog)
{
    QStringList logged;
    rudivi::TUnattendedQuestions questions([&](const QString& line) { logged << line; });
    rudivi::TInputQuestion plain{QStringLiteral("Ввод"), QStringLiteral("Имя"), QStringLiteral("Иванов"), false};
    rudivi::TInputQuestion secret{QStringLiteral("Ввод"), QStringLiteral("Пароль"), QStringLiteral("s3cr3t"), true};
    // Input answers with the question's own default text whether or not it is masked; only what
    // goes to the log differs.
    EXPECT_EQ(questions.Input(plain), QStringLiteral("Иванов"));
    EXPECT_EQ(questions.Input(secret), QStringLiteral("s3cr3t"));
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Иванов")));
    EXPECT_FALSE(logged[1].contains(QStringLiteral("s3cr3t")));

    rudivi::TFileQuestion none;
    none.caption = QStringLiteral("Открыть");
    // A file question is answered with an empty name and logged as if Cancel had been pressed.
    EXPECT_TRUE(questions.ChooseFile(none).isEmpty());
    EXPECT_TRUE(logged.last().endsWith(rudivi::ButtonText(TMsgButton::Cancel)));
}

TEST(Questions, ScriptedAnswersInOrderThenDefaults)
{
    rudivi::TScriptedQuestions script;
    script.AnswerButton(TMsgButton::Cancel);
    script.AnswerInput(std::nullopt);
    script.AnswerFile(QStringLiteral("/tmp/plan.txt"));

    // SetQuestions returns the provider it replaces; it is reinstalled at the end so later tests
    // see it again.
    auto previous = rudivi::SetQuestions(std::make_unique<rudivi::TScriptedQuestions>(std::move(script)));
    // The cast holds because the provider just installed is a TScriptedQuestions, and its queued
    // answers moved with it.
    auto& installed = static_cast<rudivi::TScriptedQuestions&>(rudivi::Questions());
    // The first scripted button, Cancel, makes ConfirmYesCancel return false; the second call
    // finds the button queue empty.
    EXPECT_FALSE(rudivi::ConfirmYesCancel(QStringLiteral("Завершить работу?")));
    EXPECT_TRUE(rudivi::ConfirmYesCancel(QStringLiteral("Ещё раз?"))); // unscripted: the default, Yes
    // A scripted nullopt is returned as is, even though the question has default text.
    EXPECT_EQ(installed.Input({QString(), QStringLiteral("Имя"), QStringLiteral("x"), false}), std::nullopt);
    EXPECT_EQ(installed.ChooseFile({}), QStringLiteral("/tmp/plan.txt"));

    // All four questions are recorded, answered or not, and only the second confirmation lacked a
    // scripted answer.
    ASSERT_EQ(installed.Asked().size(), 4);
    EXPECT_EQ(installed.Asked()[0].message.text, QStringLiteral("Завершить работу?"));
    EXPECT_EQ(installed.Unscripted(), 1);
    rudivi::SetQuestions(std::move(previous));
}

} // namespace

namespace {

TEST(Questions, ThePrinterSetUpKeepsItsSettingsUnattendedAndTakesTheScriptedOnes)
{
    rudivi::TPrinterSetupQuestion question;
    question.caption = QStringLiteral("Принтер");
    question.current.printerName = QStringLiteral("Зал");
    question.current.paperSize = QSizeF(210, 297);

    QStringList logged;
    rudivi::TUnattendedQuestions unattended([&](const QString& line) { logged << line; });
    EXPECT_EQ(unattended.SetupPrinter(question), question.current);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("«Зал»"))) << logged[0].toStdString();

    rudivi::TPrinterSettings chosen = question.current;
    chosen.outputFileName = QStringLiteral("/tmp/list.pdf");
    chosen.landscape = true;
    chosen.copies = 2;
    rudivi::TScriptedQuestions script;
    script.AnswerPrinter(chosen);
    // Answers come out in the order they were queued: the chosen settings, then nullopt; after
    // that the queue is empty and the current settings come back unchanged.
    script.AnswerPrinter(std::nullopt);
    EXPECT_EQ(script.SetupPrinter(question), chosen);
    EXPECT_EQ(script.SetupPrinter(question), std::nullopt);
    EXPECT_EQ(script.SetupPrinter(question), question.current); // unscripted: confirmed unchanged
    ASSERT_EQ(script.Asked().size(), 3);
    EXPECT_EQ(script.Asked()[0].kind, rudivi::TScriptedQuestions::TKind::Printer);
    EXPECT_EQ(script.Asked()[0].printer.current, question.current);
    EXPECT_EQ(script.Unscripted(), 1);
}

} // namespace
