#include "runtime/myinifiles.h"

#include "runtime/cp1251.h"
#include "runtime/datetime_format.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using rudivi::EConvertError;
using rudivi::EMyIniFile;
using rudivi::TMyIniFile;
using rudivi::TRect;

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString Golden(const char* name)
{
    return QStringLiteral(RUDIVI_SOURCE_DIR "/runtime/tests/data/settings/") + QString::fromLatin1(name);
}

// Parses lines through the strings source and returns what a flush writes.
QStringList Rewrite(QStringList lines)
{
    {
        TMyIniFile ini(&lines);
        ini.WriteString(u"x"_qs, u"x"_qs, u"x"_qs); // marks it edited
        ini.EraseSection(u"x"_qs);
    }
    return lines;
}

class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Loads a golden input, marks it edited without changing it, and returns the bytes written.
    QByteArray Resave(const char* golden)
    {
        const QString path = Path(u"copy.cfg"_qs);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(Golden(golden), path));
        {
            TMyIniFile ini(path);
            ini.DeleteKey(u"no such section"_qs, u"k"_qs);
            ini.WriteString(u"Дата"_qs, u"Name"_qs, ini.ReadString(u"Дата"_qs, u"Name"_qs, QString()));
            ini.FlushIni();
        }
        return ReadBytes(path);
    }
};

} // namespace

TEST_F(SettingsFile, GoldenReadAndRewriteAreByteExact)
{
    const QByteArray expected = ReadBytes(Golden("read.out.cfg"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Resave("read.in.cfg"), expected);
    EXPECT_EQ(Resave("read.utf16le.cfg"), expected); // UTF-16 in, Windows-1251 out
    EXPECT_EQ(Resave("read.out.cfg"), expected);     // the written form is stable

    TMyIniFile ini(Golden("read.in.cfg"));
    EXPECT_EQ(ini.ReadString(QString(), u"Key"_qs, QString()), u"value with blanks"_qs);
    EXPECT_EQ(ini.ReadString(u"Mai"_qs, u"Folder"_qs, QString()), u"C:\\data\\"_qs);
    // A line that holds the text of a section end line is dropped, value or not.
    EXPECT_FALSE(ini.KeyExists(u"Дата"_qs, u"Text"_qs));
    EXPECT_EQ(ini.ReadString(u"Дата"_qs, u"Multi"_qs, QString()), u"first\r\nsecond\r\nthird"_qs);
    EXPECT_EQ(ini.ReadString(u"Дата"_qs, u"Joined"_qs, QString()), u"abcd"_qs);
    // A value ending with one backslash takes a header line directly after it.
    EXPECT_EQ(ini.ReadString(u"Дата"_qs, u"Swallow"_qs, QString()), u"x[Next]"_qs);
    EXPECT_FALSE(ini.SectionExists(u"Next"_qs));
    EXPECT_EQ(ini.ReadString(u"Дата"_qs, u"Name"_qs, QString()), u"Зал"_qs);
    EXPECT_FALSE(ini.Edited());
}

TEST_F(SettingsFile, GoldenWrittenForms)
{
    const QString path = Path(u"w.cfg"_qs);
    QString long600;
    for (int i = 0; i < 600; ++i)
        long600 += QChar(u'a' + i % 26);
    {
        TMyIniFile ini(path);
        ini.SetEndOfSection(true);
        ini.WriteString(u"Main"_qs, u"S"_qs, u"Текст"_qs);
        ini.WriteInteger(u"Main"_qs, u"I"_qs, -42);
        ini.WriteHex(u"Main"_qs, u"H"_qs, -1);
        ini.WriteBool(u"Main"_qs, u"B"_qs, true);
        ini.WriteFloat(u"Main"_qs, u"F"_qs, 1.5);
        ini.WritePoint(u"Main"_qs, u"P"_qs, QPoint(3, -4));
        ini.WriteRect(u"Main"_qs, u"R"_qs, TRect{1, 2, 30, 40});
        ini.WriteChar(u"Main"_qs, u"C"_qs, u'Я');
        ini.WriteString(u"Main"_qs, u"Lines"_qs, u"one\ntwo"_qs);
        ini.WriteLongStr(u"Long"_qs, u"V"_qs, long600 + long600.left(300)); // four pieces first...
        ini.WriteLongStr(u"Long"_qs, u"V"_qs, long600);           // ...then three: &4 goes
        ini.WriteIntArray(u"Long"_qs, u"A"_qs, {1, 0, 3});
        ini.WriteStrArray(u"Long"_qs, u"A"_qs, {u"1"_qs, QString(), u"3"_qs});
        ini.FlushIni();
        EXPECT_FALSE(ini.Edited());
    }
    EXPECT_EQ(ReadBytes(path).toStdString(), ReadBytes(Golden("written.cfg")).toStdString());

    TMyIniFile ini(path);
    EXPECT_EQ(ini.ReadString(u"Main"_qs, u"S"_qs, QString()), u"Текст"_qs);
    EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"I"_qs, 0), -42);
    EXPECT_EQ(ini.ReadHex(u"Main"_qs, u"H"_qs, 0), -1);
    EXPECT_TRUE(ini.ReadBool(u"Main"_qs, u"B"_qs, false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"Main"_qs, u"F"_qs, 0), 1.5);
    EXPECT_EQ(ini.ReadPoint(u"Main"_qs, u"P"_qs, {}), QPoint(3, -4));
    EXPECT_EQ(ini.ReadRect(u"Main"_qs, u"R"_qs, {}), (TRect{1, 2, 30, 40}));
    EXPECT_EQ(ini.ReadChar(u"Main"_qs, u"C"_qs, u'x'), u'Я');
    EXPECT_EQ(ini.ReadString(u"Main"_qs, u"Lines"_qs, QString()), u"one\r\ntwo"_qs);
    EXPECT_EQ(ini.ReadLongStr(u"Long"_qs, u"V"_qs, QString()), long600);
    EXPECT_FALSE(ini.KeyExists(u"Long"_qs, u"V&4"_qs));
}

