// The Mixer program without its widgets: the start in its fixed order (the
// folders, the Mixer log, Mixer.cfg, the Server, the clock, the login, the
// plan, the meeting, the deputies, the schemas, the camera port, the central
// unit, the cards, the timer), the one-second tick, the Server's pushes, the
// operator's commands that go to the Server, and the exit. The main form
// shows what is here through TMixerView and calls in for every action.
#pragma once

#include "controls/workstation_link.h"
#include "mixer/dcn_link.h"
#include "mixer/mixer_model.h"
#include "mixer/shots.h"
#include "runtime/hallplan.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rudivi::mixer {

// "mixer" + start time + ".log" under Log: "d.mm.yyyy hh:nn:ss,  " + text,
// UTF-8, one open-append-close per line.
class TMixerLog {
public:
    explicit TMixerLog(const QString& logDir, const QDateTime& start = QDateTime::currentDateTime());
    void Write(const QString& text) const;
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
};

// Mixer.cfg as the start reads it.
struct TMixerSettings {
    QString ntpServer;   // [NTP] Server: empty asks no server
    QStringList messages; // [Messages] Text, one per line
    QString videoPort;   // [Video] Port
};
inline constexpr char16_t kDefaultMessage[] = u"На связи";
inline constexpr char16_t kDefaultVideoPort[] = u"Com1";
TMixerSettings ReadMixerSettings(TMyIniFile& cfg);

// What the program shows; every hook is optional.
struct TMixerView {
    std::function<void(const QString&)> systemLog; // ComboBox1
    std::function<void(const QString&)> memo;      // Memo1
    std::function<void()> repaintPlan;
    std::function<void(int seat)> repaintSeat;
    std::function<void()> repaintLists;
    std::function<void()> changed;         // lists, labels, buttons
    std::function<void(int ms)> wait;      // WaitWithMessages
    std::function<void(int tag)> unitIcon; // imgDCN
    std::function<void(int tag)> serverIcon;
    std::function<void(int panel, const QString& text)> statusPanel;
    std::function<void()> showLostDialog;
};

struct TMixerOptions {
    QString programDir;          // the folder with Mixer.cfg, Log, Data, Schema
    QStringList arguments;       // the command line without the program
    controls::TWorkstationOptions link; // tick interval 1000 unless told
    TDCNTimes unitTimes;
};

class TMixerProgram {
public:
    TMixerProgram(TMixerOptions options, TMixerView view);
    ~TMixerProgram();
    TMixerProgram(const TMixerProgram&) = delete;
    TMixerProgram& operator=(const TMixerProgram&) = delete;

    // FormCreate: the start in its order; false when the login failed (the
    // message was shown and the program must end).
    bool FormCreate();
    // FormShow's last step (the form switched the keyboard layout and moved
    // the window first): the whole hall is shot.
    void FormShow();
    // FormDestroy: timer off, camera port closed, unit freed, client freed,
    // "Остановка модуля".
    void FormDestroy();

    // The tick's work before the ping (Timer1BeforeTimer); false when the
    // tick found a command running and waits for the next tick.
    bool TimerTick();
    void NewMessage(const QString& header, const TArrayOfVariant& params);
    void ClientConnect();

    // ---- operator commands to the Server ----
    // "Стоп": "STOPSEND" with the button's state; false (put it back) unless "OK".
    bool StopSendClick(bool down);
    void SendMsg(const QString& msg);
    // Schemas: "TMP", "Сохранить" (name already asked), "Удалить", "Список",
    // applying and clearing (through the Server only). A schema is named by
    // its name without ".set".
    void SaveTmpSchema();
    // The cleaned name ("*", "/", ":", "\" become "-", empty: the date).
    static QString SchemaNameFrom(const QString& typed, const QDate& today);
    void SaveSchema(const QString& name);
    void DeleteSchema(const QString& name);
    void ListSchemas();
    void ApplySchema(const QString& name);
    void ClearSchema();
    // "В блокнот" of a seat: the unit's notebook and "notebook.lst".
    void AddToNotebook(int seat);
    // The notebook's microphones stored on the Server as "notebook.lst", two
    // bytes each, little-endian; the Mixer never reads it back.
    void SaveNotebook(const QList<std::uint16_t>& mics);
    // "Сохранить" of the seat window: the plan text and "SAVEPLACE".
    void SavePlace(int seat, const QString& name, const QString& ip, int mic, int camera, int preset);
    // "LOADPHOTO" of a card: the picture, null when none came or it does not decode.
    QImage LoadPhoto(int card);
    // The picture in a photo's bytes; null (no face at all) when they do not decode.
    static QImage PhotoFromBytes(QByteArray bytes);

    TMixerModel& Model() { return FModel; }
    THallPlan& Plan() { return FPlan; }
    TDCNLink& Unit() { return *FUnit; }
    TCameraSwitch& Camera() { return FCamera; }
    TVideoPort& VideoPort() { return FVideoPort; }
    controls::TWorkstationLink& Link() { return *FLink; }
    const TMixerLog& Log() const { return FLog; }
    const TMixerSettings& Settings() const { return FSettings; }
    // A status bar panel's text as last set (0 clock, 1 Server, 2 unit).
    QString PanelText(int panel) const { return panel >= 0 && panel < 4 ? FPanels[panel] : QString(); }

    QImage PlanPicture;
    QString MeetingTitle;
    QStringList listHall; // schema names without ".set"
    bool CameraEnabled = true; // the camera buttons
    bool StopDown = false;     // "Стоп"
    QString Label16 = QStringLiteral("0");
    int ServerIconTag = 0;
    // The plan's paint box, for the plan scale.
    QSize PaintBoxSize{1000, 700};
    // The plan scale for a paint box of this size: the picture fits it whole.
    // The box has its real size only once the window is laid out, so the
    // form calls this again whenever the box is resized.
    void FitPlan(QSize paintBox);

    void AddSystemLog(const QString& text);
    void AddMemo(const QString& text);
    QString SchemaFolder() const;
    QString CfgFileName() const { return FOptions.programDir + QStringLiteral("Mixer.cfg"); }
    // Saves a schema text locally as UTF-16LE with FF FE.
    bool SaveSchemaLocally(const QString& fileName, const QStringList& text) const;

private:
    std::optional<TArrayOfVariant> Ask(const QString& verb, const TArrayOfVariant& values);
    void SocketError(link::TTCPclient& sender, link::TSocketReason reason, const QString& value);
    void SetPanel(int panel, const QString& text);
    void LoadPlan();
    void LoadSession();
    void LoadDeputies();
    void OpenCameraPort();
    void SchemaToTop(const QString& name);

    TMixerOptions FOptions;
    TMixerView FView;
    TMixerLog FLog;
    TMixerSettings FSettings;
    THallPlan FPlan;
    TVideoPort FVideoPort;
    TCameraSwitch FCamera;
    TMixerModel FModel;
    std::unique_ptr<TDCNLink> FUnit;
    std::unique_ptr<controls::TWorkstationLink> FLink;
    QString FPanels[4];
};

} // namespace rudivi::mixer
