/*
 * Gives each test Invite's main window over a temporary directory holding a key file written from
 * SampleKeys, an empty Reports folder and a database path the form will create. SetUp installs a
 * TScriptedQuestions in place of the global questions, so file and message questions are answered
 * from the test's queue. TearDown drops the form first and then puts the previous questions back.
 * AddGuest queues the photo answer, scripts the detail dialog through SetRunDetail and clicks
 * btnNew, as a person adding a guest would.
 */
#pragma once
// Invite's main window offscreen over a database, key file and Reports
// folder of the test's own; guests are added through the dialog as a person
// would fill it.
#include "registration/invite/app/form_detail.h"
#include "registration/invite/app/form_main.h"

#include "registration/cipher/tests/key_file.h"
#include "runtime/questions.h"
#include "runtime/tests/widget_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::invite::testing {

using registration::testing::KeyText;
using registration::testing::SampleKeys;
using registration::testing::WriteKeyText;

inline bool IsJpeg(const QByteArray& bytes)
{
    // The format is judged by its leading bytes.
    return bytes.startsWith("\xFF\xD8\xFF");
}

inline bool WritePicture(const QString& path, QSize size, const QColor& colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // Returns the result of save, so a test can assert that the file was written.
    return image.save(path, format);
}

class InviteFormTest : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        auto questions = std::make_unique<TScriptedQuestions>();
        // The raw pointer is taken before ownership moves into SetQuestions. FOld keeps whatever
        // was installed before.
        FQuestions = questions.get();
        FOld = SetQuestions(std::move(questions));
        ASSERT_TRUE(WriteKeyText(FDir.filePath("passes.key"), KeyText(SampleKeys())));
        QDir().mkpath(FDir.filePath("Reports"));
    }
    void TearDown() override
    {
        // The form goes while the scripted questions are still installed. The call below returns
        // them and they are destroyed with the discarded result, so FQuestions must not be used
        // afterwards.
        FForm.reset();
        SetQuestions(std::move(FOld));
        TWidgetTest::TearDown();
    }

    TInviteOptions Options(const QString& facecut = QStringLiteral(RUDIVI_FACECUT)) const
    {
        TInviteOptions options;
        options.databaseFile = FDir.filePath("Data/invite.db");
        options.keyFile = FDir.filePath("passes.key");
        // The folder is given with a trailing slash.
        options.reportsFolder = FDir.filePath("Reports") + '/';
        options.facecut.Program = facecut;
        return options;
    }

    TformMain& Open(const TInviteOptions& options)
    {
        FForm = std::make_unique<TformMain>(options);
        // EXPECT, not ASSERT, so a failed FormCreate is reported and the form is still returned.
        EXPECT_TRUE(FForm->FormCreate());
        return *FForm;
    }
    TformMain& Open() { return Open(Options()); }

    // Adds a guest through the dialog, filled as a person would.
    void AddGuest(TformMain& form, const QString& organization, const QString& surname,
                  const QString& photo = {}, bool crop = false,
                  const QString& document = QStringLiteral("паспорт 4510 123456"))
    {
        // Queued before the dialog runs, so the file question raised by Button2Click receives it.
        if (!photo.isEmpty())
            FQuestions->AnswerFile(photo);
        form.SetRunDetail([&](TformDetail& dialog) {
            dialog.findChild<QComboBox*>("ComboBox1")->setEditText(organization);
            dialog.findChild<QLineEdit*>("Edit1")->setText(surname);
            dialog.findChild<QLineEdit*>("Edit2")->setText("Анна");
            dialog.findChild<QLineEdit*>("Edit3")->setText("Ивановна");
            dialog.findChild<QPlainTextEdit*>("Memo1")->setPlainText(document);
            if (!photo.isEmpty()) {
                // Set before Button2Click, so with crop the chosen file goes through the cropping
                // program named in Options.
                dialog.findChild<QCheckBox*>("CheckBox1")->setChecked(crop);
                dialog.Button2Click();
            }
            // true accepts the dialog; false would cancel it.
            return true;
        });
        form.btnNewClick();
    }

    QTemporaryDir FDir;
    TScriptedQuestions* FQuestions = nullptr;
    std::unique_ptr<TQuestions> FOld;
    std::unique_ptr<TformMain> FForm;
};

} // namespace rudivi::invite::testing
