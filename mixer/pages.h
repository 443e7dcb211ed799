// The Mixer's printouts, drawn for the print preview's pages in hundredths of
// a millimetre on an A4 sheet: the current deputy list (DrawDoc) and the hall
// with its numbered seats followed by the list of present deputies
// (DrawHall).
#pragma once

#include "controls/preview_pages.h"
#include "mixer/seat_list.h"

#include <QDateTime>
#include <QImage>
#include <QPicture>
#include <QString>

#include <functional>

namespace rudivi {
class THallPlan;
}

namespace rudivi::mixer {

inline constexpr int kPageWidth = 21000;  // 1/100 mm
inline constexpr int kPageHeight = 29700;
inline constexpr char16_t kFooterText[] = u"документ подготовлен ЮКС Rudivi";

// A page's drawing surface whose resolution is 2540 units per inch, so a
// font's point size turns into hundredths of a millimetre as on the
// printer's canvas.
class THimetricPicture : public QPicture {
protected:
    int metric(PaintDeviceMetric m) const override;
};

// A fresh set of pages for the preview, sized for these units.
inline controls::TPreviewPages MakeMixerPages()
{
    return controls::TPreviewPages(QSizeF(kPageWidth, kPageHeight));
}

// The header text with "\nпо состоянию на " + the time.
QString PrintHeader(const QString& header, const QDateTime& now);

// DrawDoc: the meeting title, the header, the numbered list in columns of
// 80 mm (size 10 beyond 79 items, else 12); a column that would start past
// 120 mm goes on a new page; the footer on every page.
void DrawDoc(controls::TPreviewPages& pages, const QString& title, const QString& header, const TItemList& list,
             const QDateTime& now);

// DrawHall: the title, the header, the plan picture with the list numbers on
// the seats of the listed names (only the list when the picture is empty),
// then the list from the next page on. seatName gives a seat's shown name.
void DrawHall(controls::TPreviewPages& pages, const QString& title, const QString& header, const TItemList& list,
              const THallPlan& plan, const QImage& picture, const std::function<QString(int)>& seatName,
              const QDateTime& now);

} // namespace rudivi::mixer
