/*
 * Maps the four agenda lists onto file extensions and store names, and turns lists into CR LF text
 * and UTF-16LE archive bytes. Reading runs ReadListFile, then ReadFileBytes, then the shared
 * agenda reader, and TakeItems turns the result into items plus logged notes and refusals;
 * LoadLocalAgenda chains these for all four lists. Writing runs StoreLocalAgenda, then
 * ArchiveBytes, then WriteFileAtomically.
 */
#include "tools/agenda/agenda_files.h"

#include "runtime/platform_errors.h"
#include "runtime/runlog.h"
#include "runtime/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace rudivi::agenda {

namespace {
// Indexed by TAgendaList values. ListExtension does no range check, so list must lie in 0..3.
const char* const kExtensions[kListCount] = {".agdm", ".agda", ".agdi", ".spch"};
}

QString ListExtension(int list) { return QString::fromLatin1(kExtensions[list]); }

// StoreName(alSpeech) gives "agenda.spch".
QString StoreName(int list) { return u"agenda"_qs + ListExtension(list); }

QString ListText(const QStringList& items) { return JoinLinesCrLf(items); }

QByteArray ArchiveBytes(const QStringList& items)
{
    return EncodeText(JoinLinesCrLf(items), TextEncoding::Utf16LE, true);
}

// Only the items are kept; the reader's notes are dropped unlogged.
QStringList ArchiveItems(QByteArrayView bytes) { return ReadAgendaFile(QString(), bytes).items; }

QStringList TakeItems(const TAgendaText& read, QStringList& refusals)
{
    for (const QString& note : read.notes)
        WriteLog(note);
    // The items are returned even when the read was refused; ReadListFile's own refused result
    // carries none.
    if (read.Refused()) {
        WriteLog(read.refusal);
        refusals << read.refusal;
    }
    return read.items;
}

QString DayBaseName(const QDate& date) { return date.toString(u"yyyy-MM-dd"_qs); }

QString LocalArchiveFolder(const QString& dataPath, int year)
{
    // No separator is added after dataPath, so it must end with one.
    return dataPath + u"Archive/"_qs + QString::number(year) + u'/';
}

std::optional<QByteArray> ReadFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return std::nullopt;
    // Up to kMaxFileSize + 1 bytes are asked for, so a file that grew after the size check reads
    // as too large instead of being cut at the limit.
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<TAgendaText> ReadListFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return std::nullopt;
    if (const auto bytes = ReadFileBytes(fileName))
        return ReadAgendaFile(fileName, *bytes);
    // A missing file gives nothing, but one that exists and cannot be read gives a refusal. With
    // the 16 MiB limit, the reason reads "больше 16 МБ" when the file is larger; anything else
    // counts as no access.
    TAgendaText refused;
    refused.refusal = u"Файл \""_qs + fileName + u"\" не прочитан: "_qs +
                      (info.size() > kMaxFileSize ? u"больше %1 МБ"_qs.arg(kMaxFileSize / (1024 * 1024))
                                                  : u"нет доступа"_qs);
    return refused;
}

std::optional<QString> WriteFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // When open, write or commit fails, QSaveFile discards its temporary file. A returned value
    // means failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fileName + u": "_qs + FileErrorText(file);
    return std::nullopt;
}

std::optional<QString> StoreLocalAgenda(const QString& baseName, const TAgendaLists& lists, bool withBackup)
{
    // The result of mkpath is not checked; a failure shows up as the first write's error.
    QDir().mkpath(QFileInfo(baseName).absolutePath());
    for (int i = 0; i < kListCount; ++i) {
        if (lists[i].isEmpty())
            continue;
        const QString name = baseName + ListExtension(i);
        const QString backup = name + u".bak"_qs;
        // A backup is made only when none exists yet, so across repeated stores the .bak keeps the
        // oldest content, not the previous one. A failed rename is ignored.
        if (withBackup && QFileInfo::exists(name) && !QFileInfo::exists(backup))
            QFile::rename(name, backup);
        if (auto failure = WriteFileAtomically(name, ArchiveBytes(lists[i])))
            return failure;
    }
    return std::nullopt;
}

void LoadLocalAgenda(const QString& baseName, TAgendaLists& lists, QStringList& refusals)
{
    for (int i = 0; i < kListCount; ++i) {
        const auto read = ReadListFile(baseName + ListExtension(i));
        // Every list is overwritten: a missing file empties its list without adding a refusal.
        lists[i] = read ? TakeItems(*read, refusals) : QStringList();
    }
}

QStringList TemplatesWithPlaceholder(const QStringList& stored)
{
    return QStringList{QString::fromLatin1(kLocalPlaceholder)} + stored;
}

// Drops the first item whatever it is, so this must be given the list as shown.
QStringList StoredTemplates(const QStringList& shown) { return shown.mid(1); }

void SortNames(QStringList& names)
{
    // stable_sort keeps names that differ only in case in their previous order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

} // namespace rudivi::agenda
