#pragma once
// The page "Тест" (`tabTest`): drives the public board, the chairman's
// screen and the hall view by hand and writes a made-up result ("Add").
#include "link/message.h"
#include "server/forms/test_tab_logic.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace rudivi::server {

class MeetingModel;
class ResultSettingsSource;
class TMessageOut;
struct TDeputyRecord;

// What the page calls outside the meeting model; an empty hook does nothing.
struct TTestTabHooks {
    std::function<void(int lamp)> panelsLed;                                   // the courier lamps
    std::function<int()> agendaFontSize;                                       // the agenda font size
    std::function<std::optional<TDeputyRecord>(std::int32_t card)> findDeputy; // an active deputy
    std::function<void(const QString&)> entranceStatus;                        // status panel 4
};

class TTestTab : public QWidget {
public:
    TTestTab(TMessageOut& out, MeetingModel& model, ResultCalls calls, const ResultSettingsSource& settings,
             TTestTabHooks hooks = {}, QWidget* parent = nullptr);

    // The handlers, as the buttons call them.
    void SpeedButton3Click(); // "GO"
    void SpeedButton4Click(); // "Stop"
    void SpeedButton5Click(); // "Clear"
    void btnVoteClick();
    void btnRegistClick();
    void Button1Click(); // "видео"
    void Button2Click(); // "стоп" video
    void Button3Click(); // "стоп" photo
    void MicState(std::uint8_t state);
    void btnAddResultClick();
    void SpeedButton2Click(); // "На экран"
    void SpeedButton6Click(); // "фото"
    void SpeedButton1Click(); // the hall's test list
    void CourierClick(int lamp);
    void SpinEdit16Change(int count);

    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QSpinBox* SpinEdit16 = nullptr;

    QComboBox* ComboBox4 = nullptr;
    QSpinBox* SpinEdit5 = nullptr;
    QSpinBox* SpinEdit2 = nullptr;
    QSpinBox* SpinEdit3 = nullptr;
    QSpinBox* SpinEdit6 = nullptr;
    QSpinBox* SpinEdit7 = nullptr;
    QSpinBox* SpinEdit11 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QSpinBox* SpinEdit15 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QSpinBox* SpinEdit4 = nullptr;
    QSpinBox* SpinEdit8 = nullptr;
    QSpinBox* SpinEdit9 = nullptr;
    QSpinBox* SpinEdit10 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QDateTimeEdit* DateTimePicker2 = nullptr;
    QDateTimeEdit* DateTimePicker1 = nullptr;
    QSpinBox* SpinEdit12 = nullptr;
    QSpinBox* SpinEdit13 = nullptr;
    QSpinBox* SpinEdit14 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* btnAddResult = nullptr;

private:
    void ToBoardAndChairman(const QString& msg, const link::TArrayOfVariant& params);
    QWidget* ModeBox();
    QWidget* ResultBox();
    QWidget* VideoBox();
    QWidget* MicBox();
    QWidget* RecordBox();
    QWidget* ScreenBox();
    QWidget* CourierBox();

    TMessageOut& FOut;
    MeetingModel& FModel;
    ResultCalls FCalls;
    const ResultSettingsSource& FSettings;
    TTestTabHooks FHooks;
};

// The names of mode types 2 to 11, in type order: the items of both mode boxes.
QStringList TestModeNames();

} // namespace rudivi::server
