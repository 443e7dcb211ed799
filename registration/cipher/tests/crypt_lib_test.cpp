/*
 * Tests TCryptLib against an independent model run with python3, and checks its limits and
 * messages. Each key case is written as a key file, read back through ReadPassKeys and used both
 * by a TCryptLib and by the model on the same texts. The digits must equal the model's, decrypt
 * back to the text and repeat on a second encryption. Other tests cover objects that must not
 * disturb each other's draws, refused hex input, length limits, the setters' refusals and wrong
 * keys that decipher without an error.
 */
#include "registration/cipher/crypt_lib.h"
#include "registration/cipher/tests/key_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rudivi::registration {
namespace {

using testing::KeyText;
using testing::SampleKeys;
using testing::WriteKeyText;

// The independent model's digits for a key file and each text, one line each.
QList<QByteArray> ModelDigits(const QString& keyFile, const std::vector<QString>& texts, const QTemporaryDir& dir)
{
    // The model script comes first, then the key file, then one file per text.
    QStringList arguments = {QStringLiteral(RUDIVI_CIPHER_MODEL), keyFile};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString name = dir.filePath(QStringLiteral("plain%1.txt").arg(i));
        QFile file(name);
        // A failed write returns an empty list, which fails the caller's size assertion.
        if (!file.open(QIODevice::WriteOnly) || file.write(texts[i].toUtf8()) != texts[i].toUtf8().size())
            return {};
        arguments.append(name);
    }
    QProcess model;
    model.start(QStringLiteral("python3"), arguments);
    if (!model.waitForFinished(60000) || model.exitCode() != 0)
        return {"model failed: " + model.readAllStandardError()};
    // Each text's digits end in a line feed, so the split yields one extra, empty element:
    // texts.size() + 1 in all.
    return model.readAllStandardOutput().split('\n');
}

struct TKeyCase {
    const char* what;
    TPassKeys keys;
};

std::vector<TKeyCase> KeyCases()
{
    // Starts from SampleKeys with the given password and applies change to the result.
    auto with = [](QString password, auto change) {
        TPassKeys keys = SampleKeys(std::move(password));
        change(keys);
        return keys;
    };
    auto same = [](TPassKeys&) {};
    // The cases cover passwords of 0 to 24 characters, byte bounds 1, 7 and 256, and negative and
    // extreme keys.
    return {
        {"no password", with("", same)},
        {"3 characters", with("271", same)},
        {"5 characters", with("31415", same)},
        {"8 characters, Cyrillic", with("пароль12", same)},
        {"12 characters, small byte bound, negative step and modulus",
         with("Пропуск-2026", [](TPassKeys& k) {
             k.ByteBound = 7;
             k.MaskStep = -987654321;
             k.MaskModulus = -1999999973;
         })},
        {"24 characters, full bounds, negative keys",
         with("abcdefghijklmnopqrstuvwx", [](TPassKeys& k) {
             k.ByteBound = 256;
             k.MaskBound = kMaxMaskBound;
             k.MaskModulus = INT32_MIN;
             k.AddKey = -123456;
             k.MultKey = INT32_MAX;
         })},
        {"6-digit password as deployed, byte bound 1", with("000042", [](TPassKeys& k) { k.ByteBound = 1; })},
    };
}

std::vector<QString> TextCases()
{
    // The 32768-byte text is the longest EncryptStr accepts, as DigitsAcceptedAndRefused shows.
    return {
        QString(),
        QStringLiteral("A"),
        QStringLiteral("abcd"),
        QStringLiteral("abcde"),
        QStringLiteral("123456789"),
        QStringLiteral("01.02.2026;31.12.2026;Иванова;Мария;Петровна;Минздрав;паспорт 4510 123456"),
        QString(32768, QLatin1Char('x')),
    };
}

TEST(CryptLib, AgreesWithTheIndependentModelBothWays)
{
    QTemporaryDir dir;
    for (const TKeyCase& keyCase : KeyCases()) {
        const QString keyFile = dir.filePath("passes.key");
        ASSERT_TRUE(WriteKeyText(keyFile, KeyText(keyCase.keys)));
        QString error;
        const std::optional<TPassKeys> keys = ReadPassKeys(keyFile, error);
        ASSERT_TRUE(keys) << keyCase.what << ": " << error.toStdString();
        TCryptLib crypt(*keys);
        const std::vector<QString> texts = TextCases();
        const QList<QByteArray> model = ModelDigits(keyFile, texts, dir);
        // The size is checked first, so a model failure prints its message instead of indexing
        // past the list.
        ASSERT_EQ(model.size(), texts.size() + 1) << keyCase.what << ": " << model.value(0).toStdString();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QString& text = texts[i];
            const QByteArray plain = text.toUtf8();
            const std::string where = std::string(keyCase.what) + ", " + std::to_string(plain.size()) + " bytes";
            const QByteArray digits = crypt.EncryptStr(text);
            // Two hex digits per UTF-8 byte: the cipher adds no length.
            EXPECT_EQ(digits.size(), 2 * plain.size()) << where;
            EXPECT_EQ(digits, model[static_cast<qsizetype>(i)]) << where;
            EXPECT_EQ(crypt.DecryptStr(digits), text) << where;
            // One object must repeat its digits, which holds only if each call re-seeds its
            // generator from the keys instead of continuing the earlier draws.
            EXPECT_EQ(crypt.EncryptStr(text), digits) << where << ": the same text gives the same digits";
        }
    }
}

