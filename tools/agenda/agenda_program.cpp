#include "tools/agenda/agenda_program.h"

#include "runtime/myfuncs.h"
#include "runtime/questions.h"
#include "runtime/runlog.h"
#include "runtime/vocabulary.h"

#include <QDir>
#include <QFileInfo>

namespace rudivi::agenda {

namespace {

const QString kLossQuestion = u"Данные будут потеряны. Продолжить?"_qs;
const QString kOverwriteQuestion = u"Файл будет переписан. Продолжить?"_qs;
const QString kNoServer = u"Нет связи с сервером"_qs;
const QString kDone = u"Выполнено"_qs;
const QString kArchiveFolder = u"Archive"_qs;
const QString kAgendaMask = u"*.agdm"_qs;

// True only when the No button comes back, so any other result of the two-button dialog counts as
// going on.
bool AnsweredNo(const QString& text, TMsgKind kind = TMsgKind::Confirmation)
{
    return MessageDlg(text, kind, {TMsgButton::Yes, TMsgButton::No}) == TMsgButton::No;
}

// True only for Yes, so a dialog left any other way counts as a refusal; Store and StoreAs rely on
// this before they overwrite.
bool AnsweredYes(const QString& text, TMsgKind kind = TMsgKind::Confirmation)
{
    return MessageDlg(text, kind, {TMsgButton::Yes, TMsgButton::No}) == TMsgButton::Yes;
}

// Logged, and shown as an error.
void Fail(const QString& text)
{
    WriteLog(text);
    ShowMessage(text, TMsgKind::Error);
}

void Succeed(const QString& text)
{
    WriteLog(text);
    ShowMessage(text, TMsgKind::Information);
}

// The last suffix is dropped and the name is rebuilt from path and complete base name, e.g.
// "/a/b/x.agdm" becomes "/a/b/x". A bare "x.agdm" becomes "./x", because QFileInfo::path gives "."
// for it. A name without a suffix comes back unchanged.
QString WithoutExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.suffix().isEmpty() ? fileName : info.path() + u'/' + info.completeBaseName();
}

} // namespace

// Each character is checked in turn, and the first control character (below 0x20, or DEL 0x7F) or
// character from the set fails the whole name.
bool ListNameAcceptable(const QString& name)
{
    static const QString forbidden = u"\"/\\:*?<>|+#%"_qs;
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            return false;
    return true;
}

QStringList ListCaptions(const QStringList& names)
{
    QStringList captions;
    for (const QString& name : names) {
        // The cut is at the last dot only, so "a.b.agdm" is shown as "a.b", and a name without a
        // dot is kept whole.
        const qsizetype dot = name.lastIndexOf(u'.');
        captions << (dot < 0 ? name : name.left(dot));
    }
    return captions;
}

QString AddressWithoutPassword(const QString& url)
{
    const TUrlParts parts = ParseURL(url);
    QString shown = parts.Protocol + u"://"_qs;
    if (!parts.User.isEmpty())
        shown += parts.User + u'@';
    shown += parts.Host;
    if (parts.Port != 0)
        shown += u':' + QString::number(parts.Port);
    if (!parts.Path.isEmpty())
        shown += u'/' + parts.Path;
    return shown;
}

// ArchiveName starts as the day's base name; SetupLocalArchive later puts the year folder in front
// of it for a local archive.
TAgendaProgram::TAgendaProgram(QString programDir, QString dataPath, QDate today)
    : DataPath(std::move(dataPath)), ArchiveYear(today.year()), ArchiveName(DayBaseName(today)),
      FProgramDir(std::move(programDir))
{
    Caption = QString::fromUtf8(kCaption);
}

TFtpLogin TAgendaProgram::FtpLogin() const
{
    // Agenda always reaches the FTP server on port 21.
    return {FtpHost, u"21"_qs, FtpUser, FtpPassword};
}

// Status2 shows the edited mark until a successful store, send or fetch clears both it and the
// flag.
void TAgendaProgram::MarkEdited()
{
    Model.AgendaEdited = true;
    Status2 = QString::fromUtf8(kEditedText);
}

