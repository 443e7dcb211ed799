/*
 * Tests reading of the pass key file and the set-up program that creates it. Sample keys are
 * written as text by the test helpers and read back with ReadPassKeys. The tests expect a file
 * that group or others can read or write to be refused, and likewise a missing file or a folder.
 * Each value that is out of range or badly formed must be refused with an error that names its
 * field but never shows the value. The set-up program is run twice to check the file's mode, that
 * no value is printed, the value ranges, that the two key sets differ, and that an existing file
 * is left alone.
 */
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/pass_keys.h"
#include "registration/cipher/tests/key_file.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rudivi::registration {
namespace {

using testing::KeyText;
using testing::SampleKeys;
using testing::WriteKeyText;

TEST(PassKeys, ReadsAPrivateFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("passes.key");
    const TPassKeys written = SampleKeys("пароль");
    // The file starts with a comment line and has CR LF line ends, so the reader is expected to
    // accept both. A Cyrillic password checks that multi-byte text comes through intact.
    ASSERT_TRUE(WriteKeyText(file, "# the door's keys\r\n" + KeyText(written).replace("\n", "\r\n")));
    QString error;
    const std::optional<TPassKeys> keys = ReadPassKeys(file, error);
    // Streaming the error into the assertion shows why a read failed.
    ASSERT_TRUE(keys) << error.toStdString();
    EXPECT_EQ(keys->ByteBound, written.ByteBound);
    EXPECT_EQ(keys->MaskBound, written.MaskBound);
    EXPECT_EQ(keys->MaskStep, written.MaskStep);
    EXPECT_EQ(keys->MaskModulus, written.MaskModulus);
    EXPECT_EQ(keys->Password, written.Password);
    EXPECT_EQ(keys->AddKey, written.AddKey);
    EXPECT_EQ(keys->MultKey, written.MultKey);
}

TEST(PassKeys, RefusesFilesOthersCanReachAndMissingFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("passes.key");
    struct TCase {
        const char* what;
        QFile::Permissions mode;
        bool accepted;
    };
    // Only owner-only modes are accepted. Any group or other bit refuses the file, whether it is a
    // read or a write bit: 0602 adds only write-by-others and is still refused.
    const TCase cases[] = {
        {"0600", QFile::ReadOwner | QFile::WriteOwner, true},
        {"0400", QFile::ReadOwner, true},
        {"0644", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, false},
        {"0640", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, false},
        {"0602", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther, false},
    };
    for (const TCase& c : cases) {
        // The same path serves every case, with the mode taken from c.mode.
        ASSERT_TRUE(WriteKeyText(file, KeyText(SampleKeys()), c.mode)) << c.what;
        QString error;
        EXPECT_EQ(ReadPassKeys(file, error).has_value(), c.accepted) << c.what << ": " << error.toStdString();
        // The error text is empty exactly when the file is accepted.
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.what;
    }
    QString error;
    // A missing file has its own message prefix.
    EXPECT_FALSE(ReadPassKeys(dir.filePath("missing.key"), error));
    EXPECT_TRUE(error.startsWith("Нет файла ключей пропусков")) << error.toStdString();
    // A folder given as the key file is refused as well.
    EXPECT_FALSE(ReadPassKeys(dir.path(), error)) << "a folder";
}

TEST(PassKeys, RefusesEachBadValueWithoutShowingIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("passes.key");
    struct TCase {
        const char* name;
        QByteArray value;
    };
    // Zero, negative and too-large bounds are covered. 268435456 is 1 << 28 and 4294967296 is 1 <<
    // 32. Values that are not plain decimal are covered too: "12a", "0x10", "+5", "12 34" and an
    // empty value. The last two cases are passwords.
    const TCase cases[] = {
        {"ByteBound", "0"},           {"ByteBound", "257"},          {"ByteBound", "-256"},
        {"MaskBound", "0"},           {"MaskBound", "268435456"},    {"MaskBound", "-5"},
        {"MaskModulus", "0"},         {"MaskModulus", "-1"},         {"AddKey", "0"},
        {"AddKey", "-1"},             {"MultKey", "0"},              {"MultKey", "-1"},
        {"MultKey", "4294967296"},    {"MaskStep", "12a"},           {"AddKey", "12 34"},
        {"AddKey", ""},               {"MultKey", "+5"},             {"MaskStep", "0x10"},
        {"Password", "1234567890123456789012345"}, {"Password", "ключ€日本"},
    };
    for (const TCase& c : cases) {
        QByteArray text = KeyText(SampleKeys());
        // This finds the "name=" line in the sample text and swaps everything up to its LF for the
        // bad value. For example, "MultKey=16180" becomes "MultKey=0".
        const qsizetype at = text.indexOf(QByteArray(c.name) + "=");
        const qsizetype end = text.indexOf('\n', at);
        text.replace(at, end - at, QByteArray(c.name) + "=" + c.value);
        ASSERT_TRUE(WriteKeyText(file, text));
        QString error;
        EXPECT_FALSE(ReadPassKeys(file, error)) << c.name << "=" << c.value.toStdString();
        EXPECT_TRUE(error.contains(c.name)) << error.toStdString();
        // Values of one character or none ("0", "") are not looked for in the message, because
        // they could appear in it for other reasons.
        if (c.value.size() > 1) {
            EXPECT_FALSE(error.toUtf8().contains(c.value)) << "the value is never shown: " << error.toStdString();
        }
    }

    QByteArray text = KeyText(SampleKeys());
    // Removing the whole MultKey line must give the "no value" message. This relies on the
    // sample's MultKey being 16180.
    text.replace("MultKey=16180\n", "");
    ASSERT_TRUE(WriteKeyText(file, text));
    QString error;
    EXPECT_FALSE(ReadPassKeys(file, error));
    EXPECT_TRUE(error.contains("нет значения MultKey")) << error.toStdString();
    // An extra line without "=" is refused, and its contents must not be echoed.
    ASSERT_TRUE(WriteKeyText(file, KeyText(SampleKeys()) + "Secret 314159\n"));
    EXPECT_FALSE(ReadPassKeys(file, error));
    EXPECT_FALSE(error.contains("314159")) << error.toStdString();
    // A single 5000-byte comment line is refused for its length alone.
    ASSERT_TRUE(WriteKeyText(file, QByteArray(5000, '#')));
    EXPECT_FALSE(ReadPassKeys(file, error)) << "too long for a key file";
}

TEST(PassKeys, TheSetUpCommandMakesAPrivateFileWithRandomValuesInRange)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.key");
    const QString second = dir.filePath("second.key");
    // The set-up program runs once for each of two fresh paths. Its path comes from the
    // RUDIVI_PASSKEYS macro.
    for (const QString& file : {first, second}) {
        QProcess setUp;
        setUp.start(QStringLiteral(RUDIVI_PASSKEYS), {file});
        ASSERT_TRUE(setUp.waitForFinished(30000));
        EXPECT_EQ(setUp.exitCode(), 0) << setUp.readAllStandardError().toStdString();
        // Both output streams are gathered so that a value printed to either one is caught.
        const QByteArray said = setUp.readAllStandardOutput() + setUp.readAllStandardError();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Each value after "=" in the written file must be absent from everything the program
        // printed.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains('=')) {
                EXPECT_FALSE(said.contains(line.mid(line.indexOf('=') + 1))) << "a value was printed";
            }
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Only the permission bits are compared, and they must be exactly 0600.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    QString error;
    const std::optional<TPassKeys> a = ReadPassKeys(first, error);
    ASSERT_TRUE(a) << error.toStdString();
    const std::optional<TPassKeys> b = ReadPassKeys(second, error);
    ASSERT_TRUE(b) << error.toStdString();
    // Two runs must give different key text, which shows the values are not fixed.
    EXPECT_NE(KeyText(*a), KeyText(*b));
    // The generated values must lie in these ranges and must encrypt and decrypt Cyrillic text
    // back to itself.
    for (const TPassKeys& keys : {*a, *b}) {
        EXPECT_GE(keys.ByteBound, 200);
        EXPECT_GE(keys.MaskBound, 1 << 27);
        EXPECT_EQ(keys.Password.size(), 6);
        EXPECT_GE(keys.AddKey, 100000);
        EXPECT_LE(keys.AddKey, 999999);
        EXPECT_GE(keys.MultKey, 10000);
        EXPECT_LE(keys.MultKey, 99999);
        TCryptLib crypt(keys);
        EXPECT_EQ(crypt.DecryptStr(crypt.EncryptStr("проверка")), "проверка");
    }

    QProcess again;
    again.start(QStringLiteral(RUDIVI_PASSKEYS), {first});
    ASSERT_TRUE(again.waitForFinished(30000));
    // A second run on an existing file must fail and leave its keys as they were.
    EXPECT_NE(again.exitCode(), 0) << "an existing key file is never replaced";
    EXPECT_EQ(KeyText(*ReadPassKeys(first, error)), KeyText(*a));
}

} // namespace
} // namespace rudivi::registration
