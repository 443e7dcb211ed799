// The vocabulary every program shares: the bilingual text record, the seat
// state enumerations and the constant tables of texts (login names, mode
// kinds, event names, vote-state texts, the board's captions, plural words,
// month and day names).
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace rudivi {

// A text for the public in both languages, with auxiliary data (by
// convention a list of items separated by ";").
struct TLangString {
    QString sRussian;
    QString sVelmor;
    QString sAux;

    // Each text trimmed.
    static TLangString Create(QStringView russian, QStringView velmor, QStringView aux = {});
    // Deletes the first character of sVelmor when language is true, else of sRussian.
    void DeleteFirstChar(bool language);

    bool operator==(const TLangString&) const = default;
};

// A seat's registration and vote state (byte values fixed).
enum TVote : std::uint8_t {
    vtAbsent = 0,
    vtNotRegistered = 1,
    vtRegistered = 2,
    vtNone = 3, // registered, no vote
    vtPositive = 4,
    vtNegative = 5,
    vtNeutral = 6,
};
inline constexpr int VoteCount = 7;

// A seat microphone's state (byte values fixed).
enum TMicState : std::uint8_t {
    msAbsent = 0,
    msOn = 1,
    msOff = 2,
    msRequest = 3, // asks to speak
    msNoRequest = 4,
    msVote = 5,
};
using TArrayOfMicState = std::vector<TMicState>;

// A constant table indexed from First to Last, as the tables are numbered
// where they are used. An index outside the table throws std::out_of_range;
// callers with an index from outside check InRange first.
template <typename T, int First, int Last>
class TIndexedTable {
public:
    static_assert(First <= Last);
    static constexpr int Low = First;
    static constexpr int High = Last;
    static constexpr int Count = Last - First + 1;

    template <typename... Items>
    explicit TIndexedTable(Items&&... items) : items_{std::forward<Items>(items)...}
    {
        static_assert(sizeof...(Items) == Count, "a table needs every entry");
    }

    static constexpr bool InRange(int index) { return index >= First && index <= Last; }

    const T& operator[](int index) const
    {
        if (!InRange(index))
            throw std::out_of_range("vocabulary table index " + std::to_string(index));
        return items_[static_cast<std::size_t>(index - First)];
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::array<T, Count> items_;
};

// Texts of the vote states, indexed by TVote.
const TIndexedTable<QString, 0, 6>& VoteTexts();

// The login names of the programs, indexed by module number.
const TIndexedTable<QString, 0, 13>& ModuleNames();
// The module number of a login name (exact match), -1 when there is none.
int ModuleIndex(QStringView loginName);

// The mode types: 1 the speech time, 2 registration, 3 to 11 the vote kinds.
const TIndexedTable<TLangString, 1, 11>& ModeKinds();
// The seconds a mode may run: at least one, at most a day. The Operator
// sends no other, and the Server refuses any other.
inline constexpr std::int64_t kMinModeSeconds = 1;
inline constexpr std::int64_t kMaxModeSeconds = 24 * 60 * 60;

// The event names, indexed by the event code of the results and seat-event tables.
const TIndexedTable<QString, 0, 38>& EventNames();

// The captions of the public board's screens; lines are joined by LF.
const TIndexedTable<TLangString, 1, 24>& BoardTexts();

// Put before a secret vote's title on the board.
const TLangString& SecretPrefix();

// Plural words for counts of deputies (one, few, many), each with a leading blank.
const std::array<QString, 3>& DeputyWords();

// Month names in the genitive (January first) and in the second language.
const std::array<QString, 12>& MonthNames();
const std::array<QString, 12>& VelmorMonthNames();

// Short day names, Sunday first.
const std::array<QString, 7>& DayNames();

// The text of a language: sVelmor when second, else sRussian.
QString GetLangText(const TLangString& s, bool second);

// The one-line form: Russian, TAB and Velmor when Velmor is not empty,
// "§" and aux when aux is not empty.
QString LangStringToLine(const TLangString& s);
// Splits a line at the first "§" (aux) and the part before it at the first
// TAB (Velmor); all three are trimmed.
void LineToLangString(TLangString& s, QStringView line);

// The setters take text from edit boxes: CR LF, a lone CR, a lone LF and the
// paragraph separator U+2029 are one line break for them. SetRussian and
// SetVelmor trim the text and remove every line break; SetAux trims it and
// turns every line break into ";".
void SetRussian(TLangString& s, QStringView text);
void SetVelmor(TLangString& s, QStringView text);
void SetAux(TLangString& s, QStringView text);

// The larger of the lengths of the two languages' texts.
int GetLangMaxLength(const TLangString& s);
// Bit 0 set when the Russian text is not empty, bit 1 when the Velmor text is not.
int GetLangMask(const TLangString& s);
// The number of ";"-separated items of sAux; a trailing ";" starts no item.
int GetAuxCount(const TLangString& s);

// The word for a number of minutes: Russian "минута", "минуты" or "минут" by
// the plural form of n, Velmor "минут" for every n; set through SetRussian and
// SetVelmor, without a leading blank (the shown texts put one after the number).
void SetMinutesText(int n, TLangString& s);

// A card number as text: decimal, left-padded with "0" to 9 characters.
// -1 (no card) stays "-1".
QString CardToStr(int card);
// Pads a card text the same way; "-1" and the empty text give "-1", a text of
// 9 or more characters is returned unchanged.
QString PadCardText(QStringView text);

} // namespace rudivi