TEST(SettingsText, LinesAsTheWriterPutsThem)
{
    struct Case {
        const char* what;
        QStringList in;
        QStringList out;
    };
    const Case cases[] = {
        {"a header without its bracket loses its last character",
         {u"[Main"_qs, u"a=1"_qs},
         {u"[Mai]"_qs, u"a=1"_qs, u""_qs}},
        {"blanks around = and after the value go",
         {u"[M]"_qs, u"  key   =  v  "_qs},
         {u"[M]"_qs, u"key=v"_qs, u""_qs}},
        {"a line that is no key, header or comment becomes a comment",
         {u"[M]"_qs, u"just words"_qs},
         {u"[M]"_qs, u"; just words"_qs, u""_qs}},
        {"every line that holds the text of a section end line is dropped",
         {u"[M]"_qs, u"Text=see; end of list"_qs, u"; end of M"_qs, u";x; end of"_qs, u"a=1"_qs},
         {u"[M]"_qs, u"a=1"_qs, u""_qs}},
        {"a folder ending with a backslash before the empty line keeps it",
         {u"[M]"_qs, u"Dir=C:\\x\\"_qs, u""_qs, u"[N]"_qs, u"a=1"_qs},
         {u"[M]"_qs, u"Dir=C:\\x\\"_qs, u""_qs, u"[N]"_qs, u"a=1"_qs, u""_qs}},
        {"a section without lines is not written",
         {u"[Empty]"_qs, u"[M]"_qs, u"a=1"_qs},
         {u"[M]"_qs, u"a=1"_qs, u""_qs}},
        {"a lone bracket opens the section with the empty name",
         {u"["_qs, u"a=1"_qs},
         {u"[]"_qs, u"a=1"_qs, u""_qs}},
        {"a continuation stops at a key line of non-ASCII letters",
         {u"[M]"_qs, u"a=x\\"_qs, u"Трибуна=3"_qs},
         {u"[M]"_qs, u"a=x\\"_qs, u"Трибуна=3"_qs, u""_qs}},
        {"a continuation goes on over a line whose key has other characters",
         {u"[M]"_qs, u"a=x\\"_qs, u"b-1=3"_qs},
         {u"[M]"_qs, u"a=xb-1=3"_qs, u""_qs}},
        {"a continuation at the end of the text gets its backslash back",
         {u"[M]"_qs, u"a=x\\\\"_qs},
         {u"[M]"_qs, u"a=x\\\\"_qs, u"\\"_qs, u""_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rewrite(c.in), c.out) << c.what;
}

TEST(SettingsText, ValuesWithLineBreaks)
{
    QStringList lines;
    TMyIniFile ini(&lines);
    ini.WriteString(u"M"_qs, u"two"_qs, u"a\r\nb"_qs);
    ini.WriteString(u"M"_qs, u"trailing"_qs, u"a\n"_qs);
    ini.FlushIni();
    EXPECT_EQ(lines, (QStringList{u"[M]"_qs, u"two=a\\\\"_qs, u"b"_qs, u"trailing=a\\\\"_qs, u""_qs, u""_qs}));
    TMyIniFile back(&lines);
    EXPECT_EQ(back.ReadString(u"M"_qs, u"two"_qs, QString()), u"a\r\nb"_qs);
    // A value ending with a line break comes back with a backslash added.
    EXPECT_EQ(back.ReadString(u"M"_qs, u"trailing"_qs, QString()), u"a\r\n\\"_qs);
}

TEST(SettingsText, WritesFindTheirPlace)
{
    QStringList lines{u"; top"_qs, u"[A]"_qs, u"k=1"_qs, u"[B]"_qs, u"only=1"_qs, u"[C]"_qs, u"c=1"_qs};
    TMyIniFile ini(&lines);
    ini.WriteString(u"A"_qs, u"k"_qs, u"2"_qs);      // replaced in place
    ini.WriteString(u"A"_qs, u"new"_qs, u"3"_qs);    // after the section's last line
    ini.WriteString(u"Z"_qs, u"z"_qs, u"4"_qs);      // a new section at the end
    ini.DeleteKey(u"B"_qs, u"only"_qs);              // B has no lines left: not written
    ini.WriteString(u"C"_qs, u"c2"_qs, u"5"_qs);     // C's first line moved back by one
    ini.FlushIni();
    EXPECT_EQ(lines, (QStringList{u"; top"_qs, u""_qs, u"[A]"_qs, u"k=2"_qs, u"new=3"_qs, u""_qs, u"[C]"_qs,
                                  u"c=1"_qs, u"c2=5"_qs, u""_qs, u"[Z]"_qs, u"z=4"_qs, u""_qs}));
}

TEST(SettingsText, FastWriteAppendsWithoutLookingUp)
{
    QStringList lines{u"[A]"_qs, u"k=1"_qs};
    TMyIniFile ini(&lines);
    ini.SetFastWrite(true);
    ini.WriteString(u"A"_qs, u"k"_qs, u"2"_qs);
    ini.FlushIni();
    EXPECT_EQ(lines, (QStringList{u"[A]"_qs, u"k=1"_qs, u"k=2"_qs, u""_qs}));
}

TEST(SettingsText, EraseAllForgetsTheCachedSection)
{
    QStringList lines{u"[A]"_qs, u"a=1"_qs, u"[B]"_qs, u"b=1"_qs};
    TMyIniFile ini(&lines);
    EXPECT_EQ(ini.ReadString(u"B"_qs, u"b"_qs, QString()), u"1"_qs); // B is cached
    ini.EraseAll();
    EXPECT_FALSE(ini.Edited());
    EXPECT_FALSE(ini.SectionExists(u"B"_qs));
    ini.WriteString(u"N"_qs, u"n"_qs, u"1"_qs);
    ini.WriteString(u"B"_qs, u"b"_qs, u"2"_qs);
    ini.FlushIni();
    EXPECT_EQ(lines, (QStringList{u"[N]"_qs, u"n=1"_qs, u""_qs, u"[B]"_qs, u"b=2"_qs, u""_qs}));
}

TEST(SettingsText, DuplicateKeysFollowTheSearchHint)
{
    QStringList lines{u"[S]"_qs, u"K=first"_qs};
    for (int i = 0; i < 20; ++i)
        lines.append(u"f"_qs + QString::number(i) + u"=x"_qs);
    lines.append(u"K=second"_qs);
    {
        TMyIniFile ini(&lines);
        EXPECT_EQ(ini.ReadString(u"S"_qs, u"K"_qs, QString()), u"first"_qs);
    }
    TMyIniFile ini(&lines);
    ini.ReadString(u"S"_qs, u"f19"_qs, QString()); // hint at line 20: search starts at 10
    EXPECT_EQ(ini.ReadString(u"S"_qs, u"K"_qs, QString()), u"second"_qs);
}

TEST(SettingsText, TypedReads)
{
    QStringList lines{u"[T]"_qs,      u"b=true"_qs,  u"f1=1.5"_qs,    u"f2=1,5"_qs,  u"fx=abc"_qs,
                      u"list=1;;3"_qs, u"hex=0x1F"_qs, u"dollar=$1F"_qs, u"q=\"a;b\";c"_qs, u"e="_qs};
    TMyIniFile ini(&lines);
    EXPECT_FALSE(ini.ReadBool(u"T"_qs, u"b"_qs, true));
    EXPECT_TRUE(ini.ReadBool(u"T"_qs, u"missing"_qs, true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"T"_qs, u"f1"_qs, 9), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"T"_qs, u"f2"_qs, 9), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"T"_qs, u"fx"_qs, 9), 0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"T"_qs, u"missing"_qs, 2.25), 2.25);
    EXPECT_EQ(ini.ReadIntArray(u"T"_qs, u"list"_qs, 3, {}), (QList<int>{1, 0, 3}));
    EXPECT_EQ(ini.ReadList(u"T"_qs, u"list"_qs, {}), (QList<int>{1, 3}));
    EXPECT_EQ(ini.GetArrayLength(u"T"_qs, u"list"_qs), 2);
    EXPECT_EQ(ini.ReadStrArray(u"T"_qs, u"q"_qs, 3, {}), (QStringList{u"a;b"_qs, u"c"_qs, QString()}));
    EXPECT_EQ(ini.ReadIntArray(u"T"_qs, u"missing"_qs, 2, {}), (QList<int>{0, 0}));
    EXPECT_EQ(ini.ReadList(u"T"_qs, u"missing"_qs, {7, 8}), (QList<int>{7, 8}));
    EXPECT_EQ(ini.ReadHex(u"T"_qs, u"hex"_qs, 0), 31);
    EXPECT_EQ(ini.ReadInteger(u"T"_qs, u"dollar"_qs, 0), 31);
    EXPECT_EQ(ini.ReadInteger(u"T"_qs, u"missing"_qs, -5), -5);
    EXPECT_EQ(ini.ReadChar(u"T"_qs, u"e"_qs, u'z'), u'z');
    EXPECT_EQ(ini.ReadString(u"T"_qs, u"e"_qs, u"def"_qs), QString()); // present but empty: not the default
    EXPECT_EQ(ini.ReadLongStr(u"T"_qs, u"e"_qs, u"def"_qs), u"def"_qs);
}

