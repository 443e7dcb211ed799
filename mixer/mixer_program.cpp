/*
 * Runs the Mixer program apart from its widgets. The constructor wires the model's and the unit
 * link's hooks to the view and the log. FormCreate brings the program up step by step. After that,
 * the workstation link drives it through its tick (TimerTick), the Server's pushes (NewMessage)
 * and the connect handler. Nearly every exchange with the Server goes through Ask, which gives no
 * reply when there is no link or the answer is not "OK", so callers skip their work on failure.
 * Schema commands keep listHall, the names without ".set", in step with the Server, and saved
 * schemas are also written under the local Schema folder.
 */
#include "mixer/mixer_program.h"
#include "runtime/log_clock.h"

#include "displays/kit/display_texts.h"

#include "runtime/datetime_format.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/program.h"
#include "runtime/str_utils.h"
#include "runtime/text_file.h"
#include "runtime/vocabulary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace rudivi::mixer {

namespace {

using link::TVariant;

// The status SendAndReceive must return for Ask to count an exchange as answered; any other string
// is a failure.
const QString kOk = QStringLiteral("OK");

// Only a dot after the first character cuts: "plan.set" gives "plan", while ".set" (dot at 0) and
// "plan" (no dot, -1) come back unchanged.
QString WithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Every line, the last included, ends with CR LF, so {"a","b"} becomes "a\r\nb\r\n" and an empty
// list gives an empty string.
QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

// ---- the Mixer log ----

TMixerLog::TMixerLog(const QString& logDir, const QDateTime& start)
    : FFileName(QDir(logDir).filePath(QStringLiteral("mixer") + FormatDateTime(u"yyyy_mm_dd hh_nn_ss", start) +
                                      QStringLiteral(".log")))
{
}

void TMixerLog::Write(const QString& text) const
{
    // The log folder is made on every write, then the file is opened for append and closed when
    // file leaves scope; a file that cannot be opened drops the line silently.
    QDir().mkpath(QFileInfo(FFileName).path());
    QFile file(FFileName);
    if (!file.open(QIODevice::Append))
        return;
    // Each line carries the time of writing, not the start time used in the file name.
    file.write((FormatDateTime(u"d.mm.yyyy hh:nn:ss", QDateTime::currentDateTime()) + QStringLiteral(",  ") + text +
                QStringLiteral("\r\n"))
                   .toUtf8());
}

TMixerSettings ReadMixerSettings(TMyIniFile& cfg)
{
    TMixerSettings s;
    s.ntpServer = cfg.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), QString());
    // A missing key yields kDefaultMessage, which is then split into lines like a read value.
    s.messages = SplitLines(cfg.ReadLongStr(QStringLiteral("Messages"), QStringLiteral("Text"),
                                            QString::fromUtf16(kDefaultMessage)));
    // Blank lines, including one left by a trailing line break, are removed so messages holds no
    // empty entry.
    s.messages.removeAll(QString());
    s.videoPort = cfg.ReadString(QStringLiteral("Video"), QStringLiteral("Port"), QString::fromUtf16(kDefaultVideoPort));
    return s;
}

// ---- the program ----

