/*
 * Shows the database connection settings from a settings file in a fixed-size, stay-on-top dialog
 * and writes them back only when it is accepted. The constructor builds the widgets and then calls
 * FormCreate, which reads the file and the secret store into the fields. The SSH tick enables or
 * disables the tunnel panel through CheckBox1Click. Every way of closing passes through done,
 * which records the result before FormClose decides whether to save. ChooseServer skips the dialog
 * entirely when no operator is present.
 */
#include "runtime/forms/unit_choose.h"

#include "runtime/connection_settings.h"
#include "runtime/myinifiles.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/secret_store.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace rudivi::forms {

namespace {

// Masked edits echo as password characters; only the two password fields (Edit3, Edit7) pass true.
QLineEdit* NewEdit(const char* name, QWidget* parent, bool masked = false)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QCheckBox* NewCheck(const char* name, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QFrame* NewPanel(const char* name, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

// A problem reading or writing the settings: logged (it never holds a
// password) and shown.
void Report(const QString& text)
{
    WriteLog(text);
    ShowMessage(text, TMsgKind::Error);
}

} // namespace

TformChoose::TformChoose(QString settingsFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      FSettingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("formChoose"));
    setWindowTitle(QStringLiteral("Выбор сервера"));

    Panel1 = NewPanel("Panel1", this);
    Edit1 = NewEdit("Edit1", Panel1);
    SpinEdit1 = new QSpinBox(Panel1);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // Limits the spin box to the TCP port range, so a stored port outside it is clamped by
    // QSpinBox when set.
    SpinEdit1->setRange(0, 65535);
    Edit4 = NewEdit("Edit4", Panel1);
    Edit2 = NewEdit("Edit2", Panel1);
    Edit3 = NewEdit("Edit3", Panel1, true);
    cbAutoCommit = NewCheck("cbAutoCommit", QStringLiteral("Автотранзакции"), Panel1);
    cbCachedUpdates = NewCheck("cbCachedUpdates", QStringLiteral("Кэш для обновлений"), Panel1);
    auto* db = new QFormLayout(Panel1);
    db->addRow(QStringLiteral("Сервер"), Edit1);
    db->addRow(QStringLiteral("Порт"), SpinEdit1);
    db->addRow(QStringLiteral("База данных"), Edit4);
    db->addRow(QStringLiteral("Пользователь"), Edit2);
    db->addRow(QStringLiteral("Пароль"), Edit3);
    db->addRow(cbAutoCommit);
    db->addRow(cbCachedUpdates);

    CheckBox1 = NewCheck("CheckBox1", QStringLiteral("SSH тунель"), this);
    Panel2 = NewPanel("Panel2", this);
    Edit5 = NewEdit("Edit5", Panel2);
    Edit6 = NewEdit("Edit6", Panel2);
    Edit7 = NewEdit("Edit7", Panel2, true);
    auto* ssh = new QFormLayout(Panel2);
    ssh->addRow(QStringLiteral("Сервер"), Edit5);
    ssh->addRow(QStringLiteral("Пользователь"), Edit6);
    ssh->addRow(QStringLiteral("Пароль"), Edit7);

    BitBtn1 = new QPushButton(QStringLiteral("Подключиться"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(CheckBox1);
    layout->addWidget(Panel2);
    layout->addWidget(BitBtn1);
    // With SetFixedSize the dialog always takes the layout's size hint and cannot be resized, so
    // the SSH panel keeps its room even while disabled.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The tick rule runs on every toggle, including the one setChecked causes in FormCreate.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // FormCreate comes last because it fills widgets that must already exist.
    FormCreate();
}

void TformChoose::FormCreate()
{
    TSecretStore secrets;
    QString problems;
    TConnectionSettings s;
    // A throwing open or read leaves s at its defaults, so the fields still get filled; the error
    // replaces any partial problem text and is reported once, after filling.
    try {
        TMyIniFile file(FSettingsFile);
        s = ReadConnectionSettings(file, secrets, &problems);
    } catch (const std::exception& e) {
        problems = QString::fromStdString(e.what());
    }
    Edit1->setText(s.server);
    SpinEdit1->setValue(s.port);
    Edit2->setText(s.username);
    Edit3->setText(s.password);
    Edit4->setText(s.database);
    cbAutoCommit->setChecked(s.autoCommit);
    cbCachedUpdates->setChecked(s.cachedUpdates);
    CheckBox1->setChecked(s.sshEnabled);
    // setChecked emits toggled only when the value changes, so an unticked default would otherwise
    // leave the panel enabled.
    CheckBox1Click(); // the click rule runs whether or not the tick changed
    Edit5->setText(s.sshHost);
    Edit6->setText(s.sshUsername);
    Edit7->setText(s.sshPassword);
    if (!problems.isEmpty())
        Report(FSettingsFile + QStringLiteral(": ") + problems);
}

void TformChoose::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    // A disabled panel keeps its values, and FormClose saves them regardless of the tick.
    Panel2->setEnabled(on);
    // The window colour when enabled, the inactive-border colour when not.
    const QColor colour = on ? palette().color(QPalette::Active, QPalette::Base)
                             : palette().color(QPalette::Inactive, QPalette::Window);
    for (QLineEdit* edit : {Edit5, Edit6, Edit7}) {
        QPalette p = edit->palette();
        p.setColor(QPalette::All, QPalette::Base, colour);
        edit->setPalette(p);
    }
}

void TformChoose::FormClose()
{
    // Cancelled or closed without Connect: nothing is written, and the file keeps its previous
    // contents.
    if (result() != QDialog::Accepted)
        return;
    TConnectionSettings s;
    s.server = Edit1->text();
    s.port = SpinEdit1->value();
    s.username = Edit2->text();
    s.password = Edit3->text();
    s.database = Edit4->text();
    s.autoCommit = cbAutoCommit->isChecked();
    s.cachedUpdates = cbCachedUpdates->isChecked();
    s.sshEnabled = CheckBox1->isChecked();
    s.sshHost = Edit5->text();
    s.sshUsername = Edit6->text();
    s.sshPassword = Edit7->text();
    TSecretStore secrets;
    QString problems;
    // Errors from writing are added to the problems WriteConnectionSettings already gathered, so
    // both end up in a single report.
    try {
        TMyIniFile file(FSettingsFile);
        WriteConnectionSettings(file, s, secrets, &problems);
        // Without FlushIni the written values would not reach the file on disk.
        file.FlushIni();
    } catch (const std::exception& e) {
        problems += QString::fromStdString(e.what());
    }
    if (!problems.isEmpty())
        Report(FSettingsFile + QStringLiteral(": ") + problems);
}

void TformChoose::done(int result)
{
    // The result is set first because FormClose reads result() to decide whether to save; accept,
    // reject and Escape all end here.
    setResult(result);
    FormClose();
    QDialog::done(result);
}

bool ChooseServer(TProgram program)
{
    const QString settings = SettingsFileName(program);
    // Unattended runs use the settings file as it stands, so the run counts as accepted.
    if (Unattended()) {
        WriteLog(QStringLiteral("Без оператора: соединение с базой по настройкам ") + settings);
        return true;
    }
    TformChoose dialog(settings);
    // True only when Connect was pressed, since that button is the only thing wired to accept.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace rudivi::forms
