// Agenda's commands without its window: the archive source (a local folder
// tree or an FTP server) and its commands, the exchanges with the Server, the
// editor's "Готово" and the closing questions. Every question goes through
// the program's questions interface; the window only shows the state kept
// here (the lists, status panel 2, the caption, "Локально").
#pragma once

#include "controls/workstation_link.h"
#include "tools/agenda/agenda_exchange.h"
#include "tools/agenda/agenda_model.h"
#include "tools/agenda/ftpfunc.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace rudivi::agenda {

inline constexpr char kDefaultDataPath[] = "./Data/";
inline constexpr char kEditedText[] = "* изменено";
inline constexpr char kNoFtpText[] = "Нет связи с ftp-сервером";
inline constexpr char kCaption[] = "Подготовка повестки дня";
inline constexpr char kEmptyTemplatesText[] = "Список пустой. Считайте с сервера";

// The file-list dialog of the FTP archive: the confirmed name and whether it
// is not among the listed ones; nothing when cancelled.
struct TListChoice {
    QString name;
    bool newValue = false;
};
using TChooseRemoteName = std::function<std::optional<TListChoice>(const QStringList& names, bool writable)>;

// The dialog's rules: a name is taken when it is not empty and holds none of
// " / \ : * ? < > | + # % nor a control character.
bool ListNameAcceptable(const QString& name);
// The names of the list without their extension, as the dialog shows them.
QStringList ListCaptions(const QStringList& names);

// An FTP address as it may be shown: without its password.
QString AddressWithoutPassword(const QString& url);

class TAgendaProgram {
public:
    // programDir: the folder of the executable, against which a relative
    // DataPath is taken. today: the start date.
    TAgendaProgram(QString programDir, QString dataPath, QDate today);

    TAgendaModel Model;
    TServerAddress Server;
    TChooseRemoteName ChooseRemoteName;
    // The start's clock request, which the window never waits for.
    TTimeRequest TimeRequest;

    // The archive state.
    QString DataPath;
    bool UseFtp = false;
    QString FtpHost, FtpUser, FtpPassword;
    int ArchiveYear = 0;
    QString ArchiveName;
    QString OpenFolder; // the open dialog's initial folder

    // What the window shows.
    QString Status2;
    QString Caption;
    bool LocalEnabled = false;

    // Start step 4: the archive source with its folders and templates.
    void SetupArchive();

    // "Новая"; false when the user kept the agenda.
    bool New(const QDate& today);
    // "Из архива..."; true when an agenda was opened.
    bool OpenArchive();
    void Store();
    void StoreAs();
    void SwitchLocal(const QDate& today);

    void Send();
    void SendAux();
    void Fetch();
    void FetchTemplates();
    void SendTemplates();
    void SaveTitle(const QString& russianBox, const QString& velmorBox);

    // "Готово": false when the item is refused (the key is swallowed and the
    // editor stays as it is).
    bool Done(const QString& russianBox, const QString& velmorBox, const QStringList& speakers);
    // The closing questions; true when the program may end.
    bool CanClose();

    TFtpLogin FtpLogin() const;
    void MarkEdited();

private:
    void SetupFtpArchive();
    void SetupLocalArchive();
    void ShowRefusals();
    // The items of a text fetched from the Server's file store.
    QStringList StoredItems(const QString& name, const QString& text);
    bool ConfirmLoss();
    bool LoadRemoteList(const QString& name, QStringList& list);
    bool StoreRemote();
    void StoreLocalAs(const QString& baseName, bool withBackup);
    void LoadLocalTemplates();
    void WriteLocalTemplate(const QString& file, const QStringList& items);
    QString LocalArchiveName(const QString& base) const;

    QString FProgramDir;
    QStringList FRefusals; // what the readers refused during the command
};

// What the start takes besides the settings: [NTP] Server (empty: the clock
// is not asked), the clock and discovery functions (tests give their own),
// and where the start's lines go (by default the run log).
struct TAgendaStartOptions {
    QString ntpServer;
    TNtpOptions ntp;
    controls::TFindServer findServer;
    controls::TLogLine log;
};

// The start once the settings are read: the program for the start date with
// its archive source set up, the Server looked for (its address, empty when
// none answered, becomes Server.address) and the clock set from the named
// NTP server in the background (logged when its reply or time-out comes).
std::unique_ptr<TAgendaProgram> StartAgenda(const QString& programDir, const QString& dataPath, const QDate& today,
                                            TAgendaStartOptions options = {});

} // namespace rudivi::agenda