// New and SwitchLocal use this to turn a bare base name into a path under the archive year folder,
// which is only correct after SetupLocalArchive has made DataPath end in '/'.
QString TAgendaProgram::LocalArchiveName(const QString& base) const
{
    return LocalArchiveFolder(DataPath, ArchiveYear) + base;
}

void TAgendaProgram::SetupArchive()
{
    // The prefix test is case-sensitive, so any other value, relative paths included, is treated
    // as a local folder.
    if (DataPath.startsWith(u"ftp://"_qs))
        SetupFtpArchive();
    else
        SetupLocalArchive();
    // Refusals gathered while the templates were read are shown once the setup has ended.
    ShowRefusals();
}

void TAgendaProgram::SetupFtpArchive()
{
    // UseFtp is set before the login check, so an unreachable server still leaves the program in
    // FTP mode with "Локально" enabled.
    UseFtp = true;
    const TUrlParts parts = ParseURL(DataPath);
    FtpHost = parts.Host;
    FtpUser = parts.User;
    FtpPassword = parts.Password;
    FtpRootDir = parts.Path;
    Status2 = AddressWithoutPassword(DataPath);
    // When the login fails, no folders are made and each template list holds one line telling the
    // user to read the templates from the server.
    if (!FtpCheckLogin(FtpLogin(), kFtpCheckTimeout)) {
        Status2 = QString::fromUtf8(kNoFtpText);
        LocalEnabled = true;
        Model.Patterns = QStringList{QString::fromUtf8(kEmptyTemplatesText)};
        Model.SpeakerTemplates = QStringList{QString::fromUtf8(kEmptyTemplatesText)};
        return;
    }
    // The results of creating the two folders are not checked, since the folders may already
    // exist.
    FtpCreateDir(FtpLogin(), kFtpTimeout, kArchiveFolder);
    FtpCreateDir(FtpLogin(), kFtpTimeout, u"Agenda"_qs);
    QStringList patterns, speakers;
    const bool gotPatterns = LoadRemoteList(u"Agenda/"_qs + QString::fromLatin1(kPatternFile), patterns);
    // Speakers are read only when the patterns were read. LocalEnabled becomes true when either
    // read fails.
    const bool gotSpeakers = gotPatterns && LoadRemoteList(u"Agenda/"_qs + QString::fromLatin1(kSpeechFile), speakers);
    Model.Patterns = TemplatesWithPlaceholder(patterns);
    SortNames(speakers);
    Model.SpeakerTemplates = speakers;
    LocalEnabled = !gotPatterns || !gotSpeakers;
}

void TAgendaProgram::SetupLocalArchive()
{
    UseFtp = false;
    QString path = DataPath;
    // Backslashes become slashes before the relative test. A relative path is resolved against the
    // program folder and cleaned, e.g. "./Data/" under "/opt/agenda" becomes "/opt/agenda/Data",
    // and the trailing slash is then added back.
    path.replace(u'\\', u'/');
    if (QDir::isRelativePath(path))
        path = QDir::cleanPath(QDir(FProgramDir).filePath(path));
    if (!path.endsWith(u'/'))
        path += u'/';
    // The rest of the code appends file names directly to DataPath, so it has to end in '/'.
    DataPath = path;
    OpenFolder = LocalArchiveFolder(DataPath, ArchiveYear);
    // mkpath also makes any missing parent folders, and its result is not checked.
    QDir().mkpath(OpenFolder);
    LoadLocalTemplates();
    Status2 = DataPath;
    // This has to come after DataPath is normalised, because the year folder prefix is built from
    // it.
    ArchiveName = LocalArchiveName(ArchiveName);
}

