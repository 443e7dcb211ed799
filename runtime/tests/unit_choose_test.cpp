/*
 * Drives the server-choice dialog TformChoose against a settings file in a temporary folder and
 * checks what it shows, writes and reports. The fixture points XDG_CONFIG_HOME and the run log
 * into that folder and installs scripted questions so that anything the code asks is recorded.
 * TearDown undoes these steps in reverse order. Tests read the file back through TMyIniFile and as
 * raw bytes to confirm that only OK writes and that the password is stored protected. They also
 * confirm that a stored secret which cannot be opened stays out of both the form and the log.
 */
#include "runtime/forms/unit_choose.h"

#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"
#include "runtime/tests/widget_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

namespace {

using rudivi::forms::TformChoose;

// A missing or unreadable file gives an empty array, so checks on its content just find nothing.
QByteArray FileBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings folder and a config folder of the test's own: the user's key file
// goes there, never into the real home.
class ChooseDialog : public rudivi::testing::TWidgetTest {
protected:
    void SetUp() override
    {
        TWidgetTest::SetUp();
        // This is set before any form or secret store in the test body runs, so each of them sees
        // the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        cfg = dir.filePath(QStringLiteral("Server.cfg"));
        log = dir.filePath(QStringLiteral("test.log"));
        rudivi::OpenRunLog(log);
        // SetQuestions returns the handler it replaces. It is kept in previous and put back in
        // TearDown, so later tests get the original handler again.
        previous = rudivi::SetQuestions(std::make_unique<rudivi::TScriptedQuestions>());
    }
    void TearDown() override
    {
        rudivi::SetQuestions(std::move(previous));
        rudivi::CloseRunLog();
        qunsetenv("XDG_CONFIG_HOME");
        TWidgetTest::TearDown();
    }
    const rudivi::TScriptedQuestions& Asked() const
    {
        // The cast is valid only while the scripted handler installed in SetUp is the current one.
        return static_cast<const rudivi::TScriptedQuestions&>(rudivi::Questions());
    }

    QTemporaryDir dir;
    QString cfg, log;
    std::unique_ptr<rudivi::TQuestions> previous;
};

TEST_F(ChooseDialog, MissingFileShowsTheDefaultsAndOkWritesAllElevenKeys)
{
    // The cfg path does not exist yet, so every field shows its built-in default.
    TformChoose form(cfg);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор сервера"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("localhost"));
    EXPECT_EQ(form.SpinEdit1->value(), 5432);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("postgres"));
    EXPECT_EQ(form.Edit3->text(), QString());
    EXPECT_EQ(form.Edit4->text(), QString());
    EXPECT_TRUE(form.cbAutoCommit->isChecked());
    EXPECT_FALSE(form.cbCachedUpdates->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Edit3->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.Edit7->echoMode(), QLineEdit::Password);

    form.Edit3->setText(QStringLiteral("hunter2"));
    form.Edit4->setText(QStringLiteral("rudivi"));
    form.show();
    form.BitBtn1->click();
    // Clicking OK on the shown dialog accepts it, which is what writes the settings file.
    EXPECT_EQ(form.result(), QDialog::Accepted);

    rudivi::TMyIniFile file(cfg);
    struct Key {
        const char* section;
        const char* ident;
        const char* value; // nullptr: the password, checked apart
    } keys[] = {
        {"PostgreSQL", "Server", "localhost"}, {"PostgreSQL", "Port", "5432"},
        {"PostgreSQL", "Username", "postgres"}, {"PostgreSQL", "Password", nullptr},
        {"PostgreSQL", "Database", "rudivi"},   {"PostgreSQL", "AutoCommit", "1"},
        {"PostgreSQL", "CachedUpdates", "0"},   {"SSH", "Enabled", "0"},
        {"SSH", "Host", ""},                    {"SSH", "Username", ""},
        {"SSH", "Password", ""},
    };
    // All eleven keys must exist, even the empty SSH ones left unticked. Values are compared as
    // stored text, so the ticks come back as 1 and 0.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.ident);
        const QString section = QLatin1String(k.section), ident = QLatin1String(k.ident);
        EXPECT_TRUE(file.KeyExists(section, ident));
        if (k.value) {
            EXPECT_EQ(file.ReadString(section, ident, QStringLiteral("?")), QLatin1String(k.value));
        }
    }
    const QString stored = file.ReadString(QStringLiteral("PostgreSQL"), QStringLiteral("Password"), QString());
    // The password passes through TSecretStore: the stored value is marked as protected, Reveal
    // gives back the typed text, and the raw file bytes never contain it.
    EXPECT_TRUE(rudivi::TSecretStore::IsProtected(stored));
    EXPECT_EQ(rudivi::TSecretStore().Reveal(stored), QStringLiteral("hunter2"));
    EXPECT_FALSE(FileBytes(cfg).contains("hunter2"));

    // The next start shows what OK stored.
    TformChoose again(cfg);
    // A second form on the same file opens the protected value again, and no question was asked on
    // the way.
    EXPECT_EQ(again.Edit3->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(again.Edit4->text(), QStringLiteral("rudivi"));
    EXPECT_EQ(Asked().Asked().size(), 0);
}