TMixerProgram::TMixerProgram(TMixerOptions options, TMixerView view)
    : FOptions(std::move(options)),
      FView(std::move(view)),
      FLog(FOptions.programDir + QStringLiteral("Log")),
      FCamera([this](int n) { FVideoPort.VideoMessage(n); }),
      FModel(FPlan, {})
{
    // Each view call is guarded because any TMixerView member may be empty; systemLog and memo
    // also reach the Mixer log file through AddSystemLog and AddMemo.
    TMixerHooks& h = FModel.Hooks();
    h.systemLog = [this](const QString& t) { AddSystemLog(t); };
    h.memo = [this](const QString& t) { AddMemo(t); };
    h.repaintSeat = [this](int seat) { if (FView.repaintSeat) FView.repaintSeat(seat); };
    h.repaintPlan = [this] { if (FView.repaintPlan) FView.repaintPlan(); };
    h.repaintLists = [this] { if (FView.repaintLists) FView.repaintLists(); };
    h.listsChanged = [this] { if (FView.changed) FView.changed(); };
    h.history = [this](int card, const QString& name, int state) {
        WriteMicHistory(FOptions.programDir + QStringLiteral("Log"), card, name, state);
    };
    h.wait = [this](int ms) { if (FView.wait) FView.wait(ms); };
    h.ask = [this](const QString& verb, const TArrayOfVariant& values) { return Ask(verb, values); };
    FModel.SetCamera(&FCamera);
    // The model asks for the DCN through a function rather than holding a pointer, because FUnit
    // is created only below and FormDestroy resets its DCN; either being absent yields nullptr.
    FModel.SetUnit([this]() -> TDCN* { return FUnit ? FUnit->DCN.get() : nullptr; });

    // The unit link reuses the model's log, repaint and change hooks, so both report to the same
    // view calls; its unit messages are handed straight to the model's DCNMessage.
    TDCNLinkHooks unitHooks;
    unitHooks.systemLog = h.systemLog;
    unitHooks.showIcon = [this](int tag) { if (FView.unitIcon) FView.unitIcon(tag); };
    unitHooks.unitPanel = [this](const QString& text) { SetPanel(2, text); };
    unitHooks.repaintPlan = h.repaintPlan;
    unitHooks.buttonsChanged = h.listsChanged;
    unitHooks.repaintLists = h.repaintLists;
    unitHooks.message = [this](std::uint8_t msgType, std::uint32_t FnId, std::uint16_t Err,
                               const TArrayOfVariant& params) { FModel.DCNMessage(msgType, FnId, Err, params); };
    FUnit = std::make_unique<TDCNLink>(FPlan, std::move(unitHooks), FOptions.unitTimes);
}

TMixerProgram::~TMixerProgram()
{
    // Only the tick is switched off here, so no tick fires while the members are being destroyed.
    if (FLink)
        FLink->Timer1().SetEnabled(false);
}

void TMixerProgram::SetPanel(int panel, const QString& text)
{
    // Panels outside 0..3 are not stored but still reach the view, so PanelText returns an empty
    // string for them.
    if (panel >= 0 && panel < 4)
        FPanels[panel] = text;
    if (FView.statusPanel)
        FView.statusPanel(panel, text);
}

void TMixerProgram::AddSystemLog(const QString& text)
{
    if (FView.systemLog)
        FView.systemLog(text);
    FLog.Write(text);
}

void TMixerProgram::AddMemo(const QString& text)
{
    if (FView.memo)
        FView.memo(text);
    FLog.Write(text);
}

// Gives nullopt both before FormCreate has made the link and when the reply status is not "OK"; an
// empty reply array still counts as answered, so callers check sizes themselves.
std::optional<TArrayOfVariant> TMixerProgram::Ask(const QString& verb, const TArrayOfVariant& values)
{
    if (!FLink)
        return std::nullopt;
    TArrayOfVariant reply;
    if (FLink->TCPClient().SendAndReceive(verb, values, &reply) != kOk)
        return std::nullopt;
    return reply;
}