void TAgendaProgram::LoadLocalTemplates()
{
    const auto patterns = ReadListFile(DataPath + QString::fromLatin1(kPatternFile));
    // A missing or unreadable file gives an empty list, and refused lines are collected for
    // ShowRefusals.
    Model.Patterns = TemplatesWithPlaceholder(patterns ? TakeItems(*patterns, FRefusals) : QStringList());
    const auto speakers = ReadListFile(DataPath + QString::fromLatin1(kSpeechFile));
    Model.SpeakerTemplates = speakers ? TakeItems(*speakers, FRefusals) : QStringList();
    SortNames(Model.SpeakerTemplates);
}

// What the readers refused during a command, shown once at its end.
void TAgendaProgram::ShowRefusals()
{
    if (FRefusals.isEmpty())
        return;
    // All refusals go into one warning, one per line, and are then cleared so the next command
    // starts fresh.
    ShowMessage(FRefusals.join(u'\n'), TMsgKind::Warning);
    FRefusals.clear();
}

QStringList TAgendaProgram::StoredItems(const QString& name, const QString& text)
{
    return TakeItems(ReadStoredAgendaText(name, text), FRefusals);
}

void TAgendaProgram::WriteLocalTemplate(const QString& file, const QStringList& items)
{
    // A failed write is only logged; the user gets no message.
    if (const auto failure = WriteFileAtomically(DataPath + file, ArchiveBytes(items)))
        WriteLog(*failure);
}

bool TAgendaProgram::LoadRemoteList(const QString& name, QStringList& list)
{
    QByteArray bytes;
    const bool ok = FtpGetStream(FtpLogin(), kFtpTimeout, 1, name, bytes);
    // On failure the list is emptied so nothing stale stays in it, and the caller decides from the
    // result.
    list = ok ? TakeItems(ReadAgendaFile(name, bytes), FRefusals) : QStringList();
    return ok;
}

// The command goes on unless the user pressed No.
bool TAgendaProgram::ConfirmLoss() { return !AnsweredNo(kLossQuestion, TMsgKind::Warning); }

bool TAgendaProgram::New(const QDate& today)
{
    // Unlike OpenArchive, the question is asked even when nothing was edited.
    if (!ConfirmLoss())
        return false;
    Model.Clear();
    // FTP keeps the bare day name, because remote paths are built as Archive/name plus the list
    // extension.
    ArchiveName = UseFtp ? DayBaseName(today) : LocalArchiveName(DayBaseName(today));
    Status2.clear();
    Model.AgendaEdited = false;
    return true;
}

bool TAgendaProgram::OpenArchive()
{
    if (Model.AgendaEdited && !ConfirmLoss())
        return false;
    if (UseFtp) {
        QStringList names;
        FtpListFiles(FtpLogin(), kFtpTimeout, names, kAgendaMask, kArchiveFolder);
        if (names.isEmpty()) {
            ShowMessage(u"Пустой каталог"_qs, TMsgKind::Warning);
            return false;
        }
        // Without a chooser set, the open counts as cancelled.
        const auto choice = ChooseRemoteName ? ChooseRemoteName(names, false) : std::nullopt;
        if (!choice)
            return false;
        ArchiveName = choice->name;
        bool failed = false;
        // After the first failed read, the later lists are still cleared but not read, so a
        // partial load leaves them empty rather than stale.
        for (int i = 0; i < kListCount; ++i) {
            QStringList& list = Model.Lists[static_cast<std::size_t>(i)];
            list.clear();
            if (!failed)
                failed = !LoadRemoteList(kArchiveFolder + u'/' + ArchiveName + ListExtension(i), list);
        }
        // A failed load enables "Локально"; the agenda is still marked as not edited below.
        if (failed)
            LocalEnabled = true;
    } else {
        const QString file = Questions().ChooseFile(
            {TFileQuestion::TMode::Open, QString(), OpenFolder, QString(), u"Повестка дня (*.agdm);;Текст (*.txt)"_qs});
        if (file.isEmpty())
            return false;
        // The extension is dropped because the base name is what LoadLocalAgenda and later stores
        // take.
        ArchiveName = WithoutExtension(file);
        Caption = QString::fromUtf8(kCaption) + u" - "_qs + ArchiveName;
        LoadLocalAgenda(ArchiveName, Model.Lists, FRefusals);
    }
    ShowRefusals();
    // -1 means no row is selected in any list.
    Model.Selected.fill(-1);
    Status2.clear();
    Model.AgendaEdited = false;
    return true;
}