TEST(SettingsText, MalformedTypedValuesNameFileSectionAndKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bad.cfg"_qs);
    WriteBytes(path, "[Main]\r\nPort=12a\r\nAt=1;x\r\n");
    TMyIniFile ini(path, rudivi::TIniMode::Data);
    for (const char* key : {"Port", "At"}) {
        try {
            if (QByteArrayView(key) == "Port")
                ini.ReadInteger(u"Main"_qs, QString::fromLatin1(key), 0);
            else
                ini.ReadPoint(u"Main"_qs, QString::fromLatin1(key), {});
            ADD_FAILURE() << key << " converted";
        } catch (const EConvertError& e) {
            const QString m = QString::fromStdString(e.what());
            EXPECT_TRUE(m.contains(path)) << m.toStdString();
            EXPECT_TRUE(m.contains(u"[Main]"_qs)) << m.toStdString();
            EXPECT_TRUE(m.contains(QString::fromLatin1(key))) << m.toStdString();
            EXPECT_TRUE(m.contains(u"is not a valid integer value"_qs)) << m.toStdString();
        }
    }
}

TEST(SettingsText, SectionListings)
{
    QStringList lines{u"top=1"_qs, u"[A]"_qs, u"; note"_qs, u"k=1"_qs, u"empty="_qs, u"v=2"_qs,
                      u"[B]"_qs,   u"k=3"_qs,  u"[C]"_qs};
    TMyIniFile ini(&lines);
    EXPECT_EQ(ini.ReadSection(u"A"_qs), (QStringList{u"k"_qs, u"v"_qs}));
    EXPECT_EQ(ini.ReadSectionValues(u"A"_qs), (QStringList{u"k=1"_qs, u"v=2"_qs}));
    EXPECT_EQ(ini.ReadSectionOnlyValues(u"A"_qs), (QStringList{u"1"_qs, u"2"_qs}));
    EXPECT_TRUE(ini.ReadSection(u"missing"_qs).isEmpty());
    EXPECT_EQ(ini.ReadSections(), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
    EXPECT_EQ(ini.ReadSections(u"k"_qs), (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(ini.ReadSections(u"top"_qs), (QStringList{QString()}));
    ini.WriteSectionOnlyValues(u"A"_qs, {u"x"_qs, u"y"_qs});
    EXPECT_EQ(ini.ReadSection(u"A"_qs), (QStringList{u"0"_qs, u"1"_qs}));
}

TEST(SettingsText, ManySectionsAreAllKept)
{
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << u"[S"_qs + QString::number(i) + u"]"_qs << u"k=1"_qs;
    TMyIniFile ini(&lines);
    ini.WriteInteger(u"S1199"_qs, u"k"_qs, 2);
    EXPECT_EQ(ini.ReadSections().size(), 1200);
    EXPECT_EQ(ini.ReadInteger(u"S1199"_qs, u"k"_qs, 0), 2);
}

TEST_F(SettingsFile, MissingFileFreedWithoutWritesCreatesNothing)
{
    const QString path = Path(u"none.cfg"_qs);
    {
        TMyIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"x"_qs, 7), 7);
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        TMyIniFile ini(path);
        ini.WriteString(u"Main"_qs, u"x"_qs, u"1"_qs);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("[Main]\r\nx=1\r\n\r\n"));
}

TEST_F(SettingsFile, AFailedSaveIsReportedAndLeavesTheOldTextAndTheEditedFlag)
{
    // The target is a folder: the temporary file is written, the rename fails.
    const QString path = Path(u"target.cfg"_qs);
    TMyIniFile ini(path);
    ini.WriteString(u"Main"_qs, u"x"_qs, u"1"_qs);
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_THROW(ini.FlushIni(), EMyIniFile);
    EXPECT_TRUE(ini.Edited());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()); // no temporary file left

    // A folder that does not exist: reported, nothing created.
    TMyIniFile lost(Path(u"no/such/folder.cfg"_qs));
    lost.WriteString(u"Main"_qs, u"x"_qs, u"1"_qs);
    EXPECT_THROW(lost.FlushIni(), EMyIniFile);
    EXPECT_TRUE(lost.Edited());
}

