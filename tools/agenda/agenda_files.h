// The agenda's files: the four lists of bilingual items with their file
// extensions and file-store names, list texts as they travel to the Server,
// archive files (UTF-16LE with its signature, CR LF after every line), the
// local archive folder with its backups, and the two template lists.
#pragma once

#include "runtime/agenda_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace rudivi::agenda {

enum TAgendaList { alMain = 0, alAux = 1, alInit = 2, alSpeech = 3 };
inline constexpr int kListCount = 4;

using TAgendaLists = std::array<QStringList, kListCount>;

// ".agdm", ".agda", ".agdi", ".spch".
QString ListExtension(int list);
// "agenda.agdm" and so on: the list's name in the Server's file store.
QString StoreName(int list);

inline constexpr char kPatternFile[] = "pattern.txt";
inline constexpr char kSpeechFile[] = "speech.txt";
inline constexpr char kMeetingFile[] = "meeting.txt";
// The time format of the template placeholder.
inline constexpr char kPlaceholderFormat[] = "hh:nn:ss dd.mm.yyyy";
inline constexpr char kLocalPlaceholder[] = "%";

// A list as one text: every item followed by CR LF; an empty list is "".
QString ListText(const QStringList& items);

// An archive file's bytes: FF FE, then each item in UTF-16LE with CR LF.
QByteArray ArchiveBytes(const QStringList& items);
// The items of an archive file's bytes (the shared agenda reader; nothing of
// a file it refuses).
QStringList ArchiveItems(QByteArrayView bytes);

// The items a reader gave: its notes and its refusal are logged, and the
// refusal is added to `refusals` for the command to show.
QStringList TakeItems(const TAgendaText& read, QStringList& refusals);

// The base name of the agenda of a day: "yyyy-mm-dd".
QString DayBaseName(const QDate& date);
// dataPath (with its trailing slash) + "Archive/" + year + "/".
QString LocalArchiveFolder(const QString& dataPath, int year);

// Files beyond this size are not read (a file is refused, not truncated).
inline constexpr qsizetype kMaxFileSize = 16 * 1024 * 1024;

// Reads a whole file of at most kMaxFileSize bytes; nothing when it is
// missing, unreadable or larger.
std::optional<QByteArray> ReadFileBytes(const QString& fileName);
// An archive or template file read by the agenda reader; nothing when there
// is no such file. One that cannot be read or passes kMaxFileSize is refused.
std::optional<TAgendaText> ReadListFile(const QString& fileName);
// Writes through a temporary file beside the target and a rename; the
// reason when it could not (the target then keeps its old content).
std::optional<QString> WriteFileAtomically(const QString& fileName, const QByteArray& bytes);

// The local store: for each list with items, an existing file is first moved
// to the ".bak" name unless a backup is already there (withBackup), then the
// list is written; a list without items leaves its file alone. The reason of
// the first failure, after which no later list is written.
std::optional<QString> StoreLocalAgenda(const QString& baseName, const TAgendaLists& lists, bool withBackup);
// Loads the four files of the base name; a missing or refused file empties
// its list (the refusals are added to `refusals`).
void LoadLocalAgenda(const QString& baseName, TAgendaLists& lists, QStringList& refusals);

// The template list as shown: a placeholder item first, then the stored
// items. The placeholder is never stored: ItemsOfTemplates leaves it out.
QStringList TemplatesWithPlaceholder(const QStringList& stored);
QStringList StoredTemplates(const QStringList& shown);

// Sorted the way the speaker templates are kept (by the text, ignoring case).
void SortNames(QStringList& names);

} // namespace rudivi::agenda