bool TMixerProgram::FormCreate()
{
    // 1. Formats, folders, the log.
    SetRussianFormat();
    // A failure preparing the folders is only logged and the start goes on; the Schema folder is
    // still made just below.
    try {
        PrepareFolders(TProgram::Mixer, FOptions.programDir);
    } catch (const std::exception& e) {
        FLog.Write(QString::fromLocal8Bit(e.what()));
    }
    QDir(FOptions.programDir).mkpath(QStringLiteral("Schema"));
    FLog.Write(QStringLiteral("Запуск модуля"));

    // 2. Mixer.cfg and the command line.
    {
        // The ini object lives only in this block, so it is destroyed once the settings and the
        // unit's values are read.
        TMyIniFile cfg(CfgFileName());
        FSettings = ReadMixerSettings(cfg);
        FUnit->ReadSettings(cfg);
    }
    FUnit->DCNaddr = FUnit->DCN1;
    FUnit->Translator = TranslatorFromArguments(FOptions.arguments);

    // 3. The lists; no seats yet.
    FPlan.SeatCount = 0;

    // 4-6. The Server, the clock, the login (ASKFIRST from the connect handler).
    controls::TWorkstationOptions linkOptions = FOptions.link;
    // The link's own messages go into the Mixer log file only, not to the view.
    linkOptions.log = [this](const QString& text) { FLog.Write(text); };
    FLink = std::make_unique<controls::TWorkstationLink>(QStringLiteral("Mixer"),
                                                         controls::TWorkstationSettings{FSettings.ntpServer, {}},
                                                         linkOptions);
    controls::TWorkstationHooks& hooks = FLink->Hooks();
    hooks.NewMessage = [this](link::TTCPclient&, const QString& header, const TArrayOfVariant& params) {
        NewMessage(header, params);
    };
    hooks.ClientConnect = [this] { ClientConnect(); };
    // The tick's ping depends on TimerTick's result, which is false while a model command is
    // running.
    hooks.BeforePing = [this] { return TimerTick(); };
    hooks.Tick = [this] {
        // The tag alternates on each tick: 0 becomes 1, then 1^3 = 2, 2^3 = 1; LinkLost sets it
        // back to 0, so the next tick starts again from 1.
        ServerIconTag = ServerIconTag == 0 ? 1 : ServerIconTag ^ 3;
        if (FView.serverIcon)
            FView.serverIcon(ServerIconTag);
    };
    hooks.LinkLost = [this] {
        FLog.Write(QStringLiteral("Потеряна связь или неизвестное сообщение"));
        ServerIconTag = 0;
        if (FView.serverIcon)
            FView.serverIcon(0);
        SetPanel(1, QStringLiteral("Нет связи"));
    };
    hooks.ShowLostDialog = [this] { if (FView.showLostDialog) FView.showLostDialog(); };
    hooks.AfterReconnect = [this] { FModel.RefreshAfterReconnect(); };
    // A failed Start returns false before the plan, the camera port or the unit are set up.
    if (!FLink->Start())
        return false;
    // The tick starts at the end of the start.
    FLink->Timer1().SetEnabled(false);

    // Steps 7 to 14 talk to the Server while the tick is off, so TimerTick cannot run between
    // them; the tick is switched back on only after step 14.
    LoadPlan();          // 7
    FModel.SelectedSeat = -1; // 8
    LoadSession();       // 9
    LoadDeputies();      // 10
    // The list is refilled only when FILELIST answered with at least one value; that first value
    // holds the file names one per line. Unlike ListSchemas, this request also passes "date".
    if (auto files = Ask(QStringLiteral("FILELIST"), {TVariant::Text(QStringLiteral("*.set")), TVariant::Text(QStringLiteral("date"))}); files && !files->isEmpty()) {
        listHall.clear();
        for (const QString& name : SplitLines(files->front().AsText()))
            if (!name.isEmpty())
                listHall << WithoutExtension(name); // 11
    }
    OpenCameraPort(); // 12
    // FModel.Primary here is what ClientConnect took from ASKFIRST, if the link connected during
    // Start; otherwise it keeps its previous value.
    FUnit->Start(FModel.Primary); // 13
    FModel.GetAndUpdateCards(true); // 14
    if (FView.serverIcon)
        FView.serverIcon(ServerIconTag);
    FLink->Timer1().SetEnabled(true);
    if (FView.changed)
        FView.changed();
    return true;
}

void TMixerProgram::LoadPlan()
{
    const auto plan = Ask(QStringLiteral("LOADPLAN"), {});
    // The reply must hold the picture bytes and the hall text; a failed or shorter reply is only
    // logged and leaves the plan as it was, with no seats.
    if (!plan || plan->size() < 2) {
        FLog.Write(QStringLiteral("План зала не загружен"));
        return;
    }
    // The bytes are copied into a local because QBuffer needs a non-const QByteArray to read from.
    QByteArray picture = (*plan)[0].AsBytes();
    QBuffer stream(&picture);
    stream.open(QIODevice::ReadOnly);
    LoadGraphicFromStream(PlanPicture, stream);
    // The raw text is kept for SavePlace, which rewrites seat keys in it, even when LoadHallText
    // refuses it below.
    FModel.PlanText = HallPlanLines((*plan)[1].AsText());
    const QString problem = FPlan.LoadHallText((*plan)[1].AsText());
    if (!problem.isEmpty()) {
        // A refused text leaves no seats, so the card loop below does nothing.
        FPlan.SeatCount = 0;
        FLog.Write(QStringLiteral("План зала не загружен: ") + problem);
    }
    // Every seat starts with no card, marked -1.
    for (int i = 0; i < FPlan.SeatCount; ++i)
        FPlan.Seats[i].Card = -1;
    // The scale uses the last known paint box; the form calls FitPlan again once the real size is
    // known.
    FitPlan(PaintBoxSize);
}

