#pragma once
// Call's printout of the two request lists: pages for the print preview,
// drawn in hundredths of a millimetre on A4. A list longer than a page
// continues on the next one; every page carries the footer.
#include "controls/preview_pages.h"
#include "displays/call/call_desk.h"

#include <QDateTime>

namespace rudivi::call {

inline constexpr double kPageWidth = 21000;  // A4, 0.01 mm
inline constexpr double kPageHeight = 29700;
inline constexpr int kLastTextRow = 280;     // rows (mm) a text may reach
inline constexpr int kFooterRow = 290;
inline constexpr char kFooterText[] = "документ подготовлен ЮКС Rudivi";

// Fills the pages (BeginBuild .. EndBuild) from the desk's title, chapter
// and request lists as of `now`.
void DrawDoc(controls::TPreviewPages& pages, const TCallDesk& desk, const QDateTime& now);

} // namespace rudivi::call
