/*
 * Checks the deputy card form. DetailReady is checked field by field. The TformDetail widget is
 * checked for when its OK button is enabled, for cropping portraits through a stub crop program,
 * for keeping the old portrait when a load fails, and for where a read card lands. The fixture
 * installs scripted questions that answer file dialogs and record the boxes shown, and restores
 * the previous ones after each test.
 */
#include "server/forms/card_form_logic.h"
#include "server/forms/form_detail.h"
#include "server/forms/tests/picture_bytes.h"
#include "tools/facecut/crop/tests/stub_facecut.h"

#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace rudivi::server {
namespace {

using facecut::testing::StubFacecut;
using testing::WritePngFile;

// A form with every field DetailReady requires; each case changes exactly one of them.
TDeputyForm Complete()
{
    TDeputyForm form;
    form.card = 336566;
    form.surname = "Иванов";
    form.name = "Иван";
    form.secName = "Иванович";
    form.convocation = 7;
    form.photo = "photo";
    form.bigphoto = "big";
    return form;
}

TEST(DetailReady, EveryRequiredField)
{
    struct TCase {
        const char* what;
        void (*change)(TDeputyForm&);
        bool ready;
    };
    // A card of -5 still counts as ready while 0 does not, and the information text and the active
    // flag are not required.
    const TCase cases[] = {
        {"complete", [](TDeputyForm&) {}, true},
        {"no card", [](TDeputyForm& f) { f.card = 0; }, false},
        {"negative card", [](TDeputyForm& f) { f.card = -5; }, true},
        {"no surname", [](TDeputyForm& f) { f.surname.clear(); }, false},
        {"no first name", [](TDeputyForm& f) { f.name.clear(); }, false},
        {"no patronymic", [](TDeputyForm& f) { f.secName.clear(); }, false},
        {"no convocation", [](TDeputyForm& f) { f.convocation = 0; }, false},
        {"no portrait", [](TDeputyForm& f) { f.photo.clear(); }, false},
        {"no large portrait", [](TDeputyForm& f) { f.bigphoto.clear(); }, false},
        {"no information", [](TDeputyForm& f) { f.information.clear(); }, true},
        {"inactive", [](TDeputyForm& f) { f.active = false; }, true},
    };
    for (const auto& c : cases) {
        TDeputyForm form = Complete();
        c.change(form);
        EXPECT_EQ(DetailReady(form), c.ready) << c.what;
    }
}

class CardFormTest : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto questions = std::make_unique<TScriptedQuestions>();
        FQuestions = questions.get();
        // The old questions object is kept so TearDown can restore it; FQuestions stays valid only
        // while the scripted one is installed.
        FOld = SetQuestions(std::move(questions));
        FPhoto = FPictures.filePath("photo.png");
        // A 300 by 300 picture, so a stored size of 240 by 240 can only come from the crop
        // program.
        ASSERT_TRUE(WritePngFile(FPhoto, 300, 300, Qt::yellow));
    }
    void TearDown() override
    {
        SetQuestions(std::move(FOld));
        TWidgetTest::TearDown();
    }

    // No port is probed: only the paths of the settings are, and there are none.
    static registration::TCardReaderSettings NoReader()
    {
        registration::TCardReaderSettings settings;
        // With system ports off and no paths, no reader is found, which the status bar then
        // reports.
        settings.SystemPorts = false;
        return settings;
    }

    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FOld;
    QTemporaryDir FPictures;
    QString FPhoto;
};