void TMixerProgram::FitPlan(QSize paintBox)
{
    PaintBoxSize = paintBox;
    // The smaller ratio makes the whole picture fit: a 2000x1000 picture in a 1000x700 box gives
    // min(0.5, 0.7) = 0.5. A null or empty picture keeps the previous scale.
    if (!PlanPicture.isNull() && PlanPicture.width() > 0 && PlanPicture.height() > 0)
        FPlan.PlanScale = std::min(double(PaintBoxSize.width()) / PlanPicture.width(),
                                   double(PaintBoxSize.height()) / PlanPicture.height());
}

void TMixerProgram::LoadSession()
{
    const auto session = Ask(QStringLiteral("SESSION"), {});
    // Fewer than four values leave MeetingTitle unchanged.
    if (!session || session->size() < 4)
        return;
    MeetingTitle = displays::MeetingTitle(*session);
}

void TMixerProgram::LoadDeputies()
{
    const auto deputies = Ask(QStringLiteral("DEPUTATES"), {});
    // A failed or shorter reply leaves the model's deputies as they were.
    if (deputies && deputies->size() >= 2)
        FModel.FillDeputies((*deputies)[0].AsText(), (*deputies)[1].AsText());
}

void TMixerProgram::OpenCameraPort()
{
    const QString device = VideoPortDevice(FSettings.videoPort);
    // An empty device turns the camera switch off and disables the camera buttons. Otherwise the
    // switch is active even when the port fails to open, and the failure is only logged.
    if (device.isEmpty()) {
        FCamera.Active = false;
        CameraEnabled = false;
        return;
    }
    FCamera.Active = true;
    if (!FVideoPort.Open(device))
        FLog.Write(QStringLiteral("Порт камер ") + device + QStringLiteral(" не открыт: ") + FVideoPort.Error());
}

void TMixerProgram::FormShow()
{
    FCamera.Shot(kWholeHall);
}

void TMixerProgram::FormDestroy()
{
    // The tick goes off first, then the camera port closes and the unit's DCN is released; the
    // link stops last.
    if (FLink)
        FLink->Timer1().SetEnabled(false);
    FVideoPort.Close();
    if (FUnit)
        FUnit->DCN.reset();
    if (FLink)
        FLink->Stop();
    FLog.Write(QString::fromUtf8(kStopText));
}

bool TMixerProgram::TimerTick()
{
    // While the model's queue is running, the tick does nothing and returns false: the clock panel
    // is not updated and CheckCmd waits for a later tick.
    if (FModel.Queue().Running())
        return false;
    SetPanel(0, FormatDateTime(u"hh:nn:ss, dd.mm.yy", LocalTimeNow()));
    FModel.CheckCmd();
    return true;
}

void TMixerProgram::ClientConnect()
{
    // Nothing is asked unless the link exists and its client reports a connection.
    if (!FLink || !FLink->TCPClient().Connected())
        return;
    // Primary comes from the first value of the reply; Label16 shows "1" for primary and "2"
    // otherwise, and both stay as they were if ASKFIRST fails.
    if (auto first = Ask(QStringLiteral("ASKFIRST"), {}); first && !first->isEmpty()) {
        FModel.Primary = first->front().AsBoolean();
        Label16 = FModel.Primary ? QStringLiteral("1") : QStringLiteral("2");
    }
    // Panel 1 shows the Server's address, replacing the "Нет связи" set by LinkLost.
    SetPanel(1, FLink->TCPClient().Addr());
    if (FView.changed)
        FView.changed();
}