// Writes each list to Archive/name plus its extension. It stops at the first failed write, leaving
// the lists already written on the server and the edited flag set.
bool TAgendaProgram::StoreRemote()
{
    for (int i = 0; i < kListCount; ++i) {
        const QString name = kArchiveFolder + u'/' + ArchiveName + ListExtension(i);
        if (!FtpPutStream(FtpLogin(), kFtpTimeout, name, ArchiveBytes(Model.Lists[static_cast<std::size_t>(i)]))) {
            WriteLog(u"Не сохранено: "_qs + name);
            LocalEnabled = true;
            ShowMessage(u"Не сохранено"_qs, TMsgKind::Error);
            return false;
        }
    }
    ShowMessage(u"Готово"_qs, TMsgKind::Information);
    Status2.clear();
    Model.AgendaEdited = false;
    return true;
}

void TAgendaProgram::StoreLocalAs(const QString& baseName, bool withBackup)
{
    // On failure the edited flag stays set, so the closing question still warns.
    if (const auto failure = StoreLocalAgenda(baseName, Model.Lists, withBackup)) {
        WriteLog(*failure);
        ShowMessage(u"Не сохранено"_qs, TMsgKind::Error);
        return;
    }
    Status2.clear();
    Model.AgendaEdited = false;
}

void TAgendaProgram::Store()
{
    if (UseFtp) {
        QStringList names;
        // The only existence check is a listing of the main list's file; the overwrite question is
        // asked only when that file is found.
        FtpListFiles(FtpLogin(), kFtpTimeout, names, ArchiveName + ListExtension(alMain), kArchiveFolder);
        if (!names.isEmpty() && !AnsweredYes(kOverwriteQuestion))
            return;
        StoreRemote();
        return;
    }
    // The local store keeps a backup; StoreAs does not, because its save dialog has already dealt
    // with the name.
    if (QFileInfo::exists(ArchiveName + ListExtension(alMain)) && !AnsweredYes(u"Файл существует. Переписать?"_qs))
        return;
    StoreLocalAs(ArchiveName, true);
}

void TAgendaProgram::StoreAs()
{
    if (UseFtp) {
        QStringList names;
        FtpListFiles(FtpLogin(), kFtpTimeout, names, kAgendaMask, kArchiveFolder);
        const auto choice = ChooseRemoteName ? ChooseRemoteName(names, true) : std::nullopt;
        if (!choice)
            return;
        ArchiveName = choice->name;
        // A name the dialog marked as new is stored without a question.
        if (!choice->newValue && !AnsweredYes(kOverwriteQuestion))
            return;
        StoreRemote();
        return;
    }
    const QString file = Questions().ChooseFile(
        {TFileQuestion::TMode::Save, QString(), OpenFolder, QString(), u"Повестка дня (*.agdm)"_qs});
    if (file.isEmpty())
        return;
    ArchiveName = WithoutExtension(file);
    Caption = QString::fromUtf8(kCaption) + u" - "_qs + ArchiveName;
    StoreLocalAs(ArchiveName, false);
}

void TAgendaProgram::SwitchLocal(const QDate&)
{
    if (!AnsweredYes(u"Переключить источник?"_qs))
        return;
    // The local archive is always the default path, and SetupArchive resolves it against the
    // program folder.
    DataPath = QString::fromLatin1(kDefaultDataPath);
    // The file name is kept so the agenda can be stored locally under the same name after the
    // source changes.
    const QString base = QFileInfo(ArchiveName).fileName();
    UseFtp = false;
    SetupArchive();
    ArchiveName = LocalArchiveName(base);
    // After a switch the button is disabled, since the source is already local.
    LocalEnabled = false;
}