TEST_F(CardFormTest, ReadyFollowsEveryFieldTheNamesToo)
{
    StubFacecut stub;
    TformDetail form(NoReader(), {stub.Program(), 60000}, nullptr);
    EXPECT_EQ(form.StatusBar1->currentMessage(), registration::kNoCardReader);
    EXPECT_FALSE(form.ButtonOk->isEnabled());

    form.SpinEdit1->setValue(336566);
    form.SpinEdit3->setValue(7);
    form.Edit1->setText("Иванов");
    form.Edit2->setText("Иван");
    form.Edit3->setText("Иванович");
    // The next file question is answered with this path, so the load button needs no dialog.
    FQuestions->AnswerFile(FPhoto);
    form.ButtonLoadClick();
    EXPECT_FALSE(form.ButtonOk->isEnabled()) << "the large portrait is still missing";

    // With CheckBox1 checked a load goes through the crop program, as the stub's recorded
    // arguments show.
    form.CheckBox1->setChecked(true);
    FQuestions->AnswerFile(FPhoto);
    form.ButtonBigPhotoClick();
    EXPECT_TRUE(form.ButtonOk->isEnabled());
    // The large portrait asks the program for 700 by 700; the first nine arguments are not
    // checked.
    EXPECT_EQ(stub.Arguments().mid(9), (QStringList{"-w", "700", "-h", "700"}));
    // The stub's own output is what gets stored, not the 300 by 300 source.
    EXPECT_EQ(QImage::fromData(form.Fields().bigphoto).size(), QSize(240, 240)) << "the stub's picture";

    // Clearing a name disables it at once, typing it back enables it.
    form.Edit2->clear();
    EXPECT_FALSE(form.ButtonOk->isEnabled());
    form.Edit2->setText("Иван");
    EXPECT_TRUE(form.ButtonOk->isEnabled());
    // A zero convocation disables OK like an empty name.
    form.SpinEdit3->setValue(0);
    EXPECT_FALSE(form.ButtonOk->isEnabled());
}

TEST_F(CardFormTest, FailedCropKeepsThePortraitAndSaysSo)
{
    StubFacecut stub;
    // The stub script fails at once, so the cropped load fails.
    stub.Write("#!/bin/sh\nexit 1\n");
    TformDetail form(NoReader(), {stub.Program(), 60000}, nullptr);
    FQuestions->AnswerFile(FPhoto);
    form.ButtonLoadClick();
    const QByteArray before = form.Fields().photo;
    ASSERT_FALSE(before.isEmpty());

    // The first load ran without cropping and stored a portrait; this second load runs with
    // cropping.
    form.CheckBox1->setChecked(true);
    FQuestions->AnswerFile(FPhoto);
    form.ButtonLoadClick();
    EXPECT_EQ(form.Fields().photo, before);
    ASSERT_FALSE(FQuestions->Asked().isEmpty());
    EXPECT_EQ(FQuestions->Asked().back().message.kind, TMsgKind::Warning);
}

TEST_F(CardFormTest, UnreadablePictureKeepsTheOldOne)
{
    // No crop program is given here, and no load uses one because CheckBox1 is never checked.
    TformDetail form(NoReader(), {}, nullptr);
    FQuestions->AnswerFile(FPhoto);
    form.ButtonLoadClick();
    const QByteArray before = form.Fields().photo;
    const QString junk = FPictures.filePath("junk.jpg");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bytes no image reader decodes, under a picture file name.
    f.write("no picture");
    f.close();
    FQuestions->AnswerFile(junk);
    form.ButtonLoadClick();
    EXPECT_EQ(form.Fields().photo, before);
    EXPECT_EQ(FQuestions->Asked().back().message.kind, TMsgKind::Error);
}

TEST_F(CardFormTest, ReadCardGoesToTheFocusedCardField)
{
    TformDetail form(NoReader(), {}, nullptr);
    form.show();
    // The form must be the active window before a focused field can take the card.
    QApplication::setActiveWindow(&form);
    (void)QTest::qWaitForWindowActive(&form);
    // With no other field focused, the card field gets the card.
    form.CardRead(131584);
    EXPECT_EQ(form.SpinEdit1->value(), 131584);

    form.SpinEdit2->setFocus();
    if (!form.SpinEdit2->hasFocus())
        GTEST_SKIP() << "the platform gives no focus";
    form.CardRead(336566);
    EXPECT_EQ(form.SpinEdit2->value(), 336566);
    // Only the focused field changes; the card field keeps the earlier card.
    EXPECT_EQ(form.SpinEdit1->value(), 131584);
}

} // namespace
} // namespace rudivi::server