void TMixerProgram::NewMessage(const QString& header, const TArrayOfVariant& params)
{
    // The accessors give empty text, empty bytes or 0 for a missing parameter, so a short push
    // never indexes past params.
    auto text = [&](int i) { return i < params.size() ? params[i].AsText() : QString(); };
    auto bytes = [&](int i) { return i < params.size() ? params[i].AsBytes() : QByteArray(); };
    auto integer = [&](int i) { return i < params.size() ? params[i].AsInteger() : 0; };
    if (header == QLatin1String("SENDCARDS")) {
        QString problem;
        // A problem while reading the cards is logged, but the list that came back is still stored
        // and sendCards is still queued.
        FModel.LastSendCards = TMixerModel::CardListFrom(text(0), bytes(1), &problem);
        if (!problem.isEmpty())
            AddSystemLog(problem);
        FModel.QueueCommand(MakeCommand(cmdSendCards));
    } else if (header == QLatin1String("ENTRANCE")) {
        FModel.Entrance = UnpackInts(bytes(0));
        FModel.UpdateListLost();
    } else if (header == QLatin1String("SETTRIBUNE")) {
        FModel.QueueCommand(MakeCommand(cmdTribune));
    } else if (header == QLatin1String("CLRMICS")) {
        // CLRMICS queues cmdTimeOver only while the model's CheckBox1 is set; otherwise it is
        // ignored.
        if (FModel.CheckBox1)
            FModel.QueueCommand(MakeCommand(cmdTimeOver));
    } else if (header == QLatin1String("TMPCARD")) {
        FModel.TmpCard(integer(0), integer(1));
    } else if (header == QLatin1String("SETFIRST")) {
        FModel.Primary = true;
        Label16 = QStringLiteral("1");
        // Sent after the exchange that brought the push. No click came, so
        // a refused "STOPSEND" leaves "Стоп" as the operator set it.
        FLink->Post([this] {
            StopSendClick(StopDown);
            if (FView.changed)
                FView.changed();
        });
    } else if (header == QLatin1String("SETSCHEMA")) {
        FModel.QueueCommand(MakeCommand(cmdSetSchema, {text(0)}));
    } else if (header == QLatin1String("CLEARSCHEMA")) {
        FModel.QueueCommand(MakeCommand(cmdClearSchema));
    }
    // The view is told of a change after every push, including headers this method does not
    // recognise.
    if (FView.changed)
        FView.changed();
}

bool TMixerProgram::StopSendClick(bool down)
{
    // True when STOPSEND was answered "OK"; the reply's values are not looked at.
    return Ask(QStringLiteral("STOPSEND"), {TVariant::Boolean(down)}).has_value();
}

void TMixerProgram::SendMsg(const QString& msg)
{
    // The result is ignored, so a refused message gives no sign here.
    Ask(QStringLiteral("MESSAGE"), {TVariant::Text(msg)});
}

// ---- schemas ----

QString TMixerProgram::SchemaFolder() const
{
    return FOptions.programDir + QStringLiteral("Schema/");
}

