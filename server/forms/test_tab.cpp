/*
 * Builds a test page whose buttons send hand-made messages through TMessageOut to the Boardex,
 * Chairman, Hall and Call recipients. Most buttons read their fields when clicked and send at
 * once. A few also change the meeting model through its With call: the agenda text, the entrance
 * count and a made-up result. Others call out through the hooks given to the constructor. An empty
 * hook is skipped, and a default value is used where a value was needed.
 */
#include "server/forms/test_tab.h"

#include "server/forms/action_refusal.h"
#include "runtime/myfuncs.h"
#include "runtime/questions.h"
#include "runtime/str_utils.h"
#include "server/store/deputies.h"
#include "server/forms/main_window_logic.h"
#include "runtime/vocabulary.h"
#include "server/meeting/meeting_model.h"
#include "server/store/message_out.h"
#include "server/meeting/tick_meeting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// The member pointer is called on owner cast to TTestTab, so owner must be a TTestTab. The
// connection is tied to owner and ends with it.
QPushButton* Button(QWidget* parent, const QString& caption, QWidget* owner, void (TTestTab::*handler)())
{
    auto* button = new QPushButton(caption, parent);
    QObject::connect(button, &QPushButton::clicked, owner, [owner, handler] { (static_cast<TTestTab*>(owner)->*handler)(); });
    return button;
}

// Combo index 0 maps to kModeRegistration. This holds because both combos are filled from
// TestModeNames in type order.
int ModeTypeOf(const QComboBox* box) { return box->currentIndex() + kModeRegistration; }

} // namespace

QStringList TestModeNames()
{
    QStringList names;
    // One name per type, from kModeRegistration to kLastVoteMode inclusive, so index i stands for
    // type kModeRegistration + i.
    for (int type = kModeRegistration; type <= kLastVoteMode; ++type)
        names << ModeKinds()[type].sRussian;
    return names;
}

TTestTab::TTestTab(TMessageOut& out, MeetingModel& model, ResultCalls calls, const ResultSettingsSource& settings,
                   TTestTabHooks hooks, QWidget* parent)
    : QWidget(parent), FOut(out), FModel(model), FCalls(calls), FSettings(settings), FHooks(std::move(hooks))
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    left->addWidget(ScreenBox());
    left->addWidget(ModeBox());
    left->addWidget(ResultBox());
    left->addWidget(MicBox());
    left->addStretch();
    auto* right = new QVBoxLayout();
    right->addWidget(VideoBox());
    right->addWidget(RecordBox());
    right->addWidget(CourierBox());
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
    // Five figures, each 0–1000 and starting at 1; the loop stores each new box through the
    // member's address.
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
        // Copied into a plain variable for the lambda capture, which structured bindings did not
        // allow before C++20.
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
    // These four values follow the address in VIDEO, in this order.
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

QWidget* TTestTab::ScreenBox()
{
    auto* box = new QGroupBox(QStringLiteral("Пункт повестки дня"), this);
    auto* form = new QFormLayout(box);
    Memo1 = new QPlainTextEdit(box);
    Memo1->setMaximumHeight(80);
    form->addRow(Memo1);
    MaskEdit1 = new QLineEdit(QStringLiteral("013912528"), box);
    // Each '9' allows a digit but does not require one. Unfilled places read as blanks, and
    // SpeedButton6Click trims them.
    MaskEdit1->setInputMask(QStringLiteral("999999999"));
    auto* row = new QHBoxLayout();
    row->addWidget(Button(box, QStringLiteral("На экран"), this, &TTestTab::SpeedButton2Click));
    row->addWidget(MaskEdit1);
    row->addWidget(Button(box, QStringLiteral("фото"), this, &TTestTab::SpeedButton6Click));
    row->addWidget(Button(box, QStringLiteral("стоп"), this, &TTestTab::Button3Click));
    row->addWidget(Button(box, QString(), this, &TTestTab::SpeedButton1Click));
    form->addRow(row);
    return box;
}

QWidget* TTestTab::CourierBox()
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    // Each pair holds the value passed to panelsLed and the colour of the button's caption.
    const std::pair<int, const char*> lamps[] = {{0, "black"}, {64, "green"}, {4, "#c8a000"}, {16, "red"}};
    int column = 0;
    for (const auto& [lamp, colour] : lamps) {
        auto* courier = new QPushButton(QStringLiteral("Курьер"), box);
        courier->setStyleSheet(QStringLiteral("color: %1").arg(QString::fromLatin1(colour)));
        const int l = lamp;
        connect(courier, &QPushButton::clicked, this, [this, l] { CourierClick(l); });
        // These carry the same tags and have never done anything.
        auto* idle = new QPushButton(QStringLiteral("********"), box);
        idle->setStyleSheet(courier->styleSheet());
        grid->addWidget(courier, 0, column);
        // Each courier button sits in row 0, with its idle twin under it in row 1 of the same
        // column.
        grid->addWidget(idle, 1, column++);
    }
    SpinEdit16 = Spin(box, 0, 100, 1);
    grid->addWidget(new QLabel(QStringLiteral("На входе"), box), 2, 0);
    grid->addWidget(SpinEdit16, 2, 1);
    // Connected after the starting value is set, so the model's entrance is resized only once the
    // user changes the count.
    connect(SpinEdit16, &QSpinBox::valueChanged, this, &TTestTab::SpinEdit16Change);
    return box;
}

