/*
 * Builds the constant tables that every program shares, and converts and edits TLangString values.
 * Each table is a function-local static, built on first use and returned by reference. Bilingual
 * entries take their Velmor text from velmor_texts and fall back to the Russian text wherever that
 * entry is empty. The setters, the one-line conversion and the counters all work on the three
 * fields of TLangString. Card numbers are padded to a fixed width of decimal digits.
 */
#include "runtime/vocabulary.h"

#include "runtime/myfuncs.h"
#include "runtime/str_utils.h"
#include "runtime/velmor_texts.h"

namespace rudivi {
namespace {

// A bilingual table entry; an unfilled Velmor text shows the Russian one.
TLangString Bilingual(QStringView russian, QStringView velmor)
{
    // An empty Velmor view falls back to the Russian text, so both languages always hold a text;
    // the aux field stays empty.
    return TLangString{russian.toString(), (velmor.isEmpty() ? russian : velmor).toString(), {}};
}

// The board captions are written as lists of lines joined by LF.
QString Lines(std::initializer_list<QStringView> lines)
{
    QString text;
    // A separator is added only once text holds something, so an empty first line would vanish;
    // that is why blank lines are written as " ". For example, {"ВРЕМЯ", " ", "ИСТЕКЛО"} gives
    // "ВРЕМЯ\n \nИСТЕКЛО".
    for (QStringView line : lines) {
        if (!text.isEmpty())
            text += u'\n';
        text += line;
    }
    return text;
}

TLangString BoardText(int index, std::initializer_list<QStringView> lines)
{
    // The Russian lines are joined here, and the Velmor caption with the same number comes from
    // the installation table.
    return Bilingual(Lines(lines), velmor::BoardText(index));
}

// Every form of line break an edit box may deliver, made one CR LF, so that
// trimming and the replacement below treat them alike.
QString UnifyLineBreaks(QStringView text)
{
    QString unified;
    unified.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // CR LF, a lone CR, a lone LF and U+2029 each become one CR LF. So "a\r\nb" gives one
        // break, while "a\r\rb" and "a\n\rb" each give two.
        if (c == u'\r' || c == u'\n' || c == QChar(0x2029)) {
            unified += u"\r\n";
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            unified += c;
        }
    }
    return unified;
}

QString TrimmedWithBreaksAs(QStringView text, QStringView replacement)
{
    // Breaks are unified first, so that the replacement meets only CR LF; with an empty
    // replacement "a\r\nb" becomes "ab", and with ";" it becomes "a;b".
    return Trim(UnifyLineBreaks(text)).replace(QStringLiteral("\r\n"), replacement.toString());
}

// The width of a padded card number.
constexpr int kCardDigits = 9;

} // namespace

TLangString TLangString::Create(QStringView russian, QStringView velmor, QStringView aux)
{
    return TLangString{Trim(russian), Trim(velmor), Trim(aux)};
}

void TLangString::DeleteFirstChar(bool language)
{
    // Picks sVelmor when language is true, otherwise sRussian; an empty text is left unchanged.
    QString& text = language ? sVelmor : sRussian;
    if (!text.isEmpty())
        text.remove(0, 1);
}

const TIndexedTable<QString, 0, 6>& VoteTexts()
{
    // The order follows the TVote byte values 0..6, so a TVote indexes this table directly.
    static const TIndexedTable<QString, 0, 6> table(
        QStringLiteral("отсутствует"), QStringLiteral("не регистр."), QStringLiteral("регистр."),
        QStringLiteral("не голосовал"), QStringLiteral("голос. ЗА"), QStringLiteral("голос. ПРОТИВ"),
        QStringLiteral("ВОЗДЕРЖАЛСЯ"));
    return table;
}

const TIndexedTable<QString, 0, 13>& ModuleNames()
{
    // The position of each name is its module number, from 0 for Server to 13 for Clone.
    static const TIndexedTable<QString, 0, 13> table(
        QStringLiteral("Server"), QStringLiteral("Operator"), QStringLiteral("Chairman"),
        QStringLiteral("Boardex"), QStringLiteral("Mixer"), QStringLiteral("Call"), QStringLiteral("Report"),
        QStringLiteral("Agenda"), QStringLiteral("Hall"), QStringLiteral("Member"), QStringLiteral("Guest"),
        QStringLiteral("Invite"), QStringLiteral("Editor"), QStringLiteral("Clone"));
    return table;
}

int ModuleIndex(QStringView loginName)
{
    const auto& names = ModuleNames();
    // A linear, case-sensitive scan that returns the first exact match; an empty or unknown name
    // gives -1.
    for (int i = names.Low; i <= names.High; ++i)
        if (names[i] == loginName)
            return i;
    return -1;
}

