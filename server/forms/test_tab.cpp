#include "server/forms/test_tab.h"

#include "runtime/questions.h"
#include "runtime/vocabulary.h"
#include "server/meeting_model.h"
#include "server/message_out.h"
#include "server/tick_meeting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace rudivi::server {

using link::TVariant;

namespace {

const QString kBoardex = QStringLiteral("Boardex");
const QString kChairman = QStringLiteral("Chairman");
const QString kHall = QStringLiteral("Hall");

QSpinBox* Spin(QWidget* parent, int low, int high, int value)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

QPushButton* Button(QWidget* parent, const QString& caption, QWidget* owner, void (TTestTab::*handler)())
{
    auto* button = new QPushButton(caption, parent);
    QObject::connect(button, &QPushButton::clicked, owner, [owner, handler] { (static_cast<TTestTab*>(owner)->*handler)(); });
    return button;
}

int ModeTypeOf(const QComboBox* box) { return box->currentIndex() + kModeRegistration; }

} // namespace

QStringList TestModeNames()
{
    QStringList names;
    for (int type = kModeRegistration; type <= kLastVoteMode; ++type)
        names << ModeKinds()[type].sRussian;
    return names;
}

TTestTab::TTestTab(TMessageOut& out, MeetingModel& model, ResultCalls calls, const ResultSettingsSource& settings,
                   QWidget* parent)
    : QWidget(parent), FOut(out), FModel(model), FCalls(calls), FSettings(settings)
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    left->addWidget(ModeBox());
    left->addWidget(ResultBox());
    left->addWidget(MicBox());
    left->addStretch();
    auto* right = new QVBoxLayout();
    right->addWidget(VideoBox());
    right->addWidget(RecordBox());
    CheckBox2 = new QCheckBox(QStringLiteral("Не посылать BYE"), this);
    right->addWidget(CheckBox2);
    right->addStretch();
    layout->addLayout(left);
    layout->addLayout(right);
}

QWidget* TTestTab::ModeBox()
{
    auto* box = new QGroupBox(QStringLiteral("запуск режима на Boardex и Chairman"), this);
    auto* form = new QFormLayout(box);
    ComboBox4 = new QComboBox(box);
    ComboBox4->addItems(TestModeNames());
    ComboBox4->setCurrentIndex(0);
    SpinEdit5 = Spin(box, 0, 100000, 5);
    form->addRow(ComboBox4);
    form->addRow(QStringLiteral("время, сек"), SpinEdit5);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(Button(box, QStringLiteral("GO"), this, &TTestTab::SpeedButton3Click));
    buttons->addWidget(Button(box, QStringLiteral("Stop"), this, &TTestTab::SpeedButton4Click));
    buttons->addWidget(Button(box, QStringLiteral("Clear"), this, &TTestTab::SpeedButton5Click));
    form->addRow(buttons);
    return box;
}

QWidget* TTestTab::ResultBox()
{
    auto* box = new QGroupBox(QStringLiteral("результат"), this);
    auto* row = new QHBoxLayout(box);
    for (QSpinBox** spin : {&SpinEdit2, &SpinEdit3, &SpinEdit6, &SpinEdit7, &SpinEdit11}) {
        *spin = Spin(box, 0, 1000, 1);
        row->addWidget(*spin);
    }
    CheckBox1 = new QCheckBox(QStringLiteral("OK"), box);
    row->addWidget(CheckBox1);
    row->addWidget(Button(box, QStringLiteral("Vote"), this, &TTestTab::btnVoteClick));
    row->addWidget(Button(box, QStringLiteral("Regist"), this, &TTestTab::btnRegistClick));
    return box;
}

QWidget* TTestTab::MicBox()
{
    auto* box = new QGroupBox(this);
    auto* row = new QHBoxLayout(box);
    SpinEdit15 = Spin(box, 0, 1000, 66);
    row->addWidget(SpinEdit15);
    const std::pair<const char*, std::uint8_t> states[] = {{"ON", 1}, {"OFF", 2}, {"REQ", 3}};
    for (const auto& [caption, state] : states) {
        auto* button = new QPushButton(QString::fromLatin1(caption), box);
        const std::uint8_t s = state;
        connect(button, &QPushButton::clicked, this, [this, s] { MicState(s); });
        row->addWidget(button);
    }
    return box;
}

QWidget* TTestTab::VideoBox()
{
    auto* box = new QGroupBox(QStringLiteral("Rect"), this);
    auto* form = new QFormLayout(box);
    Edit2 = new QLineEdit(box);
    form->addRow(Edit2);
    SpinEdit4 = Spin(box, 0, 1920, 0);
    SpinEdit8 = Spin(box, 0, 1080, 0);
    SpinEdit9 = Spin(box, 0, 1920, 480);
    SpinEdit10 = Spin(box, 0, 1080, 270);
    auto* rect = new QHBoxLayout();
    for (QSpinBox* spin : {SpinEdit4, SpinEdit8, SpinEdit9, SpinEdit10})
        rect->addWidget(spin);
    form->addRow(rect);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(Button(box, QStringLiteral("видео"), this, &TTestTab::Button1Click));
    buttons->addWidget(Button(box, QStringLiteral("стоп"), this, &TTestTab::Button2Click));
    buttons->addWidget(Button(box, QStringLiteral("стоп"), this, &TTestTab::Button3Click));
    form->addRow(buttons);
    return box;
}

