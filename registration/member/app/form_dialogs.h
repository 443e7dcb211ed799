#pragma once
// The desk's small dialogs: the display times (`TformWait`) and the absence
// reason (`TformEdit`).
#include <QDialog>
#include <QStringList>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace rudivi::member {

class TformWait : public QDialog {
public:
    TformWait(int longSeconds, int shortSeconds, QWidget* parent);
    QSpinBox* SpinEdit1 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TformEdit : public QDialog {
public:
    TformEdit(const QString& reason, const QStringList& stock, QWidget* parent);
    // The chosen stock reason replaces the selection or goes in at the caret.
    void ComboBox1Click(int index);
    QString Text() const;

    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace rudivi::member