TEST_F(SettingsFile, SaveReplacesTheFileAndKeepsItsMode)
{
    const QString path = Path(u"m.cfg"_qs);
    WriteBytes(path, "[Main]\r\nx=1\r\n\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        TMyIniFile ini(path);
        ini.WriteString(u"Main"_qs, u"x"_qs, u"2"_qs);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("[Main]\r\nx=2\r\n\r\n"));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOwner;
    EXPECT_FALSE(QFile::permissions(path) & others);
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::WriteOwner);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"m.cfg"_qs});
}

TEST(SettingsStream, RewoundAndTruncatedBeforeWriting)
{
    QByteArray data("[Main]\r\nlong=a value longer than what follows\r\n\r\n");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    buffer.seek(5);
    {
        TMyIniFile ini(&buffer);
        EXPECT_EQ(ini.ReadString(u"Main"_qs, u"long"_qs, QString()), u"a value longer than what follows"_qs);
        ini.EraseSection(u"Main"_qs);
        ini.WriteString(u"Зал"_qs, u"a"_qs, u"1"_qs);
        ini.FlushIni();
    }
    EXPECT_EQ(data, QByteArray("[\xC7\xE0\xEB]\r\na=1\r\n\r\n"));
}

TEST_F(SettingsFile, VelmorTextIsWrittenAsUtf8WithItsSignature)
{
    const QString path = Path(u"v.cfg"_qs);
    ASSERT_TRUE(QFile::copy(Golden("velmor.in.cfg"), path));
    {
        TMyIniFile ini(path);
        EXPECT_EQ(ini.ReadString(u"Main"_qs, u"Name"_qs, QString()), u"Ŋ"_qs);
        ini.WriteInteger(u"Main"_qs, u"Added"_qs, 1);
    }
    EXPECT_EQ(ReadBytes(path), ReadBytes(Golden("velmor.out.cfg")));
    // Once the letter is gone, the file is Windows-1251 again.
    {
        TMyIniFile ini(path);
        ini.WriteString(u"Main"_qs, u"Name"_qs, u"Я"_qs);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("[Main]\r\nName=\xDF\r\nAdded=1\r\n\r\n"));
}