TEST(CryptLib, EachObjectDrawsFromItsOwnGenerator)
{
    TCryptLib first(SampleKeys("111111"));
    TCryptLib second(SampleKeys("222222"));
    const QString text = QStringLiteral("01.01.2027;31.12.2027;Петров");
    const QByteArray alone = TCryptLib(SampleKeys("111111")).EncryptStr(text);
    const QByteArray other = second.EncryptStr(text);
    // first was built before second encrypted, yet must match a fresh object, so one object's
    // draws must not shift another's.
    EXPECT_EQ(first.EncryptStr(text), alone);
    EXPECT_EQ(second.DecryptStr(other), text);
    EXPECT_EQ(first.DecryptStr(alone), text);
    EXPECT_NE(alone, other);
}

TEST(CryptLib, DigitsAcceptedAndRefused)
{
    TCryptLib crypt(SampleKeys());
    const QString text = QStringLiteral("Гость;2026");
    const QByteArray digits = crypt.EncryptStr(text);
    // Encryption emits upper-case digits; decryption also accepts lower case.
    EXPECT_EQ(digits, digits.toUpper());
    // With the CR the digit count is odd, and the lone last character is dropped.
    EXPECT_EQ(crypt.DecryptStr(digits + "\r"), text) << "a trailing odd character is ignored";
    EXPECT_EQ(crypt.DecryptStr(digits.toLower()), text) << "lower-case digits";
    EXPECT_EQ(crypt.DecryptStr(""), QString());
    EXPECT_EQ(crypt.EncryptStr(QString()), QByteArray());

    struct TCase {
        const char* what;
        QByteArray input;
        const char* message;
    };
    const TCase cases[] = {
        {"a letter beyond F", "0G", kNotHexLook},
        {"a blank inside", digits.left(4) + " 1" + digits.mid(6), kNotHexLook},
        {"a sign", "-1", kNotHexLook},
        {"65537 characters", QByteArray(65537, '0'), kDecryptingTooLong},
    };
    for (const TCase& c : cases) {
        try {
            crypt.DecryptStr(c.input);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ECryptLib& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // 65536 hex characters, i.e. 32768 bytes, are accepted; one more character raises
    // kDecryptingTooLong.
    EXPECT_NO_THROW(crypt.DecryptStr(QByteArray(65536, '0'))) << "65536 characters are the limit";

    EXPECT_NO_THROW(crypt.EncryptStr(QString(32768, 'x')));
    try {
        crypt.EncryptStr(QString(32768, 'x') + 'y');
        ADD_FAILURE() << "32769 bytes: no error";
    } catch (const ECryptLib& e) {
        EXPECT_STREQ(e.what(), kEncryptingTooLong);
    }
    try {
        // 16385 characters of U+0416 make 32770 UTF-8 bytes, so the limit counts bytes, not
        // characters.
        crypt.EncryptStr(QString(16385, QChar(0x0416))); // two UTF-8 bytes each
        ADD_FAILURE() << "32770 UTF-8 bytes: no error";
    } catch (const ECryptLib& e) {
        EXPECT_STREQ(e.what(), kEncryptingTooLong);
    }
}

TEST(CryptLib, SettersRefuseWithTheirMessages)
{
    TCryptLib crypt(SampleKeys());
    try {
        crypt.SetPassword(QString(25, '7'));
        ADD_FAILURE() << "25 characters: no error";
    } catch (const ECryptLib& e) {
        EXPECT_STREQ(e.what(), kPasswordTooLong);
    }
    EXPECT_TRUE(crypt.Password().isEmpty());
    // 24 two-byte characters pass, so the password limit counts characters.
    EXPECT_NO_THROW(crypt.SetPassword(QString(24, QChar(0x0416))));

    struct TCase {
        const char* what;
        void (TCryptLib::*set)(std::int32_t);
        std::int32_t (TCryptLib::*get)() const;
        std::int32_t value;
        const char* message;
    };
    const TCase cases[] = {
        {"MultKey 0", &TCryptLib::SetMultKey, &TCryptLib::MultKey, 0, kMultKeyTooBig},
        {"MultKey -1", &TCryptLib::SetMultKey, &TCryptLib::MultKey, -1, kMultKeyTooBig},
        {"AddKey 0", &TCryptLib::SetAddKey, &TCryptLib::AddKey, 0, kAddKeyTooBig},
        {"AddKey -1", &TCryptLib::SetAddKey, &TCryptLib::AddKey, -1, kAddKeyTooBig},
    };
    for (const TCase& c : cases) {
        try {
            (crypt.*c.set)(c.value);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ECryptLib& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        // After a refusal the test expects the key to read 1, and -2 must then be accepted.
        EXPECT_EQ((crypt.*c.get)(), 1) << c.what;
        EXPECT_NO_THROW((crypt.*c.set)(-2)) << c.what;
        EXPECT_EQ((crypt.*c.get)(), -2) << c.what;
    }
}

TEST(CryptLib, OtherKeysGiveOtherTextWithoutAnError)
{
    const QString text = QStringLiteral("01.01.2027;31.12.2027;Петров;Пётр;Петрович;Совет;паспорт");
    const QByteArray digits = TCryptLib(SampleKeys("111111")).EncryptStr(text);
    TPassKeys other = SampleKeys("111111");
    // A change of one in MaskStep alone must also change the deciphered text.
    other.MaskStep += 1;
    QString read;
    // A wrong password or step deciphers without an exception, only to a different text; the
    // checks in pass_text are what tell it apart.
    EXPECT_NO_THROW(read = TCryptLib(SampleKeys("111112")).DecryptStr(digits));
    EXPECT_NE(read, text);
    EXPECT_NO_THROW(read = TCryptLib(other).DecryptStr(digits));
    EXPECT_NE(read, text);
}

} // namespace
} // namespace rudivi::registration