QWidget* TTestTab::RecordBox()
{
    auto* box = new QGroupBox(QStringLiteral("запись в DB"), this);
    auto* form = new QFormLayout(box);
    ComboBox5 = new QComboBox(box);
    ComboBox5->addItems(TestModeNames());
    ComboBox5->setCurrentIndex(0);
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker2 = new QDateTimeEdit(now.date(), box);
    DateTimePicker1 = new QDateTimeEdit(now.time(), box);
    DateTimePicker2->setReadOnly(true);
    DateTimePicker1->setReadOnly(true);
    SpinEdit12 = Spin(box, 0, 1000, 50);
    SpinEdit13 = Spin(box, 0, 1000, 30);
    SpinEdit14 = Spin(box, 0, 1000, 10);
    form->addRow(ComboBox5);
    form->addRow(DateTimePicker2, DateTimePicker1);
    form->addRow(QStringLiteral("Регист, ЗА"), SpinEdit12);
    form->addRow(QStringLiteral("Не регист, ПРОТИВ"), SpinEdit13);
    form->addRow(QStringLiteral("Отсутств, ВОЗД"), SpinEdit14);
    btnAddResult = Button(box, QStringLiteral("Add"), this, &TTestTab::btnAddResultClick);
    form->addRow(btnAddResult);
    return box;
}

void TTestTab::ToBoardAndChairman(const QString& msg, const link::TArrayOfVariant& params)
{
    FOut.OutMessage(kBoardex, msg, params);
    FOut.OutMessage(kChairman, msg, params);
}

void TTestTab::SpeedButton3Click()
{
    ToBoardAndChairman(QStringLiteral("RUN"), {TVariant::Integer(ModeTypeOf(ComboBox4)),
                                               TVariant::Integer(SpinEdit5->value()), TVariant::Boolean(false)});
}

void TTestTab::SpeedButton4Click() { ToBoardAndChairman(QStringLiteral("STOP"), {TVariant::Null()}); }

void TTestTab::SpeedButton5Click() { ToBoardAndChairman(QStringLiteral("CLEAR"), {TVariant::Null()}); }

void TTestTab::btnVoteClick()
{
    link::TArrayOfVariant figures;
    for (const QSpinBox* spin : {SpinEdit2, SpinEdit3, SpinEdit6, SpinEdit7, SpinEdit11})
        figures << TVariant::Integer(spin->value());
    link::TArrayOfVariant board = figures;
    board << TVariant::Integer(SpinEdit2->value()) << TVariant::Boolean(CheckBox1->isChecked()) << TVariant::Byte(15);
    figures << TVariant::Boolean(CheckBox1->isChecked()) << TVariant::Byte(15);
    FOut.OutMessage(kBoardex, QStringLiteral("VOTE"), board);
    FOut.OutMessage(kChairman, QStringLiteral("VOTE"), figures);
}

void TTestTab::btnRegistClick()
{
    link::TArrayOfVariant values;
    for (const QSpinBox* spin : {SpinEdit2, SpinEdit3, SpinEdit6, SpinEdit7})
        values << TVariant::Integer(spin->value());
    values << TVariant::Boolean(CheckBox1->isChecked());
    ToBoardAndChairman(QStringLiteral("REGIST"), values);
}

void TTestTab::Button1Click()
{
    const QString address = Edit2->text();
    if (address.isEmpty())
        return;
    FOut.OutMessage(kBoardex, QStringLiteral("VIDEO"),
                    {TVariant::Text(address), TVariant::Integer(SpinEdit4->value()), TVariant::Integer(SpinEdit8->value()),
                     TVariant::Integer(SpinEdit9->value()), TVariant::Integer(SpinEdit10->value())});
}

void TTestTab::Button2Click() { FOut.OutMessage(kBoardex, QStringLiteral("STOPVIDEO"), {}); }

void TTestTab::Button3Click() { FOut.OutMessage(kBoardex, QStringLiteral("STOPPHOTO"), {}); }

void TTestTab::MicState(std::uint8_t state)
{
    const link::TArrayOfVariant values{TVariant::Integer(SpinEdit15->value()), TVariant::Byte(state)};
    FOut.OutMessage(kChairman, QStringLiteral("MICSTATE"), values);
    FOut.OutMessage(kHall, QStringLiteral("MICSTATE"), values);
}

void TTestTab::btnAddResultClick()
{
    const bool idle = FModel.With([](MeetingState& state) { return CanAddTestResult(state.Mode); });
    const QString refused = QStringLiteral("Идёт режим: вымышленный результат можно записать только без режима");
    if (!idle) {
        ShowMessage(refused, TMsgKind::Warning);
        return;
    }
    // The result reaches the protocol, the database and the clone: ask first,
    // and let Enter mean "no".
    if (MessageDlg(QStringLiteral("Записать вымышленный результат в протокол и базу данных?"), TMsgKind::Confirmation,
                   {TMsgButton::Yes, TMsgButton::Cancel}, TMsgButton::Cancel) != TMsgButton::Yes)
        return;
    TTestResult result;
    result.modeType = ModeTypeOf(ComboBox5);
    result.first = SpinEdit12->value();
    result.second = SpinEdit13->value();
    result.third = SpinEdit14->value();
    result.itemTime = QDateTime(DateTimePicker2->date(), DateTimePicker1->time());
    try {
        if (AddTestResult(FModel, result, FCalls, FSettings.Current(), QDateTime::currentDateTime()) ==
            TAddOutcome::ModeRunning)
            ShowMessage(refused, TMsgKind::Warning);
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), TMsgKind::Error);
    }
}

} // namespace rudivi::server
