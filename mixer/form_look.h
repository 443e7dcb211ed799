// How the Mixer's window draws what it owns, without widgets: the items of
// the seat lists, the tabs of both page controls, the status panels and the
// images of the link icons. The forms paint through these functions, so the
// rules are tested on plain images.
#pragma once

#include "runtime/hallplan.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QPainter;

namespace rudivi::mixer {

// ---- the seat lists (listRequest, listRequest2, listActive, listHist) ----

// The item's text starts this many pixels right of the item's left edge.
inline constexpr int kItemTextLeft = 2;

// The colours the list box itself would use.
struct TListColours {
    QColor window = Qt::white;        // an item that is not selected
    QColor highlightText = Qt::white; // the text of a selected item of no state
};

// The text colour of an item whose object is `seat`: on red, a request lime
// when selected and green otherwise, any other state the highlight text
// colour when selected and black otherwise. Nothing for an object that is no
// seat of the table.
std::optional<QColor> SeatItemTextColour(const THallPlan& plan, int seat, bool selected,
                                         const TListColours& colours);

// Draws one item: a selected item on black, the text in its seat's colour at
// kItemTextLeft, vertically centred. False when the item cannot be drawn so
// (its object is no seat): its text is then drawn grey.
bool DrawSeatListItem(QPainter& painter, const QRect& rect, const QString& text, const THallPlan& plan,
                      int seat, bool selected, const TListColours& colours);

// The system log line for an item that could not be drawn.
QString DrawItemErrorText(const QString& listName, int index);

// ---- the tabs ----

inline constexpr std::uint32_t kTabInactiveFill = 0x93DEC3; // $00BBGGRR
inline constexpr std::uint32_t kTabLostFill = 0x9393FF;
// The deputy page control's tab of the lost deputies.
inline constexpr int kLostTabIndex = 3;

// PageControl1 (at the bottom): an inactive tab's fill; nothing for the
// active tab, which keeps the control's own face.
std::optional<QColor> PageControl1TabFill(bool active);
// PageControl2 (the deputy tabs, on the left): the lost tab while its list
// is not empty, whether active or not; every other inactive tab.
std::optional<QColor> PageControl2TabFill(int index, bool active, bool lostNotEmpty);

// A caption centred across the tab, its top 1 pixel below the tab's top.
void DrawTabCaption(QPainter& painter, const QRect& tab, const QString& caption);
// A caption turned by 90 degrees (read from the bottom up), the top of its
// letters 2 pixels from the tab's left edge, centred on the text's width
// between the tab's top and bottom. A caption longer than the tab less
// kTurnedCaptionEnds at each end is drawn smaller (down to 6 points), and cut
// with an ellipsis only below that.
inline constexpr int kTurnedCaptionEnds = 1;
void DrawTurnedTabCaption(QPainter& painter, const QRect& tab, const QString& caption);

// ---- the status bar ----

inline constexpr std::array<int, 4> kStatusPanelWidths{263, 228, 228, 88};
inline constexpr int kClockPanel = 0;
inline constexpr int kServerPanel = 1;
inline constexpr int kUnitPanel = 2;
inline constexpr std::uint32_t kClockPanelFill = 0xA0FFA0; // $00BBGGRR
inline constexpr std::uint32_t kUnitPanelFill = 0xC0FFFF;
inline constexpr char16_t kUnitPanelWaiting[] = u"Ждите...";

// ---- the link icons (ImageList1) ----

// 0: no Server link; 1 and 2 alternate while the Server answers (a screen
// lit in two greens). 3: no central unit; 4 and 5 alternate while the unit
// keeps the link (a green microphone, 5 sounding). The no-link images are
// grey and struck through in red.
inline constexpr int kImageCount = 6;
inline constexpr int kImageSize = 24;
QImage MixerImage(int index);

} // namespace rudivi::mixer