void TAgendaProgram::Send()
{
    // An empty main list means nothing is sent and nothing is asked.
    if (Model.Lists[alMain].isEmpty())
        return;
    if (AnsweredNo(u"Повестка и список на сервере будут переписаны. Продолжить?"_qs))
        return;
    WriteLog(u"Посылка повестки дня"_qs);
    // Each result is logged and shown, and only success clears the edited state.
    switch (SendAgenda(Server, Model.Lists)) {
    case TExchangeResult::Ok:
        Model.AgendaEdited = false;
        Status2.clear();
        Succeed(kDone);
        break;
    case TExchangeResult::Refused: Fail(u"Повестка дня не отправлена"_qs); break;
    case TExchangeResult::NoConnection: Fail(kNoServer); break;
    }
}

void TAgendaProgram::SendAux()
{
    if (Model.Lists[alAux].isEmpty())
        return;
    if (AnsweredNo(u"Дополнительные вопросы на сервере будут переписаны. Продолжить?"_qs))
        return;
    WriteLog(u"Посылка доп. вопросов"_qs);
    // Only the additional list is sent, so the edited flag is left as it is.
    switch (SendAgendaAux(Server, Model.Lists[alAux])) {
    case TExchangeResult::Ok: Succeed(kDone); break;
    case TExchangeResult::Refused: Fail(u"Дополнительные вопросы не отправлены"_qs); break;
    case TExchangeResult::NoConnection: Fail(kNoServer); break;
    }
}

void TAgendaProgram::Fetch()
{
    if (Model.AgendaEdited && !ConfirmLoss())
        return;
    WriteLog(u"Загрузка повестки дня"_qs);
    QStringList names;
    // The names follow the list order, and the fetched texts are indexed in that same order below.
    for (int i = 0; i < kListCount; ++i)
        names << StoreName(i);
    const auto texts = LoadTexts(Server, names);
    // Without a connection the failure is only logged and the model is left untouched.
    if (!texts) {
        WriteLog(kNoServer);
        return;
    }
    for (int i = 0; i < kListCount; ++i)
        Model.Lists[static_cast<std::size_t>(i)] = StoredItems(names[i], (*texts)[i]);
    Model.Selected.fill(-1);
    Model.AgendaEdited = false;
    Status2.clear();
    WriteLog(kDone);
    ShowRefusals();
}

void TAgendaProgram::FetchTemplates()
{
    WriteLog(u"Загрузка шаблонов"_qs);
    const auto texts =
        LoadTexts(Server, {QString::fromLatin1(kPatternFile), QString::fromLatin1(kSpeechFile)});
    if (!texts) {
        WriteLog(kNoServer);
        return;
    }
    // The texts come back in request order: index 0 holds the patterns and index 1 the speakers.
    const QStringList patterns = StoredItems(QString::fromLatin1(kPatternFile), (*texts)[0]);
    QStringList speakers = StoredItems(QString::fromLatin1(kSpeechFile), (*texts)[1]);
    SortNames(speakers);
    Model.Patterns = TemplatesWithPlaceholder(patterns);
    Model.SpeakerTemplates = speakers;
    // In local mode the fetched templates are written back to the data folder; an empty list is
    // not written, so the existing file is kept.
    if (!UseFtp) {
        if (!patterns.isEmpty())
            WriteLocalTemplate(QString::fromLatin1(kPatternFile), patterns);
        if (!speakers.isEmpty())
            WriteLocalTemplate(QString::fromLatin1(kSpeechFile), speakers);
    }
    Model.TemplatesEdited = false;
    WriteLog(kDone);
    ShowRefusals();
}