const TIndexedTable<TLangString, 1, 11>& ModeKinds()
{
    // Built once, on first use; type 1..11 maps onto the zero-based array through type - 1.
    static const TIndexedTable<TLangString, 1, 11> table = [] {
        const std::array<QStringView, 11> russian = {
            u"Время для выступления",
            u"Регистрация (поименно)",
            u"Большинство по Конституции (поименно)",
            u"Не менее 2/3 по Конституции (поименно)",
            u"Голосование Рейтинговое",
            u"Не менее 2/3 от избранных",
            u"Большинство от проголосовавших",
            u"Большинство от избранных",
            u"Большинство по Конституции",
            u"Не менее 2/3 по Конституции",
            u"Большинство от избранных (поименно)",
        };
        auto kind = [&](int type) { return Bilingual(russian[type - 1], velmor::ModeKind(type)); };
        return TIndexedTable<TLangString, 1, 11>(kind(1), kind(2), kind(3), kind(4), kind(5), kind(6),
                                                 kind(7), kind(8), kind(9), kind(10), kind(11));
    }();
    return table;
}

const TIndexedTable<QString, 0, 38>& EventNames()
{
    static const TIndexedTable<QString, 0, 38> table(
        QStringLiteral("Пункт повестки дня"),
        QStringLiteral("Время для выступления"),
        QStringLiteral("Результаты регистрации"),
        QStringLiteral("Поименное голосование большинство голосов от установленного числа депутатов"),
        QStringLiteral("Поименное голосование не менее 2/3 голосов от установленного числа депутатов"),
        QStringLiteral("Голосование рейтинговое"),
        QStringLiteral("Голосование не менее 2/3 голосов от  числа избранных депутатов"),
        QStringLiteral("Голосование большинство голосов от числа депутатов, принявших участие в голосовании"),
        QStringLiteral("Голосование большинство голосов от числа избранных депутатов"),
        QStringLiteral("Голосование большинство голосов от установленного числа депутатов"),
        QStringLiteral("Голосование не менее 2/3 голосов от установленного числа депутатов"),
        QStringLiteral("Поименное голосование большинство голосов от числа избранных депутатов"),
        QStringLiteral("Тайное голосование рейтинговое"),
        QStringLiteral("Тайное голосование не менее 2/3 голосов от  числа избранных депутатов"),
        QStringLiteral("Тайное голосование большинство голосов от числа депутатов, принявших участие в голосовании"),
        QStringLiteral("Тайное голосование большинство голосов от числа избранных депутатов"),
        QStringLiteral("Тайное голосование большинство голосов от установленного числа депутатов"),
        QStringLiteral("Тайное голосование не менее 2/3 голосов от установленного числа депутатов"),
        QStringLiteral("Микрофон включен"),
        QStringLiteral("Микрофон выключен"),
        QStringLiteral("Запись для выступления"),
        QStringLiteral("Отказ от выступления"),
        QStringLiteral("Запись для выступления на трибуне"),
        QStringLiteral("Отказ от выступления на трибуне"),
        QStringLiteral("Вызов курьера"),
        QStringLiteral("Отказ от вызова курьера"),
        QStringLiteral("голос. ЗА"),
        QStringLiteral("голос. ПРОТИВ"),
        QStringLiteral("ВОЗДЕРЖАЛСЯ"),
        QStringLiteral("Неизвестная карта"),
        QStringLiteral("не регистр."),
        QStringLiteral("не голосовал"),
        QStringLiteral("Кворум есть"),
        QStringLiteral("Кворума нет"),
        QStringLiteral("Решение принято"),
        QStringLiteral("Решение не принято"),
        QStringLiteral("отсутствует"),
        QStringLiteral("регистр."),
        QStringLiteral("Запись для выступления на трибуне"));
    return table;
}

