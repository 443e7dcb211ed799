/*
 * Builds two small dialogs whose values the caller reads back once they close: a pair of seconds
 * counters, and a text editor for an absence reason that can be filled from a list of stock
 * reasons. Each dialog owns its widgets through Qt parenting. The caller keeps the dialog on its
 * stack, runs it, then reads the public widget pointers or Text().
 */
#include "registration/member/app/form_dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace rudivi::member {

namespace {

QSpinBox* Seconds(QWidget* parent, const char* name, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range is set before the value, so the value is clamped into 1..60: 0 shows as 1 and 90
    // shows as 60.
    spin->setRange(1, 60);
    spin->setValue(value);
    return spin;
}

} // namespace

TformWait::TformWait(int longSeconds, int shortSeconds, QWidget* parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("formWait"));
    setWindowTitle(QStringLiteral("Время переключения режимов"));
    SpinEdit1 = Seconds(this, "SpinEdit1", longSeconds);
    SpinEdit2 = Seconds(this, "SpinEdit2", shortSeconds);
    Button1 = new QPushButton(QStringLiteral("Назад"), this);
    // This is the only button and it accepts. The caller reads both counters whatever the result,
    // so closing the window still applies their values.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Время на выдачу компьютера"), SpinEdit1);
    form->addRow(QStringLiteral("Время после регистрации"), SpinEdit2);
    form->addRow(Button1);
}

TformEdit::TformEdit(const QString& reason, const QStringList& stock, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formEdit"));
    setWindowTitle(QStringLiteral("Причина отсутствия"));
    setMinimumSize(1050, 700);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->addItems(stock);
    // No stock reason starts out selected. Filling the list emits no activated signal, so nothing
    // is inserted until the user picks one.
    ComboBox1->setCurrentIndex(-1);
    // activated fires even when the same item is picked again, so choosing one reason twice
    // inserts it twice.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { ComboBox1Click(index); });
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(QFont(QStringLiteral("Verdana"), 20));
    QString shown = reason;
    // Line breaks become LF and one trailing newline is dropped, so "A\r\nB\r\n" shows as "A\nB".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    Memo1->setPlainText(shown);
    btnOk = new QPushButton(QStringLiteral("Готово"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ComboBox1);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
}

void TformEdit::ComboBox1Click(int index)
{
    // Guards against a negative index, which would not name a stock item.
    if (index < 0)
        return;
    Memo1->textCursor().insertText(ComboBox1->itemText(index));
}

QString TformEdit::Text() const
{
    // Returns the text as edited, with LF line breaks; the trailing newline removed at
    // construction is not added back.
    return Memo1->toPlainText();
}

} // namespace rudivi::member
