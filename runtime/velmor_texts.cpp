#include "runtime/velmor_texts.h"

#include <array>

namespace rudivi::velmor {
namespace {

// ============================================================================
// VELMOR TEXTS: FILLED BY THE INSTALLATION
// Write each text in the second language between the quotes (UTF-8 source).
// Board captions: lines joined by "\n", a line of one blank written " ".
// An empty entry shows the Russian text in its place.
// ============================================================================

const std::array<QStringView, 11> kModeKinds = {
    u"", // 1  Время для выступления
    u"", // 2  Регистрация (поименно)
    u"", // 3  Большинство по Конституции (поименно)
    u"", // 4  Не менее 2/3 по Конституции (поименно)
    u"", // 5  Голосование Рейтинговое
    u"", // 6  Не менее 2/3 от избранных
    u"", // 7  Большинство от проголосовавших
    u"", // 8  Большинство от избранных
    u"", // 9  Большинство по Конституции
    u"", // 10 Не менее 2/3 по Конституции
    u"", // 11 Большинство от избранных (поименно)
};

const std::array<QStringView, 24> kBoardTexts = {
    u"", // 1  ВРЕМЯ / ДЛЯ  ВЫСТУПЛЕНИЯ
    u"", // 2  ВНИМАНИЕ! / ИДЕТ  РЕГИСТРАЦИЯ
    u"", // 3  ПОИМЕННОЕ  ГОЛОСОВАНИЕ ... ОТ  УСТАНОВЛЕННОГО
    u"", // 4  ПОИМЕННОЕ  ГОЛОСОВАНИЕ / НЕ  МЕНЕЕ  2/3 ...
    u"", // 5  ГОЛОСОВАНИЕ / РЕЙТИНГОВОЕ
    u"", // 6  ГОЛОСОВАНИЕ / НЕ  МЕНЕЕ  2/3 ... ИЗБРАННЫХ
    u"", // 7  ГОЛОСОВАНИЕ / ... ПРИНЯВШИХ УЧАСТИЕ
    u"", // 8  ГОЛОСОВАНИЕ / БОЛЬШИНСТВО ... ИЗБРАННЫХ
    u"", // 9  ГОЛОСОВАНИЕ / БОЛЬШИНСТВО ... УСТАНОВЛЕННОГО
    u"", // 10 ГОЛОСОВАНИЕ / НЕ  МЕНЕЕ  2/3 ... УСТАНОВЛЕННОГО
    u"", // 11 ПОИМЕННОЕ  ГОЛОСОВАНИЕ / БОЛЬШИНСТВО ... ИЗБРАННЫХ
    u"", // 12 ЗАПИСЬ / ДЛЯ  ВЫСТУПЛЕНИЯ
    u"", // 13 ВСЕГО  ДЕПУТАТОВ / КВОРУМ / ЗАРЕГИСТРИРОВАНО / НЕ ...
    u"", // 14 ВРЕМЯ / ИСТЕКЛО
    u"", // 15 ПО  КОНСТИТУЦИИ / ЗА / ПРОТИВ / ВОЗДЕРЖАЛИСЬ / НЕ ГОЛОСОВАЛИ
    u"", // 16 ИЗБРАННЫХ  ДЕПУТАТОВ / ЗА / ПРОТИВ / ...
    u"", // 17 ПРОГОЛОСОВАЛО / ЗА / ПРОТИВ / ...
    u"", // 18 ПРОГОЛОСОВАЛО / ЗА
    u"", // 19 КВОРУМ  ЕСТЬ
    u"", // 20 КВОРУМА  НЕТ
    u"", // 21 РЕШЕНИЕ  ПРИНЯТО
    u"", // 22 РЕШЕНИЕ  НЕ  ПРИНЯТО
    u"", // 23 ДЛЯ  ВЫСТУПЛЕНИЯ / ЗАПИСАЛИСЬ
    u"", // 24 пауза
};

const QStringView kSecretPrefix = u""; // ТАЙНОЕ  (keep the trailing blank)

const QStringView kYearWord = u""; // г. (the word after the year in a date)

const std::array<QStringView, 12> kMonthNames = {
    u"", u"", u"", u"", u"", u"", // January .. June
    u"", u"", u"", u"", u"", u"", // July .. December
};

// ============================================================================

template <std::size_t N>
QStringView Entry(const std::array<QStringView, N>& table, int number)
{
    if (number < 1 || static_cast<std::size_t>(number) > N)
        return {};
    return table[static_cast<std::size_t>(number - 1)];
}

} // namespace

QStringView ModeKind(int type) { return Entry(kModeKinds, type); }
QStringView BoardText(int index) { return Entry(kBoardTexts, index); }
QStringView SecretPrefix() { return kSecretPrefix; }
QStringView MonthName(int month) { return Entry(kMonthNames, month); }
QStringView YearWord() { return kYearWord; }

} // namespace rudivi::velmor