const TIndexedTable<TLangString, 1, 24>& BoardTexts()
{
    // Each entry pairs the joined Russian lines with the Velmor caption of the same number; for
    // example, entry 14 is "ВРЕМЯ\n \nИСТЕКЛО".
    static const TIndexedTable<TLangString, 1, 24> table(
        BoardText(1, {u"ВРЕМЯ", u"ДЛЯ  ВЫСТУПЛЕНИЯ"}),
        BoardText(2, {u"ВНИМАНИЕ!", u" ", u"ИДЕТ  РЕГИСТРАЦИЯ"}),
        BoardText(3, {u"ПОИМЕННОЕ  ГОЛОСОВАНИЕ", u"БОЛЬШИНСТВО  ГОЛОСОВ", u"ОТ  УСТАНОВЛЕННОГО", u"ЧИСЛА  ДЕПУТАТОВ"}),
        BoardText(4, {u"ПОИМЕННОЕ  ГОЛОСОВАНИЕ", u"НЕ  МЕНЕЕ  2/3  ГОЛОСОВ", u"ОТ  УСТАНОВЛЕННОГО", u"ЧИСЛА  ДЕПУТАТОВ"}),
        BoardText(5, {u" ", u"ГОЛОСОВАНИЕ", u"РЕЙТИНГОВОЕ"}),
        BoardText(6, {u"ГОЛОСОВАНИЕ", u"НЕ  МЕНЕЕ  2/3  ГОЛОСОВ", u"ОТ  ЧИСЛА", u"ИЗБРАННЫХ  ДЕПУТАТОВ"}),
        BoardText(7, {u"ГОЛОСОВАНИЕ", u"БОЛЬШИНСТВО  ГОЛОСОВ  ОТ", u"ЧИСЛА ДЕПУТАТОВ, ПРИНЯВШИХ", u"УЧАСТИЕ  В  ГОЛОСОВАНИИ"}),
        BoardText(8, {u"ГОЛОСОВАНИЕ", u"БОЛЬШИНСТВО  ГОЛОСОВ", u"ОТ  ЧИСЛА", u"ИЗБРАННЫХ  ДЕПУТАТОВ"}),
        BoardText(9, {u"ГОЛОСОВАНИЕ", u"БОЛЬШИНСТВО  ГОЛОСОВ", u"ОТ  УСТАНОВЛЕННОГО", u"ЧИСЛА  ДЕПУТАТОВ"}),
        BoardText(10, {u"ГОЛОСОВАНИЕ", u"НЕ  МЕНЕЕ  2/3  ГОЛОСОВ", u"ОТ  УСТАНОВЛЕННОГО", u"ЧИСЛА  ДЕПУТАТОВ"}),
        BoardText(11, {u"ПОИМЕННОЕ  ГОЛОСОВАНИЕ", u"БОЛЬШИНСТВО  ГОЛОСОВ", u"ОТ  ЧИСЛА", u"ИЗБРАННЫХ  ДЕПУТАТОВ"}),
        BoardText(12, {u"ЗАПИСЬ", u" ", u"ДЛЯ  ВЫСТУПЛЕНИЯ", u" "}),
        BoardText(13, {u"ВСЕГО  ДЕПУТАТОВ", u"КВОРУМ", u"ЗАРЕГИСТРИРОВАНО", u"НЕ  ЗАРЕГИСТРИРОВАНО"}),
        BoardText(14, {u"ВРЕМЯ", u" ", u"ИСТЕКЛО"}),
        BoardText(15, {u"ПО  КОНСТИТУЦИИ", u"ЗА", u"ПРОТИВ", u"ВОЗДЕРЖАЛИСЬ", u"НЕ ГОЛОСОВАЛИ"}),
        BoardText(16, {u"ИЗБРАННЫХ  ДЕПУТАТОВ", u"ЗА", u"ПРОТИВ", u"ВОЗДЕРЖАЛИСЬ", u"НЕ ГОЛОСОВАЛИ"}),
        BoardText(17, {u"ПРОГОЛОСОВАЛО", u"ЗА", u"ПРОТИВ", u"ВОЗДЕРЖАЛИСЬ", u"НЕ ГОЛОСОВАЛИ"}),
        BoardText(18, {u"ПРОГОЛОСОВАЛО", u"ЗА"}),
        BoardText(19, {u"КВОРУМ  ЕСТЬ"}),
        BoardText(20, {u"КВОРУМА  НЕТ"}),
        BoardText(21, {u"РЕШЕНИЕ  ПРИНЯТО"}),
        BoardText(22, {u"РЕШЕНИЕ  НЕ  ПРИНЯТО"}),
        BoardText(23, {u"ДЛЯ  ВЫСТУПЛЕНИЯ", u"ЗАПИСАЛИСЬ"}),
        BoardText(24, {u"пауза"}));
    return table;
}

const TLangString& SecretPrefix()
{
    // The Russian prefix keeps its trailing blank, so that a title appended to it stays separated.
    static const TLangString prefix = Bilingual(u"ТАЙНОЕ ", velmor::SecretPrefix());
    return prefix;
}

const std::array<QString, 3>& DeputyWords()
{
    // Each word starts with a blank so that it can be appended directly after a number.
    static const std::array<QString, 3> words = {
        QStringLiteral(" депутат"), QStringLiteral(" депутата"), QStringLiteral(" депутатов")};
    return words;
}

