// The four menu items that move files between disk and the store, answered
// by a script.
#include "meeting_db_fixture.h"

#include "server/store/file_store.h"
#include "server/store/file_store_menu.h"
#include "runtime/questions.h"
#include "runtime/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace rudivi::server;
using rudivi::server::testing::MeetingDb;

namespace {
// When the file cannot be opened, a fixed "<unreadable>" text comes back, so a missing file never
// compares equal to an empty one.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE is allowed here because the helper returns void; a failed open ends the helper
    // without writing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class FileStoreMenuTest : public MeetingDb {
protected:
    // Each menu run records two questions, the file choice and then the closing message, so the
    // first run's message sits at index 1 and the second run's at index 3.
    QString Told(qsizetype i) const { return questions.Asked().at(i).message.text; }

    QTemporaryDir dir;
    rudivi::TScriptedQuestions questions;
    TFileStore store{db};
};

TEST_F(FileStoreMenuTest, FileToTheStoreAndBack)
{
    const QString source = dir.filePath("schema1.set");
    Write(source, QByteArray("\x00\x01\xff", 3));
    questions.AnswerFile(source);
    WriteFileToDB(store, questions);
    EXPECT_EQ(store.LoadFromDB("schema1.set"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(Told(1), "Готово.\nСделайте копию БД на другие сервера");

    QDir(dir.path()).mkdir("copy");
    const QString target = dir.filePath("copy/schema1.set");
    questions.AnswerFile(target);
    ReadFileFromDB(store, questions);
    EXPECT_EQ(Read(target), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(Told(3), "Готово");
}

TEST_F(FileStoreMenuTest, MissingNameWritesAnEmptyFileAndSaysSo)
{
    const QString target = dir.filePath("nothing.lst");
    questions.AnswerFile(target);
    ReadFileFromDB(store, questions);
    EXPECT_EQ(Read(target), QByteArray());
    // A name absent from the store still creates an empty file at the target, and the error
    // message includes the full target path.
    EXPECT_EQ(Told(1), "В базе данных нет файла " + target);
    EXPECT_EQ(questions.Asked().at(1).message.kind, rudivi::TMsgKind::Error);
}

TEST_F(FileStoreMenuTest, TextToTheStoreAndBackAsUtf16WithSignature)
{
    const QString source = dir.filePath("agenda.agdi");
    Write(source, rudivi::EncodeText("Пункт 1\r\nПункт 2 😀", rudivi::TextEncoding::Utf16LE, true));
    questions.AnswerFile(source);
    WriteTextToDB(store, questions);
    // The UTF-16LE file with its signature is stored as text; reading it back adds a CRLF after
    // the last line.
    EXPECT_EQ(store.LoadTextFromDB("agenda.agdi"), "Пункт 1\r\nПункт 2 😀\r\n");

    const QString target = dir.filePath("agenda.agdi");
    questions.AnswerFile(target);
    ReadTextFromDB(store, questions);
    // Reading back writes UTF-16LE with a signature again, including the added CRLF.
    EXPECT_EQ(Read(target), rudivi::EncodeText("Пункт 1\r\nПункт 2 😀\r\n", rudivi::TextEncoding::Utf16LE, true));
}

TEST_F(FileStoreMenuTest, CancelledOrUnreadableFileStoresNothing)
{
    // An empty answer stands for a cancelled dialog, and a path to a file that does not exist
    // cannot be read; neither adds a row, and the last message shown is an error.
    questions.AnswerFile(QString());
    WriteFileToDB(store, questions);
    questions.AnswerFile(dir.filePath("missing.bin"));
    WriteFileToDB(store, questions);
    EXPECT_EQ(Query1("select count(*) from files.dbfs"), "0");
    EXPECT_EQ(questions.Asked().back().message.kind, rudivi::TMsgKind::Error);
}