TEST(SettingsText, DatesAndTimesInTheProgramsFormats)
{
    QStringList lines{u"[D]"_qs, u"bad=32.13.2020"_qs};
    TMyIniFile ini(&lines);
    const QDate day(2026, 3, 8);
    const QTime time(9, 5, 7);
    ini.WriteDate(u"D"_qs, u"d"_qs, day);
    ini.WriteTime(u"D"_qs, u"t"_qs, time);
    ini.WriteDateTime(u"D"_qs, u"dt"_qs, QDateTime(day, time));
    EXPECT_EQ(ini.ReadString(u"D"_qs, u"d"_qs, QString()), rudivi::DateToStr(day));
    EXPECT_EQ(ini.ReadDate(u"D"_qs, u"d"_qs, {}), day);
    EXPECT_EQ(ini.ReadTime(u"D"_qs, u"t"_qs, {}), time);
    EXPECT_EQ(ini.ReadDateTime(u"D"_qs, u"dt"_qs, {}), QDateTime(day, time));
    EXPECT_EQ(ini.ReadDate(u"D"_qs, u"missing"_qs, day), day);
    try {
        ini.ReadDate(u"D"_qs, u"bad"_qs, day);
        ADD_FAILURE() << "a bad date converted";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(u"section [D], key bad"_qs)) << e.what();
    }
}

