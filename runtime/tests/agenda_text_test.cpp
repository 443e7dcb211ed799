// The shared agenda reader: texts from the Server's file store (made by the
// Server's own conversion of the stored bytes) and archive files, each a
// table of the bytes as they may really be stored, with what a program then
// lists, or why it refuses them; and the bounds on items and lines.
#include "runtime/agenda_text.h"

#include "runtime/cp1251.h"
#include "runtime/myfuncs.h"
#include "runtime/text_file.h"

#include <gtest/gtest.h>

using namespace rudivi;

namespace {

const QString kAgenda = QStringLiteral("1. О бюджете\tBudget§Иванов\r\n2. Разное\r\n");
const QStringList kItems{QStringLiteral("1. О бюджете\tBudget§Иванов"), QStringLiteral("2. Разное")};

QByteArray Bytes(const QString& text, TextEncoding encoding, bool signature)
{
    return EncodeText(text, encoding, signature);
}

// What a workstation gets from "LOADTEXT" for stored bytes: the Server's
// conversion, two bytes a character, low byte first (an odd last byte lost).
QString AsLoaded(const QByteArray& stored)
{
    return BytesToWide(stored);
}

struct TCase {
    const char* what;
    QByteArray bytes;
    QStringList items;    // what is listed (nothing when refused)
    const char* refusal;  // a part of the refusal; nullptr: read
    const char* note;     // a part of a note; nullptr: no note
};

void Check(const TCase& c, const TAgendaText& read)
{
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read.items, c.items);
    if (c.refusal) {
        EXPECT_TRUE(read.refusal.contains(QString::fromUtf8(c.refusal))) << read.refusal.toStdString();
        EXPECT_TRUE(read.refusal.contains(QStringLiteral("agenda.agdm"))) << "the message names the text";
    } else {
        EXPECT_FALSE(read.Refused()) << read.refusal.toStdString();
    }
    if (c.note) {
        ASSERT_EQ(read.notes.size(), 1) << read.notes.join(u'|').toStdString();
        EXPECT_TRUE(read.notes[0].contains(QString::fromUtf8(c.note))) << read.notes[0].toStdString();
    } else {
        EXPECT_TRUE(read.notes.isEmpty()) << read.notes.join(u'|').toStdString();
    }
}

TEST(AgendaTextTest, StoredTextsAreReadInTheirEncodingOrRefused)
{
    const QByteArray utf8 = kAgenda.toUtf8();
    // 35 bytes: the Server drops the second byte of the last letter.
    const QByteArray utf8CutInACharacter = QStringLiteral("1. О бюджете.\r\nРазное").toUtf8();
    ASSERT_EQ(utf8CutInACharacter.size() % 2, 1);
    const QByteArray utf8OddEndingInCrLf = QStringLiteral("Бюджет\r\nРазное.\r\n").toUtf8();
    ASSERT_EQ(utf8OddEndingInCrLf.size() % 2, 1);
    const QByteArray little = Bytes(kAgenda, TextEncoding::Utf16LE, false);
    const TCase cases[] = {
        {"UTF-16LE as the store keeps it", little, kItems, nullptr, nullptr},
        {"UTF-16LE with its signature", Bytes(kAgenda, TextEncoding::Utf16LE, true), kItems, nullptr,
         "UTF-16LE с подписью"},
        {"UTF-16BE with its signature", Bytes(kAgenda, TextEncoding::Utf16BE, true), kItems, nullptr,
         "UTF-16BE с подписью"},
        // Not plainly UTF-16BE: so reads UTF-16LE shifted by a stray byte.
        {"UTF-16BE without one", Bytes(kAgenda, TextEncoding::Utf16BE, false), {}, "не читаются как текст", nullptr},
        {"UTF-8 with its signature", Bytes(kAgenda, TextEncoding::Utf8, true), kItems, nullptr, "UTF-8 с подписью"},
        {"UTF-8 without one", utf8, kItems, nullptr, "UTF-8"},
        {"UTF-8 of an odd length whose lost last byte is a line feed", utf8OddEndingInCrLf,
         {QStringLiteral("Бюджет"), QStringLiteral("Разное.")}, nullptr, "UTF-8"},
        {"UTF-8 cut inside its last character", utf8CutInACharacter, {}, "нечётное число байтов", nullptr},
        {"Windows-1251 from another tool", ToCp1251(kAgenda), kItems, nullptr, "Windows-1251"},
        {"UTF-16LE after a stray byte", "\x01" + little, {}, "сдвиг на нечётный байт", nullptr},
        {"UTF-16LE with a stray byte at its end", little + "\x01", kItems, nullptr, nullptr},
        {"a Cyrillic word alone", Bytes(QStringLiteral("Бюджет"), TextEncoding::Utf16LE, false),
         {QStringLiteral("Бюджет")}, nullptr, nullptr},
        {"a picture", QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000010000000100806000000"), {},
         "не читаются как текст", nullptr},
        {"nothing", QByteArray(), {}, nullptr, nullptr},
    };
    for (const TCase& c : cases)
        Check(c, ReadStoredAgendaText(QStringLiteral("agenda.agdm"), AsLoaded(c.bytes)));
}

