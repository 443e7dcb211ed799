/*
 * Moves a file between disk and the file store in four commands: two carry its bytes as they are,
 * two carry text. Each command asks for a path through TQuestions and returns quietly when the
 * choice is empty. The store is keyed by the path's file name alone. Failures to read or write the
 * disk file are reported with the file system's error text. After a load, the command reports
 * done, or reports the file missing when the store gave back no bytes.
 */
#include "server/store/file_store_menu.h"

#include "runtime/myfuncs.h"
#include "runtime/platform_errors.h"
#include "runtime/questions.h"
#include "runtime/text_file.h"
#include "server/store/file_store.h"

#include <QFile>
#include <QFileInfo>

namespace rudivi::server {

namespace {
// Shown after every successful save to the store, by both the byte and the text command.
const QString kStored = QStringLiteral("Готово.\nСделайте копию БД на другие сервера");

void Tell(TQuestions& questions, TMsgKind kind, const QString& text)
{
    TMessageQuestion q;
    q.kind = kind;
    q.text = text;
    questions.Ask(q);
}

QString Choose(TQuestions& questions, TFileQuestion::TMode mode)
{
    TFileQuestion q;
    q.mode = mode;
    return questions.ChooseFile(q);
}

// The file's bytes; nothing (after the file system's message) when it cannot be read.
std::optional<QByteArray> ReadAllOrTell(TQuestions& questions, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Tell(questions, TMsgKind::Error, path + QStringLiteral(": ") + FileErrorText(f));
        return std::nullopt;
    }
    return f.readAll();
}

bool WriteAllOrTell(TQuestions& questions, const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure, just as a failed open does; Truncate drops any longer old
    // content, so no stale tail remains after the new bytes.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        Tell(questions, TMsgKind::Error, path + QStringLiteral(": ") + FileErrorText(f));
        return false;
    }
    return true;
}

QString StoreName(const QString& path)
{
    return QFileInfo(path).fileName();
}

void TellFound(TQuestions& questions, bool found, const QString& path)
{
    if (found)
        Tell(questions, TMsgKind::Information, QStringLiteral("Готово"));
    else
        Tell(questions, TMsgKind::Error, QStringLiteral("В базе данных нет файла ") + path);
}
} // namespace

void WriteFileToDB(TFileStore& store, TQuestions& questions)
{
    const QString path = Choose(questions, TFileQuestion::TMode::Open);
    if (path.isEmpty())
        return;
    const auto bytes = ReadAllOrTell(questions, path);
    if (!bytes)
        return;
    // Only the file name is kept, so /a/x.txt and /b/x.txt are both saved under x.txt.
    store.SaveToDB(StoreName(path), *bytes);
    Tell(questions, TMsgKind::Information, kStored);
}

void ReadFileFromDB(TFileStore& store, TQuestions& questions)
{
    const QString path = Choose(questions, TFileQuestion::TMode::Save);
    if (path.isEmpty())
        return;
    const QByteArray bytes = store.LoadFromDB(StoreName(path));
    // The disk file is written even when the store returned no bytes, leaving an empty file at the
    // chosen path; TellFound then reports the name as missing.
    if (WriteAllOrTell(questions, path, bytes))
        TellFound(questions, !bytes.isEmpty(), path);
}

void WriteTextToDB(TFileStore& store, TQuestions& questions)
{
    const QString path = Choose(questions, TFileQuestion::TMode::Open);
    if (path.isEmpty())
        return;
    const auto bytes = ReadAllOrTell(questions, path);
    if (!bytes)
        return;
    // A UTF-16 text; a file with another signature is read by it.
    const QString text = DetectSignature(*bytes).length > 0 ? DecodeText(*bytes) : BytesToWide(*bytes);
    store.SaveTextToDB(StoreName(path), JoinLinesCrLf(SplitLines(text)));
    Tell(questions, TMsgKind::Information, kStored);
}

void ReadTextFromDB(TFileStore& store, TQuestions& questions)
{
    const QString path = Choose(questions, TFileQuestion::TMode::Save);
    if (path.isEmpty())
        return;
    const QByteArray bytes = store.LoadFromDB(StoreName(path));
    const QString text = BytesToWide(bytes);
    // The text goes back to disk as UTF-16LE, while found is judged by the stored bytes, before
    // encoding.
    if (WriteAllOrTell(questions, path, EncodeText(text, TextEncoding::Utf16LE, true)))
        TellFound(questions, !bytes.isEmpty(), path);
}

} // namespace rudivi::server
