// The Velmor texts of the shared vocabulary. The installation writes them into
// the one table in velmor_texts.cpp; an entry left empty there is taken from
// the Russian column, so that every bilingual entry has a second text.
#pragma once

#include <QStringView>

namespace rudivi::velmor {

// Mode type 1..11; empty when the installation left it unfilled or the type
// is out of range.
QStringView ModeKind(int type);
// Board caption 1..24, lines joined by LF.
QStringView BoardText(int index);
// Put before a secret vote's title.
QStringView SecretPrefix();
// Month 1..12 as written in a Velmor date.
QStringView MonthName(int month);
// The word for "year" that stands between the year and the day in a Velmor date.
QStringView YearWord();

} // namespace rudivi::velmor
