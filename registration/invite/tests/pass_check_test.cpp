// Invite's check of the text a template enciphers: what the door reads back
// must be the guest's seven fields, and a text too long for the scanner's
// line is refused with the fields to shorten and by how much.
#include "registration/invite/pass_check.h"

#include "registration/cipher/pass_text.h"

#include <QDate>

#include <gtest/gtest.h>

namespace rudivi::invite {
namespace {

// A guest whose seven fields all fit on a pass, so that each case below can change one thing and
// expect a refusal only for that change.
TGuestRecord Guest()
{
    TGuestRecord guest;
    guest.organization = QStringLiteral("Минфин");
    guest.surname = QStringLiteral("Орлова");
    guest.name = QStringLiteral("Анна");
    guest.secondName = QStringLiteral("Ивановна");
    guest.document = QStringLiteral("паспорт 4510 123456");
    guest.dateBegin = QDate(2026, 3, 1);
    guest.dateEnd = QDate(2027, 3, 1);
    return guest;
}

// The sample template's text.
QString PassOf(const TGuestRecord& g)
{
    // The fields are joined with ';' in the order begin date, end date, surname, name, patronymic,
    // organisation, document, with both dates as dd.MM.yyyy. The indexes that PassShortening
    // returns follow this order.
    return g.dateBegin.toString("dd.MM.yyyy") + ';' + g.dateEnd.toString("dd.MM.yyyy") + ';' + g.surname + ';' +
           g.name + ';' + g.secondName + ';' + g.organization + ';' + g.document;
}

TEST(PassRefusal, WhatTheDoorWouldReadOtherwiseIsNamed)
{
    // The field what labels a failing case, change edits a fresh copy of the guest, and told is a
    // piece the refusal must contain.
    struct TCase {
        const char* what;
        std::function<void(TGuestRecord&)> change;
        const char* told; // empty: printed
    };
    const TCase cases[] = {
        {"a guest that fits", [](TGuestRecord&) {}, ""},
        {"no patronymic", [](TGuestRecord& g) { g.secondName.clear(); }, ""},
        {"a blank after the document", [](TGuestRecord& g) { g.document += ' '; }, ""},
        {"a semicolon in the organisation", [](TGuestRecord& g) { g.organization = "ООО Рога; Копыта"; },
         "в поле «Организация» знак «;»"},
        {"a colon in the document", [](TGuestRecord& g) { g.document = "паспорт: 4510"; },
         "в поле «Документ» знак «:»"},
        {"a document of two lines", [](TGuestRecord& g) { g.document = "паспорт\n4510 123456"; },
         "в поле «Документ» перевод строки"},
        {"a blank after the surname", [](TGuestRecord& g) { g.surname += ' '; }, "в поле «Фамилия» пробел в конце"},
        {"a double quote in the name", [](TGuestRecord& g) { g.name = "\"Анна\""; }, "в поле «Имя» знак «\"»"},
        {"a tab in the patronymic", [](TGuestRecord& g) { g.secondName = "Ива\tновна"; },
         "в поле «Отчество» табуляция"},
    };
    // Each case starts again from Guest(), so one case's change never carries into the next.
    for (const TCase& c : cases) {
        TGuestRecord guest = Guest();
        c.change(guest);
        // The guest is passed beside the text so the refusal can name the field by its label, as
        // in «Организация».
        const QString refusal = PassRefusal(PassOf(guest), &guest);
        // An empty told means the text must be accepted, with the refusal empty.
        if (*c.told == '\0')
            EXPECT_TRUE(refusal.isEmpty()) << c.what << ": " << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.told))) << c.what << ": " << refusal.toStdString();
    }
}

TEST(PassRefusal, ATemplateThatMakesNoPassIsTold)
{
    const TGuestRecord guest = Guest();
    // Two fields instead of seven are refused by count.
    EXPECT_TRUE(PassRefusal("Орлова;паспорт", &guest).contains("семи полей"));
    // Seven fields with dates in another form are refused with the expected date pattern named.
    EXPECT_TRUE(PassRefusal("2026-03-01;2027-03-01;Орлова;Анна;Ивановна;Минфин;паспорт", &guest)
                    .contains("дд.мм.гггг"));
    // With no guest given, an eighth field with text is still refused by count.
    EXPECT_TRUE(PassRefusal("01.03.2026;01.03.2027;Орлова;Анна;Ивановна;Минфин;паспорт;лишнее", nullptr)
                    .contains("семи полей"));
    // An eighth field left empty by a trailing ';' is accepted.
    EXPECT_TRUE(PassRefusal("01.03.2026;01.03.2027;Орлова;Анна;Ивановна;Минфин;паспорт;", nullptr).isEmpty())
        << "a separator after the seventh field";
}

TEST(PassRefusal, ATextTooLongNamesTheFieldsToShortenAndByHowMuch)
{
    TGuestRecord guest = Guest();
    // These two long Cyrillic fields, at two UTF-8 bytes per letter, push the text past 200 bytes.
    guest.organization = QStringLiteral("Министерство финансов и экономического развития Области Вельмор");
    guest.document = QStringLiteral("паспорт гражданина 4510 123456 выдан ОВД");
    const QString text = PassOf(guest);
    const qsizetype bytes = text.toUtf8().size();
    ASSERT_GT(bytes, 200);
    const QString refusal = PassRefusal(text, &guest);
    // The refusal opens with the text's whole size in bytes, then states the 127-byte limit.
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("текст пропуска занимает %1 байт").arg(bytes)))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("не более 127 байт")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("«Организация» на ")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("«Документ» на ")) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains("«Дата")) << "the dates are not the clerk's to shorten";

    // Cut as told, the text fits, and it is not cut by more than a letter too many.
    QStringList fields = text.split(';');
    // PassShortening gives, for each of the seven fields, how many characters to chop. Both dates
    // (indexes 0 and 1) are never cut.
    const QList<int> cut = PassShortening(fields, bytes);
    ASSERT_EQ(cut.size(), 7);
    EXPECT_EQ(cut[0], 0);
    EXPECT_EQ(cut[1], 0);
    for (int i = 0; i < fields.size(); ++i)
        fields[i].chop(cut[i]);
    // After the chop the text must be at most kMaxPassBytes and at most one byte under it, so no
    // more was cut than was needed.
    const qsizetype after = fields.join(';').toUtf8().size();
    EXPECT_LE(after, registration::kMaxPassBytes);
    EXPECT_GE(after, registration::kMaxPassBytes - 1);
    // The number the refusal tells the clerk for the organisation is the same cut[5] that was
    // applied.
    EXPECT_TRUE(refusal.contains(QStringLiteral("«Организация» на %1 зн").arg(cut[5]))) << refusal.toStdString();
    EXPECT_TRUE(PassRefusal(fields.join(';'), nullptr).isEmpty());

    // The longest field goes first: a long organisation alone is cut.
    TGuestRecord one = Guest();
    // Eighty copies of one Cyrillic letter make 160 bytes in this field alone. Only index 5, the
    // organisation, should get a cut.
    one.organization = QString(80, QChar(0x0416));
    const QList<int> alone = PassShortening(PassOf(one).split(';'), PassOf(one).toUtf8().size());
    for (int i = 0; i < alone.size(); ++i)
        EXPECT_EQ(alone[i] > 0, i == 5) << "field " << i;
}

} // namespace
} // namespace rudivi::invite
