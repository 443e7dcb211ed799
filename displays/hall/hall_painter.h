#pragma once
// Hall's drawing on a QPainter or an image, without widgets: the plan (the
// maroon frame, each seat's outline and microphone circle) and one row of
// the active-speaker list.
#include "runtime/hallplan.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace rudivi::hall {

// The whole plan onto the image (the paint box's pixels): the maroon
// rounded frame around the hall, then every seat without numbers.
void DrawHallPlan(QImage& image, const THallPlan& plan);

// How one speaker row looks.
struct TSpeakerRowStyle {
    QColor background;
    QColor selection; // the system's caption colour
    QColor text;
    QFont font;
};

// One speaker row: the surname on its own line, even rows a shade lighter,
// a selected row blended with the caption colour, a silver line on top.
void DrawSpeakerRow(QPainter& painter, const QRect& row, const QString& text, int index, bool selected,
                    const TSpeakerRowStyle& style);

} // namespace rudivi::hall