namespace {

// Collects what settings files report while it lives.
class TReports {
public:
    TReports()
    {
        rudivi::SetSettingsReport([this](const QString& text) { lines << text; });
    }
    ~TReports() { rudivi::SetSettingsReport({}); }
    QStringList lines;
};

} // namespace

TEST_F(SettingsFile, ANumberThatDoesNotConvertGivesItsDefaultAndIsReported)
{
    const char* const bad[] = {"", "abc", "12a", "1.5", "1,5", "99999999999", "-2147483649", "0x", "$", "- 3",
                               "1e3", "\xd9\xa1\xd9\xa2", "15 15"};
    for (const char* text : bad) {
        const QString path = Path(u"bad.cfg"_qs);
        WriteBytes(path, QByteArray("[Main]\r\nLong=") + text + "\r\nShort=7\r\n");
        TReports reports;
        TMyIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"Long"_qs, 15), 15) << text;
        EXPECT_EQ(ini.ReadHex(u"Main"_qs, u"Long"_qs, 16), 16) << text;
        EXPECT_EQ(ini.ReadPoint(u"Main"_qs, u"Long"_qs, QPoint(1, 2)), QPoint(1, 2)) << text;
        EXPECT_EQ(ini.ReadRect(u"Main"_qs, u"Long"_qs, TRect{1, 2, 3, 4}), (TRect{1, 2, 3, 4})) << text;
        EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"Short"_qs, 5), 7) << text;
        ASSERT_EQ(reports.lines.size(), 4) << text;
        // The file has no signature: its bytes are Windows-1251.
        const QString line = u"[Main] Long="_qs + rudivi::FromCp1251(QByteArray(text)) + u':';
        for (const QString& r : reports.lines) {
            EXPECT_TRUE(r.contains(line)) << r.toStdString();
            EXPECT_TRUE(r.contains(path)) << r.toStdString();
        }
    }
    // Floats: letters give the default in a settings file, 0 in a data text.
    const QString path = Path(u"float.cfg"_qs);
    WriteBytes(path, "[Clock]\r\nSize=big\r\nGood=1,5\r\nDay=32.13.2020\r\n");
    TReports reports;
    TMyIniFile ini(path);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"Clock"_qs, u"Size"_qs, 2.5), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"Clock"_qs, u"Good"_qs, 2.5), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"Clock"_qs, u"Missing"_qs, 2.5), 2.5);
    EXPECT_EQ(ini.ReadDate(u"Clock"_qs, u"Day"_qs, QDate(2026, 1, 2)), QDate(2026, 1, 2));
    EXPECT_EQ(reports.lines.size(), 2);
    TMyIniFile data(path, rudivi::TIniMode::Data);
    EXPECT_DOUBLE_EQ(data.ReadFloat(u"Clock"_qs, u"Size"_qs, 2.5), 0);
    EXPECT_THROW(data.ReadInteger(u"Clock"_qs, u"Size"_qs, 0), EConvertError);
}

