#pragma once
// General helpers the programs share: tick arithmetic, Russian plural forms,
// colour blending, packed integer lists, text routines and the recursive file
// walk. Processes are in os/process.h and killhung.h.
#include <QByteArray>
#include <QByteArrayView>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>

namespace rudivi {

// ---- ticks ----------------------------------------------------------------

// Milliseconds of the monotonic clock, cut to 32 bits: the programs' tick count.
std::uint32_t TickCount();
// Milliseconds from start to now, modulo 2^32, so a wrap of the count is harmless.
std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now);
std::uint32_t TicksSince(std::uint32_t start);

// ---- Russian plurals --------------------------------------------------------

// 1 (one: 1, 21, 101), 2 (few: 2-4, 22-24) or 5 (many: 0, 5-20, 25-30, and
// every number whose last two digits are 11 to 14: 111, 112, 1012).
int PluralForm(long long n);
// forms[0], forms[1] or forms[2] for PluralForm(n) = 1, 2 or 5.
QString PluralText(long long n, const std::array<QString, 3>& forms);

// ---- colours ----------------------------------------------------------------

// A colour as the programs store it: $00BBGGRR, or a system colour $FF0000nn
// (nn the index of the platform colour).
using TColor = std::uint32_t;

// The $00BBGGRR value a system colour stands for on this desktop; other
// values pass unchanged.
TColor ColorToRGB(TColor color);
// Factor (clamped to 0..1) of color1 and the rest of color2, per channel:
// (w * c1) >> 8 + ((256 - w) * c2) >> 8 with w = trunc(factor * 256).
TColor BlendColors(TColor color1, TColor color2, float factor);

// ---- packed integer lists (4 bytes each, little-endian) ---------------------

QByteArray PackInts(const QList<std::int32_t>& values);
// The whole elements of list; a trailing part of fewer than 4 bytes is ignored.
QList<std::int32_t> UnpackInts(QByteArrayView list);
void AddPackedInt(QByteArray& list, std::int32_t value);
// Removes every element equal to value; true when one was removed.
bool RemovePackedInt(QByteArray& list, std::int32_t value);
// 0-based index of the first element equal to value, -1 when none.
int IndexOfPackedInt(QByteArrayView list, std::int32_t value);

// An item of a string list that carries an integer beside its text (a list
// of names with their seats, for example).
struct TStringObject {
    QString text;
    std::int32_t object = 0;
};
using TStringObjects = QList<TStringObject>;
// s := the integers of the items, in item order, as a packed integer list.
void ObjectsToPackedInts(const TStringObjects& list, QByteArray& s);

// ---- texts ------------------------------------------------------------------

// The UTF-16 code units of w, two bytes each (low byte first), and back; an
// odd last byte is ignored.
QByteArray WideToBytes(const QString& w);
QString BytesToWide(QByteArrayView s);

// 1-based position of the last occurrence of sub in s; 0 when none (an empty
// sub occurs nowhere).
int LastPos(QStringView sub, QStringView s);
// The text before the first delim; s when delim is absent or empty.
QString TextBefore(const QString& s, const QString& delim);
// The text after the first delim1 up to the first following delim2 (to the
// end when delim2 is absent); empty when delim1 is absent or empty.
QString TextBetween(const QString& s, const QString& delim1, const QString& delim2);

// The separators of GetTextItem: TAB, line feed, ":" and ";".
inline const QString kTextItemSeparators = QStringLiteral("\t\n:;");

// Item n (from 1) of s. Blanks and control characters at the end of s are
// dropped first. An item runs up to the next separator character; a double
// quote starts a part taken literally up to the next double quote (the quotes
// are dropped). After an item, blanks are skipped and then one separator.
// Blanks at the start of an item stay. Characters above code 255 are never
// separators. Empty when n < 1 or the item does not exist.
QString GetTextItem(const QString& s, int n);
QString GetTextItemEx(const QString& s, int n, const QString& separators);
// GetTextItem(s, 1), deleting that many characters plus one from the front of s.
QString CutFirstItem(QString& s);
QString CutFirstItemEx(QString& s, const QString& separators);

// ---- misc -------------------------------------------------------------------

// a[i] := i, then a Fisher-Yates shuffle from the end.
void ShuffleIndexes(QList<int>& a);

// Called for each file of a walk with the folder it lies in; false stops the
// remaining files of that folder (its subfolders are still walked).
using FileWalkCallback = std::function<bool(const QFileInfo& file, const QString& folder)>;
// Lists folder for mask ("*.*" is every name): each folder among the matches
// (other than "." and "..") is walked with "*.*", each other entry goes to the
// callback. Symbolic links to folders are not followed, so a link loop cannot
// walk forever. The result is the conjunction of this folder's callbacks.
bool FindFilesRecursive(const QString& folder, const QString& mask, const FileWalkCallback& callback);

// The parts of an address "protocol://user:password@host:port/path".
// Protocol is the text before the first "://" (the whole address without
// one). The user info ends at the last "@" (a host holds none), so a password
// may hold "/", "@", ":" and "%"; it is cut at its first ":" into User and
// Password, and taken as written (no percent decoding). A user name holding
// "/" makes no user info: that "@" is part of the path. Host ends at its
// first "/" (the rest is Path) and then at its first ":" (the rest, read as
// an integer, is Port; 0 for none or a text that is not a number).
struct TUrlParts {
    QString Protocol;
    QString User;
    QString Password;
    QString Host;
    QString Path;
    int Port = 0;
};
TUrlParts ParseURL(const QString& url);

} // namespace rudivi