TEST(AgendaTextTest, ArchiveFilesAreReadByTheirSignatureOrPlainlyTheirEncoding)
{
    const QByteArray little = Bytes(kAgenda, TextEncoding::Utf16LE, false);
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));
    const TCase cases[] = {
        {"UTF-16LE with its signature, as Agenda writes it", Bytes(kAgenda, TextEncoding::Utf16LE, true), kItems,
         nullptr, nullptr},
        {"UTF-16BE with its signature", Bytes(kAgenda, TextEncoding::Utf16BE, true), kItems, nullptr, nullptr},
        {"UTF-8 with its signature", Bytes(kAgenda, TextEncoding::Utf8, true), kItems, nullptr, nullptr},
        {"Windows-1251 without a signature", ToCp1251(kAgenda), kItems, nullptr, nullptr},
        {"UTF-8 without a signature", kAgenda.toUtf8(), kItems, nullptr, "UTF-8"},
        {"UTF-16LE without a signature", little, kItems, nullptr, "UTF-16LE"},
        {"UTF-16BE without a signature", Bytes(kAgenda, TextEncoding::Utf16BE, false), kItems, nullptr, "UTF-16BE"},
        {"Cyrillic UTF-16LE without a signature or a zero byte",
         Bytes(QStringLiteral("Бюджет"), TextEncoding::Utf16LE, false), {QStringLiteral("Бюджет")}, nullptr,
         "UTF-16LE"},
        {"UTF-16LE with its signature and an odd byte", Bytes(kAgenda, TextEncoding::Utf16LE, true) + "\x0A", {},
         "нечётное число байтов", nullptr},
        {"UTF-16BE with its signature and an odd byte", Bytes(kAgenda, TextEncoding::Utf16BE, true).chopped(1), {},
         "нечётное число байтов", nullptr},
        {"UTF-16LE without a signature and an odd byte", little.chopped(1), {}, "нечётное число байтов", nullptr},
        {"malformed UTF-8 after its signature", QByteArray("\xEF\xBB\xBF\xD0\x91\xD0\r\n"), {}, "UTF-8", nullptr},
        {"every byte value", allBytes, {}, "не читаются как текст", nullptr},
    };
    for (const TCase& c : cases)
        Check(c, ReadAgendaFile(QStringLiteral("/data/Archive/2026/agenda.agdm"), c.bytes));
}

// An 8-million-character line and 100 000 lines: the items and the lines end
// at their bounds, and each cut is one note.
TEST(AgendaTextTest, ItemsAndLinesPastTheirBoundsAreCutAndNoted)
{
    const QString longLine = QString(8'000'000, u'ж');
    const TAgendaText one = ReadStoredAgendaText(QStringLiteral("agenda.agdm"), longLine + QStringLiteral("\r\nкороткая\r\n"));
    ASSERT_EQ(one.items.size(), 2);
    EXPECT_EQ(one.items[0], longLine.left(kMaxAgendaLineLength));
    EXPECT_EQ(one.items[1], QStringLiteral("короткая"));
    ASSERT_EQ(one.notes.size(), 1);
    EXPECT_TRUE(one.notes[0].contains(QStringLiteral("обрезаны"))) << one.notes[0].toStdString();

    QString many;
    for (int i = 0; i < 100'000; ++i)
        many += QStringLiteral("Пункт %1\r\n").arg(i);
    const TAgendaText lots = ReadAgendaFile(QStringLiteral("speech.txt"), Bytes(many, TextEncoding::Utf16LE, true));
    ASSERT_EQ(lots.items.size(), kMaxAgendaItems);
    EXPECT_EQ(lots.items.last(), QStringLiteral("Пункт %1").arg(kMaxAgendaItems - 1));
    ASSERT_EQ(lots.notes.size(), 1);
    EXPECT_TRUE(lots.notes[0].contains(QStringLiteral("100000"))) << lots.notes[0].toStdString();

    // A cut never leaves half of a character outside the basic plane.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QString shifted = QString(kMaxAgendaLineLength - 1, u'a') + pair + u'b';
    const TAgendaText cut = ReadStoredAgendaText(QStringLiteral("agenda.agdm"), shifted);
    ASSERT_EQ(cut.items.size(), 1);
    EXPECT_EQ(cut.items[0], QString(kMaxAgendaLineLength - 1, u'a'));
}

} // namespace
