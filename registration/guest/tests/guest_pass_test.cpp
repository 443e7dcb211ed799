/*
 * Tests of the pass functions on their own, without a form. They cover TextToBytes parsing of byte
 * lists, the scanner probe, the split of deciphered text into the seven TGuestPass fields, and
 * ReadPassLine. ReadPassLine turns one scanner line and a cipher into a TPassRead carrying ok,
 * error, problem, the received count and the pass. Encrypted lines are built with TCryptLib over
 * the sample keys, so every expected count and field can be traced back to its plain text.
 */
#include "registration/guest/guest_pass.h"
#include "registration/cipher/tests/key_file.h"

#include <gtest/gtest.h>

namespace rudivi::guest {
namespace {

using registration::TCryptLib;
using registration::testing::SampleKeys;

// The cases show that one- and two-character items read as hex, three-character items read as
// decimal up to 255, and characters such as , . ; ! ? tab and blank separate items. One trailing
// separator is allowed, but an empty item or any bad item refuses the whole text with an empty
// result.
TEST(TextToBytes, ItemsAndRefusals)
{
    struct TCase {
        const char* text;
        QByteArray bytes;
    };
    const TCase cases[] = {
        {"16 54 0D", QByteArray("\x16\x54\x0D")},
        {"255", QByteArray("\xFF")},
        {"256", QByteArray()},
        {"1234", QByteArray()},
        {"", QByteArray()},
        {"0", QByteArray(1, '\0')},
        {"F", QByteArray("\x0F")},
        {"ff", QByteArray("\xFF")},
        {"010", QByteArray("\x0A")},
        {"10", QByteArray("\x10")},
        {"1,2.3;4!5?6\t7", QByteArray("\x01\x02\x03\x04\x05\x06\x07")},
        {"16 54 0D ", QByteArray("\x16\x54\x0D")},
        {"16 54 0D  ", QByteArray()}, // the second blank is cut as an empty item
        {"0G", QByteArray()},
        {"16 54 xyz", QByteArray()},
        {"1A2", QByteArray()},
        {"-1", QByteArray()},
    };
    // Bytes are compared as hex strings so a failure prints readable bytes. Empty text and a
    // refusal both give an empty array.
    for (const TCase& c : cases)
        EXPECT_EQ(TextToBytes(QString::fromUtf8(c.text)).toHex(' '), c.bytes.toHex(' ')) << '"' << c.text << '"';
}

// The probe is the command the form writes and the answer prefix it waits for; the test device's
// reply starts with that answer.
TEST(ScannerProbe, ExactSixteenBytesAndTheAnswer)
{
    const registration::TSerialProbe probe = ScannerProbe();
    EXPECT_EQ(probe.Command.toHex(' '), "16 54 0d 16 4d 0d 52 45 56 5f 44 52 2e 16 55 0d");
    EXPECT_EQ(probe.Answer, "REV_DR");
}

// Fields are split at ';', tab, newline, ':' and blank. Two separators in a row make an empty
// field, which is why "Петров ;" shifts every later field by one. Trailing blanks and CR LF are
// dropped, and empty text gives an all-empty pass.
TEST(ReadPassFields, SevenFieldsInOrder)
{
    struct TCase {
        const char* what;
        QString plain;
        TGuestPass pass;
    };
    const TCase cases[] = {
        {"each field followed by ;",
         "01.02.2026;28.02.2027;Иванова;Мария;Петровна;Минздрав;паспорт 4510 123456;",
         {"01.02.2026", "28.02.2027", "Иванова", "Мария", "Петровна", "Минздрав", "паспорт 4510 123456"}},
        {"every separator, none after the last",
         "1.1\t2.2\nСидоров:Пётр;Ильич\tСовет\nпаспорт",
         {"1.1", "2.2", "Сидоров", "Пётр", "Ильич", "Совет", "паспорт"}},
        {"fewer fields leave the rest empty", "01.01;02.02;Петров", {"01.01", "02.02", "Петров", "", "", "", ""}},
        {"fields after the seventh are ignored", "a;b;c;d;e;f;g;h;i", {"a", "b", "c", "d", "e", "f", "g"}},
        {"a blank before a separator shifts the fields",
         "01.01;02.02;Петров ;Пётр;Петрович;Совет;паспорт",
         {"01.01", "02.02", "Петров", "", "Пётр", "Петрович", "Совет"}},
        {"blanks at the end are ignored", "a;b;c;d;e;f;g  \r\n", {"a", "b", "c", "d", "e", "f", "g"}},
        {"empty", "", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadPassFields(c.plain), c.pass) << c.what;
}

// received counts the hex digits plus the CR, not the LF.
TEST(ReadPassLine, DecipheredWithTheCountOfTheLine)
{
    TCryptLib crypt(SampleKeys());
    const QString plain = QStringLiteral("01.01.2027;31.12.2027;Орлов;Иван;Ильич;Дума;ID");
    const QByteArray digits = crypt.EncryptStr(plain);
    const TPassRead read = ReadPassLine(&crypt, digits + "\r\n", {});
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.received, digits.size() + 1);
    EXPECT_EQ(read.pass.surname, "Орлов");
    EXPECT_EQ(read.pass.document, "ID");

    // 64 digits are 32 bytes: "Принято 65 симв." with the CR.
    const QString thirtyTwo = QStringLiteral("01.02.2026;28.02.2027;A;B;C;D;EF");
    const QByteArray sixtyFour = crypt.EncryptStr(thirtyTwo);
    // 32 ASCII bytes give 64 digits, two per byte.
    ASSERT_EQ(sixtyFour.size(), 64);
    const TPassRead full = ReadPassLine(&crypt, sixtyFour + "\r\n", {});
    ASSERT_TRUE(full.ok) << full.problem.toStdString();
    EXPECT_EQ(full.received, 65);
    EXPECT_EQ(ReceivedText(full.received), "Принято 65 симв.");
    EXPECT_EQ(full.pass.document, "EF");

    // A non-pass line yields the kNotHexLook error and an all-empty pass.
    const TPassRead product = ReadPassLine(&crypt, "4006381333931\r\n", {});
    EXPECT_FALSE(product.ok);
    EXPECT_EQ(product.error, registration::kNotHexLook);
    EXPECT_EQ(product.pass, TGuestPass{});

    // With no cipher, the error text given by the caller is returned as the error.
    const TPassRead noKeys = ReadPassLine(nullptr, digits + "\r\n", "нет ключей");
    EXPECT_FALSE(noKeys.ok);
    EXPECT_EQ(noKeys.error, "нет ключей");

    // With foreign keys, error holds the fixed kPassNotReadText while problem holds a non-empty
    // detail.
    TCryptLib other(SampleKeys("999999"));
    const TPassRead wrong = ReadPassLine(&other, digits + "\r\n", {});
    EXPECT_FALSE(wrong.ok) << "other keys give other text: no pass";
    EXPECT_EQ(wrong.error, registration::kPassNotReadText);
    EXPECT_FALSE(wrong.problem.isEmpty());
    EXPECT_EQ(wrong.pass, TGuestPass{}) << "nothing of it is shown";
}

TEST(ReadPassLine, WhatIsNoPassIsRefusedAndShowsNothing)
{
    TCryptLib crypt(SampleKeys());
    const QString plain = QStringLiteral("01.01.2027;31.12.2027;Орлов;Иван;Ильич;Дума;паспорт 4510 123456");
    const QByteArray digits = crypt.EncryptStr(plain);
    struct TCase {
        const char* what;
        QByteArray line;
    };
    // The plain text has 22 bytes of dates, then "Орлов;" in 11 bytes. Cutting at 25 bytes ends
    // inside "р", and cutting at 36 bytes (33 plus the 2 of "И" plus 1) ends inside "в".
    const TCase cases[] = {
        {"cut inside a letter", digits.left(2 * 25) + "\r\n"},
        {"cut inside the first name's second letter", digits.left(2 * 36) + "\r\n"},
        {"other keys", TCryptLib(SampleKeys("271828")).EncryptStr(plain) + "\r\n"},
    };
    for (const TCase& c : cases) {
        const TPassRead read = ReadPassLine(&crypt, c.line, {});
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_EQ(read.error, registration::kPassNotReadText) << c.what;
        EXPECT_EQ(read.pass, TGuestPass{}) << c.what;
        // Even a refused line reports its count, the line size minus the LF.
        EXPECT_EQ(read.received, c.line.size() - 1) << c.what;
    }
}

// What deciphers is the pass as it reads: missing fields empty, dates in
// whatever form they were written.
TEST(ReadPassLine, WhatDeciphersIsThePassAsItReads)
{
    TCryptLib crypt(SampleKeys());
    const QByteArray digits = crypt.EncryptStr(QStringLiteral("01.01.2027;31.12.2027;Орлов;Иван;Ильич;Дума;ID"));
    struct TCase {
        const char* what;
        QByteArray line;
        TGuestPass pass;
    };
    // 22 bytes of dates plus "Орлов;" (11), "Иван;" (9) and "Ильич" (10) make 52 bytes, ending
    // exactly after the second name.
    const TCase cases[] = {
        // 22 bytes of dates, then the names' letters two bytes each.
        {"cut after the names", digits.left(2 * (22 + 11 + 9 + 10)) + "\r\n",
         {"01.01.2027", "31.12.2027", "Орлов", "Иван", "Ильич", "", ""}},
        {"cut to the dates", digits.left(2 * 22) + "\r\n", {"01.01.2027", "31.12.2027", "", "", "", "", ""}},
        {"six fields", crypt.EncryptStr("01.01.2027;31.12.2027;Орлов;Иван;Ильич;Дума") + "\r\n",
         {"01.01.2027", "31.12.2027", "Орлов", "Иван", "Ильич", "Дума", ""}},
        {"dates without a year", crypt.EncryptStr("01.01;31.12;Орлов;Иван;Ильич;Дума;ID") + "\r\n",
         {"01.01", "31.12", "Орлов", "Иван", "Ильич", "Дума", "ID"}},
        {"a date that does not exist", crypt.EncryptStr("30.02.2027;31.12.2027;Орлов;Иван;Ильич;Дума;ID") + "\r\n",
         {"30.02.2027", "31.12.2027", "Орлов", "Иван", "Ильич", "Дума", "ID"}},
        {"plain text of another code", crypt.EncryptStr("https://example.invalid/?a=1") + "\r\n",
         {"https", "//example.invalid/?a=1", "", "", "", "", ""}},
    };
    for (const TCase& c : cases) {
        const TPassRead read = ReadPassLine(&crypt, c.line, {});
        // problem is printed on failure so the cause of an unexpected refusal is visible.
        EXPECT_TRUE(read.ok) << c.what << ": " << read.problem.toStdString();
        EXPECT_EQ(read.pass, c.pass) << c.what;
        EXPECT_EQ(read.received, c.line.size() - 1) << c.what;
    }
}

} // namespace
} // namespace rudivi::guest