QWidget* TTestTab::RecordBox()
{
    auto* box = new QGroupBox(QStringLiteral("запись в DB"), this);
    auto* form = new QFormLayout(box);
    ComboBox5 = new QComboBox(box);
    ComboBox5->addItems(TestModeNames());
    ComboBox5->setCurrentIndex(0);
    // The read-only pickers keep the date and time at which the page was built; btnAddResultClick
    // uses them as the item time.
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
    // The same parameters go to both recipients, Boardex first.
    FOut.OutMessage(kBoardex, msg, params);
    FOut.OutMessage(kChairman, msg, params);
}

void TTestTab::SpeedButton3Click()
{
    // RUN carries the mode type, the seconds and false.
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
    // The board copy is made before the shared tail is added. With figures 1..5 and OK ticked,
    // Boardex gets [1,2,3,4,5,1,true,15] and Chairman gets [1,2,3,4,5,true,15].
    link::TArrayOfVariant board = figures;
    board << TVariant::Integer(SpinEdit2->value()) << TVariant::Boolean(CheckBox1->isChecked()) << TVariant::Byte(15);
    figures << TVariant::Boolean(CheckBox1->isChecked()) << TVariant::Byte(15);
    FOut.OutMessage(kBoardex, QStringLiteral("VOTE"), board);
    FOut.OutMessage(kChairman, QStringLiteral("VOTE"), figures);
}

void TTestTab::btnRegistClick()
{
    link::TArrayOfVariant values;
    // Only the first four figures are sent; SpinEdit11 is left out.
    for (const QSpinBox* spin : {SpinEdit2, SpinEdit3, SpinEdit6, SpinEdit7})
        values << TVariant::Integer(spin->value());
    values << TVariant::Boolean(CheckBox1->isChecked());
    ToBoardAndChairman(QStringLiteral("REGIST"), values);
}

void TTestTab::Button1Click()
{
    const QString address = Edit2->text();
    // An empty address sends nothing and shows no message.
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
    // The same pair goes to Chairman and Hall; for example, the default 66 with OFF gives [66, 2].
    const link::TArrayOfVariant values{TVariant::Integer(SpinEdit15->value()), TVariant::Byte(state)};
    FOut.OutMessage(kChairman, QStringLiteral("MICSTATE"), values);
    FOut.OutMessage(kHall, QStringLiteral("MICSTATE"), values);
}

void TTestTab::SpeedButton2Click()
{
    const QString text = TestChapterText(Memo1->toPlainText());
    // The same text fills both item fields of the model before the message is sent.
    FModel.With([&](MeetingState& state) {
        state.ItemRussian = text;
        state.ItemVelmor = text;
    });
    // Without the hook, the font size sent is 0.
    const int fontSize = FHooks.agendaFontSize ? FHooks.agendaFontSize() : 0;
    const link::TArrayOfVariant chapter{TVariant::Integer(fontSize), TVariant::Text(text), TVariant::Text(text)};
    ToBoardAndChairman(QStringLiteral("CHAPTER"), chapter);
    // Call gets only the text, without the font size.
    FOut.OutMessage(QStringLiteral("Call"), QStringLiteral("CHAPTER"), {TVariant::Text(text)});
}

void TTestTab::SpeedButton6Click()
{
    const QString cardText = Trim(MaskEdit1->text());
    bool number = false;
    // The number is used only for the lookup. For example, "00123" finds card 123, but the message
    // keeps the text "00123".
    const std::int32_t card = cardText.toInt(&number);
    // An all-blank field trims to empty text, toInt fails and the error is shown.
    if (!number) {
        ShowMessage(QStringLiteral("\"%1\" - неверное целое число").arg(cardText), TMsgKind::Error);
        return;
    }
    const std::optional<TDeputyRecord> deputy = FHooks.findDeputy ? FHooks.findDeputy(card) : std::nullopt;
    // An unknown or inactive deputy sends nothing and shows no message.
    if (!deputy || !deputy->active)
        return;
    FOut.OutMessage(kBoardex, QStringLiteral("CARD&PHOTO"),
                    {TVariant::Text(cardText), TVariant::Text(deputy->fio), TVariant::Bytes(deputy->photo)});
}

void TTestTab::SpeedButton1Click()
{
    FOut.OutMessage(kHall, QStringLiteral("SENDLIST"),
                    {TVariant::Text(QStringLiteral("on")), TVariant::Text(QStringLiteral("Депутат\r\n")),
                     TVariant::Bytes(PackInts({53}))});
}

void TTestTab::CourierClick(int lamp)
{
    // Without the hook, the click does nothing.
    if (FHooks.panelsLed)
        FHooks.panelsLed(lamp);
}

void TTestTab::SpinEdit16Change(int count)
{
    // The resize and the count happen in one With call, so the status text reflects what the model
    // reports right after the resize.
    const int entries = FModel.With([count](MeetingState& state) {
        ResizeEntrance(state.Entrance, count);
        return state.EntranceCount();
    });
    if (FHooks.entranceStatus)
        FHooks.entranceStatus(EntrancePanelText(entries));
}

void TTestTab::btnAddResultClick()
{
    // A cheap early check, so a running mode is refused before the confirmation dialog opens.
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
    // The item time comes from the read-only pickers; the current time is passed to AddTestResult
    // separately.
    result.itemTime = QDateTime(DateTimePicker2->date(), DateTimePicker1->time());
    try {
        // AddTestResult decides again with the model, for example when a mode started while the
        // dialog was open, and the same warning is shown.
        if (AddTestResult(FModel, result, FCalls, FSettings.Current(), QDateTime::currentDateTime()) ==
            TAddOutcome::ModeRunning)
            ShowMessage(refused, TMsgKind::Warning);
    } catch (const std::exception& e) {
        // Any exception is reported under the Add button's caption.
        ReportRefusal(btnAddResult->text(), e);
    }
}

} // namespace rudivi::server
