// Invite's window, designed at least 1925 pixels wide, on a 1920 x 1080
// screen: it opens within the screen with its buttons, grid and status bar
// on it; on a screen wide enough its designed size holds.
#include "registration/invite/app/form_main.h"

#include "registration/cipher/tests/key_file.h"
#include "runtime/forms/application.h"
#include "runtime/questions.h"
#include "runtime/tests/one_screen.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace rudivi::invite {
namespace {

using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;
using rudivi::testing::ExpectFitsItsScreen;
using rudivi::testing::TOneScreenApp;

class InviteScreen : public ::testing::Test {
protected:
    TformMain& Open(QSize screen)
    {
        FApp.emplace(screen);
        forms::InitApplication(FApp->App(), TProgram::Invite);
        FOld = SetQuestions(std::make_unique<TScriptedQuestions>());
        EXPECT_TRUE(WriteKeyText(FDir.filePath("passes.key"), KeyText(SampleKeys())));
        QDir().mkpath(FDir.filePath("Reports"));
        TInviteOptions options;
        options.databaseFile = FDir.filePath("Data/invite.db");
        options.keyFile = FDir.filePath("passes.key");
        options.reportsFolder = FDir.filePath("Reports") + '/';
        FForm = std::make_unique<TformMain>(options);
        EXPECT_TRUE(FForm->FormCreate());
        FForm->show();
        QApplication::processEvents();
        return *FForm;
    }
    void TearDown() override
    {
        FForm.reset();
        SetQuestions(std::move(FOld));
        FApp.reset();
    }

    QTemporaryDir FDir;
    std::optional<TOneScreenApp> FApp;
    std::unique_ptr<TQuestions> FOld;
    std::unique_ptr<TformMain> FForm;
};

TEST_F(InviteScreen, OpensWithinA1920PixelScreen)
{
    TformMain& form = Open({1920, 1080});
    EXPECT_EQ(form.frameGeometry().width(), 1920); // the offscreen frame included
    EXPECT_GE(form.height(), 1050);
    ExpectFitsItsScreen(&form);
}

TEST_F(InviteScreen, KeepsItsDesignedSizeOnAWiderScreen)
{
    TformMain& form = Open({2560, 1440});
    // (its size may be the bounds another run left in the settings file)
    EXPECT_EQ(form.minimumSize(), QSize(1925, 1050));
    EXPECT_GE(form.width(), 1925);
    ExpectFitsItsScreen(&form);
}

} // namespace
} // namespace rudivi::invite
