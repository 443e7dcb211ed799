#pragma once
// The Server program hosted in the test's own process, as its operator
// starts it: the meeting's question answered "Yes", services unattended.
// Tests of the displays then press the handlers of its test page. Only for
// test targets that compile server/app/server_program.cpp.
#include "runtime/questions.h"
#include "server/app/server_program.h"
#include "testing/serverfixture/server_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace rudivi::server::testing {

// Installs scripted questions (the previous ones go to oldQuestions, for the
// test to put back) and makes, creates and shows the program from folder.
// A failure is fatal for the calling test.
inline void StartHostedServer(const TServerFolder& folder, std::unique_ptr<TQuestions>& oldQuestions,
                              std::unique_ptr<TServerProgram>& program)
{
    qputenv("XDG_CONFIG_HOME", folder.ConfigHome().toLocal8Bit());
    auto questions = std::make_unique<TScriptedQuestions>();
    questions->AnswerButton(TMsgButton::Yes); // "Рабочее заседание?"
    oldQuestions = SetQuestions(std::move(questions));
    TStartupOptions options;
    options.programDir = folder.Path();
    options.serviceArguments = {QStringLiteral("--unattended")};
    program = std::make_unique<TServerProgram>(options);
    ASSERT_TRUE(program->FormCreate());
    program->Show();
    ASSERT_NE(program->Window(), nullptr);
}

} // namespace rudivi::server::testing