TEST_F(SettingsFile, ALineThatCannotBeReadGivesTheReadErrorWithItsNumberAndText)
{
    const QString path = Path(u"long.cfg"_qs);
    const QByteArray huge = "Big=" + QByteArray(rudivi::kMaxIniLineChars, 'x');
    const QByteArray text = "[Main]\r\nA=1\r\n" + huge + "\r\nB=2\r\n";
    WriteBytes(path, text);
    try {
        TMyIniFile data(path, rudivi::TIniMode::Data);
        ADD_FAILURE() << "the long line was read";
    } catch (const EMyIniFile& e) {
        EXPECT_TRUE(e.Message().startsWith(u"Read error MyINI in line 2:Big=xxx"_qs)) << e.what();
        EXPECT_LT(e.Message().size(), 300);
    }
    {
        TReports reports;
        TMyIniFile ini(path);
        EXPECT_EQ(ini.ReadString(u"Main"_qs, u"Big"_qs, u"def"_qs), u"def"_qs);
        EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"A"_qs, 0), 1);
        EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"B"_qs, 0), 2);
        ASSERT_EQ(reports.lines.size(), 1);
        EXPECT_TRUE(reports.lines[0].contains(u"Read error MyINI in line 2:Big=xxx"_qs)) << reports.lines[0].toStdString();
        EXPECT_LT(reports.lines[0].size(), 500);
        // Written back, the line stays as it stood.
        ini.WriteInteger(u"Main"_qs, u"A"_qs, 3);
        ini.FlushIni();
    }
    EXPECT_EQ(ReadBytes(path), "[Main]\r\nA=3\r\n" + huge + "\r\nB=2\r\n\r\n");

    // A value continued over lines past the bound is the line's error too.
    QByteArray continued = "[Main]\r\nV=a\\\r\n";
    for (int i = 0; i < 70; ++i)
        continued += QByteArray(1000, 'y') + "\\\r\n";
    continued += "end\r\nW=1\r\n";
    WriteBytes(path, continued);
    EXPECT_THROW(TMyIniFile(path, rudivi::TIniMode::Data), EMyIniFile);
    TReports reports;
    TMyIniFile ini(path);
    EXPECT_FALSE(ini.KeyExists(u"Main"_qs, u"V"_qs));
    EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"W"_qs, 0), 1);
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].contains(u"Read error MyINI in line "_qs)) << reports.lines[0].toStdString();
}

TEST_F(SettingsFile, AFilePastItsBoundIsNeitherReadNorWrittenOver)
{
    const QString path = Path(u"huge.cfg"_qs);
    QByteArray text = "[Main]\r\nLong=3\r\n";
    while (text.size() <= rudivi::kMaxIniFileBytes)
        text += "; " + QByteArray(1000, 'z') + "\r\n";
    WriteBytes(path, text);
    EXPECT_THROW(TMyIniFile(path, rudivi::TIniMode::Data), EMyIniFile);
    TReports reports;
    {
        TMyIniFile ini(path);
        EXPECT_TRUE(ini.Refused());
        EXPECT_EQ(ini.ReadInteger(u"Main"_qs, u"Long"_qs, 15), 15);
        ini.WriteInteger(u"Main"_qs, u"Long"_qs, 20);
        ini.FlushIni();
    }
    EXPECT_EQ(ReadBytes(path), text);
    ASSERT_EQ(reports.lines.size(), 2);
    EXPECT_TRUE(reports.lines[0].contains(path)) << reports.lines[0].toStdString();
    EXPECT_TRUE(reports.lines[1].contains(u"не перезаписан"_qs)) << reports.lines[1].toStdString();
}