bool TMixerProgram::SaveSchemaLocally(const QString& fileName, const QStringList& text) const
{
    // The folder is made on each save, so a deleted Schema folder does not make the write fail.
    QDir().mkpath(SchemaFolder());
    QFile file(SchemaFolder() + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The file starts with the FF FE mark of UTF-16LE, followed by the lines joined with CR LF
    // endings.
    QByteArray bytes("\xFF\xFE", 2);
    bytes += WideToBytes(JoinLines(text));
    // True only if every byte was written.
    return file.write(bytes) == bytes.size();
}

void TMixerProgram::SchemaToTop(const QString& name)
{
    // Removing before prepending keeps a single copy: with {"A","TMP","B"}, moving "TMP" gives
    // {"TMP","A","B"}.
    listHall.removeAll(name);
    listHall.prepend(name);
}

void TMixerProgram::SaveTmpSchema()
{
    const QStringList text = FModel.SchemaText();
    // listHall is reordered only when the Server saved the text, but the local copy is written
    // either way.
    if (Ask(QStringLiteral("SAVETEXT"), {TVariant::Text(QStringLiteral("TMP.set")), TVariant::Text(JoinLines(text))}))
        SchemaToTop(QStringLiteral("TMP"));
    SaveSchemaLocally(QStringLiteral("TMP.set"), text);
}

QString TMixerProgram::SchemaNameFrom(const QString& typed, const QDate& today)
{
    // A trailing backslash becomes "-" like the other characters below.
    QString name = Trim(BlankControls(typed));
    // A name that is empty after trimming falls back to the given day, formatted with the
    // "dddd-mm-dd" pattern.
    if (name.isEmpty())
        name = FormatDateTime(u"dddd-mm-dd", QDateTime(today, QTime(0, 0)));
    // Characters are replaced one for one, so the length is kept: "a/b:c" becomes "a-b-c".
    for (QChar& c : name)
        if (c == QLatin1Char('*') || c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\'))
            c = QLatin1Char('-');
    return name;
}

void TMixerProgram::SaveSchema(const QString& name)
{
    const QStringList text = FModel.SchemaText();
    if (Ask(QStringLiteral("SAVETEXT"), {TVariant::Text(name + QStringLiteral(".set")), TVariant::Text(JoinLines(text))}))
        SchemaToTop(name);
    SaveSchemaLocally(name + QStringLiteral(".set"), text);
}

void TMixerProgram::DeleteSchema(const QString& name)
{
    // An empty name does nothing; the list changes only when the Server accepts DELETEFILE.
    if (name.isEmpty())
        return;
    if (Ask(QStringLiteral("DELETEFILE"), {TVariant::Text(name + QStringLiteral(".set"))}))
        listHall.removeAll(name);
}

void TMixerProgram::ListSchemas()
{
    const auto files = Ask(QStringLiteral("FILELIST"), {TVariant::Text(QStringLiteral("*.set"))});
    // A failed or empty reply keeps the current list instead of clearing it.
    if (!files || files->isEmpty())
        return;
    listHall.clear();
    for (const QString& name : SplitLines(files->front().AsText()))
        if (!name.isEmpty())
            listHall << WithoutExtension(name);
}

void TMixerProgram::ApplySchema(const QString& name)
{
    // listHall is not touched; the Server's SETSCHEMA push is what queues the model's command.
    if (!name.isEmpty())
        Ask(QStringLiteral("SETSCHEMA"), {TVariant::Text(name + QStringLiteral(".set"))});
}

void TMixerProgram::ClearSchema()
{
    Ask(QStringLiteral("CLEARSCHEMA"), {});
}

// ---- the seat window's commands ----

void TMixerProgram::AddToNotebook(int seat)
{
    const QList<std::uint16_t> mics = FModel.NotebookWith(seat);
    // An empty result leaves both the unit and the Server's file untouched; without a unit, the
    // list is still saved to the Server.
    if (mics.isEmpty())
        return;
    if (TDCN* unit = FModel.Unit())
        unit->SetNotebook(mics);
    SaveNotebook(mics);
}

void TMixerProgram::SaveNotebook(const QList<std::uint16_t>& mics)
{
    // Without a link, nothing is saved.
    if (FLink)
        FLink->TCPClient().SaveFile(QStringLiteral("notebook.lst"), PackWords(mics));
}

void TMixerProgram::SavePlace(int seat, const QString& name, const QString& ip, int mic, int camera, int preset)
{
    // An invalid seat number changes nothing and sends nothing.
    if (!FModel.ValidSeat(seat))
        return;
    TZone& z = FPlan.Seats[seat];
    // The seat in FPlan is updated first, so it keeps the new values even if the plan text cannot
    // be rewritten below.
    z.Rem = CleanSeatName(name);
    z.IP = Trim(CleanSeatName(ip));
    z.Mic = mic;
    // Camera and preset are cast to 16 bits, so values above 65535 wrap.
    z.Camera = static_cast<std::uint16_t>(camera);
    z.Preset = static_cast<std::uint16_t>(preset);
    try {
        // The ini object works on the held plan text through its pointer; seat 5, for example,
        // gets keys M-5, R-5, A-5, C-5 and P-5.
        TMyIniFile plan(&FModel.PlanText);
        const QString seats = QString::fromUtf16(kPlanSeats);
        plan.WriteInteger(seats, QStringLiteral("M-%1").arg(seat), z.Mic);
        plan.WriteString(seats, QStringLiteral("R-%1").arg(seat), z.Rem);
        plan.WriteString(seats, QStringLiteral("A-%1").arg(seat), z.IP);
        plan.WriteInteger(seats, QStringLiteral("C-%1").arg(seat), z.Camera);
        plan.WriteInteger(seats, QStringLiteral("P-%1").arg(seat), z.Preset);
        plan.FlushIni();
    } catch (const EMyIniFile& e) {
        // The held plan text does not read (the plan was refused): the
        // Server still gets the seat's new parameters.
        FLog.Write(QStringLiteral("E:SavePlace ") + QString::fromUtf8(e.what()));
    }
    // SAVEPLACE carries the seat, microphone, address and name; camera and preset are not part of
    // it.
    Ask(QStringLiteral("SAVEPLACE"),
        {TVariant::Integer(seat), TVariant::Integer(z.Mic), TVariant::Text(z.IP), TVariant::Text(z.Rem)});
}

QImage TMixerProgram::LoadPhoto(int card)
{
    const auto photo = Ask(QStringLiteral("LOADPHOTO"), {TVariant::Integer(card)});
    return photo && !photo->isEmpty() ? PhotoFromBytes(photo->front().AsBytes()) : QImage();
}

// The bytes are taken by value so QBuffer has a non-const array to read.
QImage TMixerProgram::PhotoFromBytes(QByteArray bytes)
{
    QImage image;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // A photo that does not decode shows none, never the previous face.
    if (!LoadGraphicFromStream(image, stream))
        return {};
    return image;
}

} // namespace rudivi::mixer