void TAgendaProgram::SendTemplates()
{
    if (AnsweredNo(u"Шаблоны на сервере будут переписаны. Продолжить?"_qs))
        return;
    WriteLog(u"Посылка шаблонов"_qs);
    const QStringList patterns = StoredTemplates(Model.Patterns);
    const TExchangeResult result =
        SaveTexts(Server, {{QString::fromLatin1(kPatternFile), ListText(patterns)},
                           {QString::fromLatin1(kSpeechFile), ListText(Model.SpeakerTemplates)}});
    switch (result) {
    case TExchangeResult::Ok:
        Model.TemplatesEdited = false;
        // The message gives both counts, e.g. "Выполнено 12+30" for 12 patterns and 30 speaker
        // templates.
        Succeed(kDone + u' ' + QString::number(patterns.size()) + u'+' +
                QString::number(Model.SpeakerTemplates.size()));
        break;
    case TExchangeResult::Refused: Fail(u"Шаблоны не отправлены"_qs); break;
    case TExchangeResult::NoConnection: Fail(kNoServer); break;
    }
}

void TAgendaProgram::SaveTitle(const QString& russianBox, const QString& velmorBox)
{
    const QString missing = u"Заполните данные на обоих языках"_qs;
    TLangString title;
    SetRussian(title, russianBox);
    SetVelmor(title, velmorBox);
    // Both languages are required; a missing one stops the command before the name is asked.
    if (title.sRussian.isEmpty() || title.sVelmor.isEmpty())
        return ShowMessage(missing, TMsgKind::Warning);
    const auto name = Questions().Input(
        {u"Сохранить в DBFS"_qs, u"Названия заседания (anthem.txt для гимна)"_qs, QString::fromLatin1(kMeetingFile)});
    // Cancelling the name input shows the same warning about filling in both languages.
    if (!name)
        return ShowMessage(missing, TMsgKind::Warning);
    WriteLog(u"Посылка файла "_qs + *name);
    switch (SaveTexts(Server, {{*name, LangStringToLine(title)}})) {
    case TExchangeResult::Ok: Succeed(kDone); break;
    case TExchangeResult::Refused: Fail(u"Файл не отправлен"_qs); break;
    case TExchangeResult::NoConnection: Fail(kNoServer); break;
    }
}

bool TAgendaProgram::Done(const QString& russianBox, const QString& velmorBox, const QStringList& speakers)
{
    const auto line = BuildItem(russianBox, velmorBox, speakers);
    if (!line)
        return false;
    bool addedTemplate = false;
    // In local mode, when the item added a new speaker template, the whole speaker template file
    // is rewritten.
    Model.StoreItem(*line, &addedTemplate);
    if (addedTemplate && !UseFtp)
        WriteLocalTemplate(QString::fromLatin1(kSpeechFile), Model.SpeakerTemplates);
    MarkEdited();
    return true;
}

bool TAgendaProgram::CanClose()
{
    // Each edited flag gets its own Yes/Cancel question, and Cancel on either one keeps the
    // program open.
    auto confirmed = [](const QString& text) {
        return MessageDlg(text, TMsgKind::Warning, {TMsgButton::Yes, TMsgButton::Cancel}) == TMsgButton::Yes;
    };
    if (Model.AgendaEdited && !confirmed(u"Данные будут потеряны. Выйти из программы?"_qs))
        return false;
    if (Model.TemplatesEdited && !confirmed(u"Шаблоны не сохранены. Выйти из программы?"_qs))
        return false;
    return true;
}

std::unique_ptr<TAgendaProgram> StartAgenda(const QString& programDir, const QString& dataPath, const QDate& today,
                                            TAgendaStartOptions options)
{
    // Missing discovery and log functions fall back to the defaults and to the run log.
    if (!options.findServer)
        options.findServer = controls::DefaultFindServer();
    if (!options.log)
        options.log = [](const QString& text) { WriteLog(text); };
    auto program = std::make_unique<TAgendaProgram>(programDir, dataPath, today);
    // The archive is set up before the Server search, so the archive's status is already in place
    // when the window first reads it.
    program->SetupArchive();
    program->Server.address = controls::FindServerLogged(options.findServer, options.log);
    // Only a time source named in the settings is asked.
    if (!options.ntpServer.isEmpty())
        controls::SyncTimeLogged(program->TimeRequest, options.ntpServer, options.ntp, options.log);
    return program;
}

} // namespace rudivi::agenda
