#pragma once
// TformChoose, "Выбор сервера": the database connection dialog the Server and
// Report show before their main window. It fills its controls from the
// program's settings file and writes them back only when closed with OK.
#include "runtime/program.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace rudivi::forms {

class TformChoose : public QDialog {
    Q_OBJECT
public:
    // settingsFile: the program's settings file by its full path.
    explicit TformChoose(QString settingsFile, QWidget* parent = nullptr);

    // Database group
    QFrame* Panel1;
    QLineEdit* Edit1;     // "Сервер"
    QSpinBox* SpinEdit1;  // "Порт"
    QLineEdit* Edit4;     // "База данных"
    QLineEdit* Edit2;     // "Пользователь"
    QLineEdit* Edit3;     // "Пароль"
    QCheckBox* cbAutoCommit;
    QCheckBox* cbCachedUpdates;
    // Tunnel group
    QCheckBox* CheckBox1; // "SSH тунель"
    QFrame* Panel2;
    QLineEdit* Edit5;     // "Сервер"
    QLineEdit* Edit6;     // "Пользователь"
    QLineEdit* Edit7;     // "Пароль"
    QPushButton* BitBtn1; // "Подключиться"

    void FormCreate();
    void CheckBox1Click();
    void FormClose();

protected:
    void done(int result) override;

private:
    QString FSettingsFile;
};

// The main block's step for the Server and Report: shows the dialog modally
// and answers whether it ended with OK. A program started with --unattended
// takes the stored settings without showing it.
bool ChooseServer(TProgram program);

} // namespace rudivi::forms