const std::array<QString, 12>& MonthNames()
{
    static const std::array<QString, 12> names = {
        QStringLiteral("января"), QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"), QStringLiteral("мая"), QStringLiteral("июня"),
        QStringLiteral("июля"), QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"), QStringLiteral("декабря")};
    return names;
}

const std::array<QString, 12>& VelmorMonthNames()
{
    // Built once: each month takes its Velmor name, or the Russian genitive name from MonthNames
    // when the installation left that month empty.
    static const std::array<QString, 12> names = [] {
        std::array<QString, 12> filled;
        for (int month = 1; month <= 12; ++month) {
            const QStringView name = velmor::MonthName(month);
            filled[static_cast<std::size_t>(month - 1)] =
                name.isEmpty() ? MonthNames()[static_cast<std::size_t>(month - 1)] : name.toString();
        }
        return filled;
    }();
    return names;
}

const std::array<QString, 7>& DayNames()
{
    // Index 0 is Sunday.
    static const std::array<QString, 7> names = {
        QStringLiteral("Вск"), QStringLiteral("Пнд"), QStringLiteral("Втн"), QStringLiteral("Срд"),
        QStringLiteral("Чтв"), QStringLiteral("Птн"), QStringLiteral("Сбт")};
    return names;
}

QString GetLangText(const TLangString& s, bool second)
{
    return second ? s.sVelmor : s.sRussian;
}

QString LangStringToLine(const TLangString& s)
{
    // For example, {"Да", "Yes", ""} gives "Да\tYes", and {"Да", "", "x;y"} gives "Да§x;y"; empty
    // parts add no separator.
    QString line = s.sRussian;
    if (!s.sVelmor.isEmpty())
        line += u'\t' + s.sVelmor;
    if (!s.sAux.isEmpty())
        line += u'§' + s.sAux;
    return line;
}

void LineToLangString(TLangString& s, QStringView line)
{
    // The split at § comes first, so a TAB after § stays inside aux. For example, "А\tB§x;y" gives
    // "А", "B" and "x;y", while "А§x\ty" gives "А", "" and "x\ty".
    const qsizetype auxAt = line.indexOf(u'§');
    const QStringView texts = auxAt < 0 ? line : line.left(auxAt);
    const QStringView aux = auxAt < 0 ? QStringView() : line.mid(auxAt + 1);
    const qsizetype tabAt = texts.indexOf(u'\t');
    const QStringView russian = tabAt < 0 ? texts : texts.left(tabAt);
    const QStringView velmor = tabAt < 0 ? QStringView() : texts.mid(tabAt + 1);
    // Create trims each of the three parts and replaces the whole record.
    s = TLangString::Create(russian, velmor, aux);
}

void SetRussian(TLangString& s, QStringView text)
{
    s.sRussian = TrimmedWithBreaksAs(text, {});
}

void SetVelmor(TLangString& s, QStringView text)
{
    s.sVelmor = TrimmedWithBreaksAs(text, {});
}

void SetAux(TLangString& s, QStringView text)
{
    // The line breaks inside aux become item separators, so "x\ny" is stored as "x;y".
    s.sAux = TrimmedWithBreaksAs(text, u";");
}

int GetLangMaxLength(const TLangString& s)
{
    // The lengths are counted in QChar (UTF-16) units.
    return static_cast<int>(std::max(s.sRussian.size(), s.sVelmor.size()));
}

int GetLangMask(const TLangString& s)
{
    // For example, both texts filled gives 3, and only Velmor filled gives 2.
    return (s.sRussian.isEmpty() ? 0 : 1) | (s.sVelmor.isEmpty() ? 0 : 2);
}

int GetAuxCount(const TLangString& s)
{
    if (s.sAux.isEmpty())
        return 0;
    // Counts the ";" before the last character and adds one. So "a;b" gives 2, "a;b;" also gives
    // 2, ";" gives 1 and "a" gives 1.
    const QStringView beforeLast = QStringView(s.sAux).chopped(1);
    return static_cast<int>(beforeLast.count(u';')) + 1;
}

void SetMinutesText(int n, TLangString& s)
{
    static const std::array<QString, 3> words = {QStringLiteral("минута"), QStringLiteral("минуты"),
                                                 QStringLiteral("минут")};
    // The Russian word is chosen by n through PluralText; the Velmor word is always words[2].
    SetRussian(s, PluralText(n, words));
    SetVelmor(s, words[2]);
}

QString CardToStr(int card)
{
    // A negative number is no card: its sign is never padded with zeros.
    if (card < 0)
        return QString::number(card);
    // For example, 1234 gives "000001234".
    return PadCardText(QString::number(card));
}

QString PadCardText(QStringView text)
{
    if (text.isEmpty() || text == u"-1")
        return QStringLiteral("-1");
    // A text that is already 9 characters or longer, such as "1234567890", is returned as it is.
    if (text.size() >= kCardDigits)
        return text.toString();
    // Left-pads with zeros to the width, so "42" becomes "000000042".
    return QString(kCardDigits - text.size(), u'0').append(text);
}

} // namespace rudivi