TEST_F(ChooseDialog, TunnelEditsFollowTheTick)
{
    TformChoose form(cfg);
    // The Base colour tells a greyed edit from an active one. After the tick each tunnel edit must
    // match Edit1.
    auto base = [](QLineEdit* e) { return e->palette().color(QPalette::Base); };
    EXPECT_FALSE(form.Panel2->isEnabled());
    for (QLineEdit* e : {form.Edit5, form.Edit6, form.Edit7})
        EXPECT_FALSE(e->isEnabled());
    const QColor grey = base(form.Edit5);
    form.CheckBox1->click();
    EXPECT_TRUE(form.Panel2->isEnabled());
    for (QLineEdit* e : {form.Edit5, form.Edit6, form.Edit7}) {
        EXPECT_TRUE(e->isEnabled());
        EXPECT_NE(base(e), grey);
        EXPECT_EQ(base(e), base(form.Edit1));
    }
}

TEST_F(ChooseDialog, OnlyOkWrites)
{
    QFile file(cfg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[PostgreSQL]\r\nServer=db1\r\nPassword=old clear text\r\n");
    file.close();
    // The raw bytes are compared after both dialogs close, so any write at all fails the test, not
    // only one holding the edited server.
    const QByteArray before = FileBytes(cfg);

    {
        TformChoose form(cfg);
        // An unmarked stored value is read as clear text.
        EXPECT_EQ(form.Edit3->text(), QStringLiteral("old clear text"));
        EXPECT_EQ(form.Edit1->text(), QStringLiteral("db1"));
        form.Edit1->setText(QStringLiteral("changed"));
        form.show();
        form.close(); // the window's close button
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    {
        TformChoose form(cfg);
        form.Edit1->setText(QStringLiteral("changed"));
        form.reject(); // Esc
    }
    EXPECT_EQ(FileBytes(cfg), before);
}

TEST_F(ChooseDialog, PasswordThatCannotBeOpenedIsNeitherShownNorLogged)
{
    QFile file(cfg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Port holds text that is not a number, and Password holds a marked value the store cannot
    // open. The form falls back to 5432 and an empty password, and reports both keys in a single
    // question.
    file.write("[PostgreSQL]\r\nPort=fifty\r\nPassword=$rdv1$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n");
    file.close();
    TformChoose form(cfg);
    EXPECT_EQ(form.Edit3->text(), QString());
    EXPECT_EQ(form.SpinEdit1->value(), 5432);
    ASSERT_EQ(Asked().Asked().size(), 1);
    const QString shown = Asked().Asked()[0].message.text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Password")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Port")));
    // The message may name the keys but must not quote the stored value, and neither may the run
    // log.
    EXPECT_FALSE(shown.contains(QStringLiteral("AAAAAAAA")));
    EXPECT_FALSE(FileBytes(log).contains("AAAAAAAA"));
}

TEST_F(ChooseDialog, UnattendedTakesTheStoredSettingsWithoutTheDialog)
{
    // With --unattended, ChooseServer returns true without opening any window and writes its
    // notice to the run log. The command line is reset afterwards so later tests run without the
    // flag.
    rudivi::ReadCommandLine({QStringLiteral("Server"), QStringLiteral("--unattended")});
    EXPECT_TRUE(rudivi::forms::ChooseServer(rudivi::TProgram::Server));
    EXPECT_TRUE(FileBytes(log).contains(QStringLiteral("Без оператора").toUtf8()));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    rudivi::ReadCommandLine({});
}

} // namespace
