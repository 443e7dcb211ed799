// Laying out long texts for drawing, and cutting strings at separators.
// Free functions without state.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

class QAbstractItemModel;
class QPainter;

namespace rudivi {

// Inserts line feeds so that lines break at separators (TAB, blank, "!", ",",
// ".", ";", "?") once a line would pass maxLen characters; a final word of at
// most four characters moves to the next line with its neighbour. Existing
// line feeds stay breaks (white space around them is dropped); each line ends
// with a bare LF. A text without separators and line feeds comes back
// unchanged. Every cut removes at least one character, so any maxLen ends.
QString WrapLines(QStringView text, int maxLen);

// Horizontal alignment: 0 left, 1 right, 2 centred. Vertical: 0 top, 1 bottom,
// 2 centred. Other values count as 0.
// Draws the text wrapped to the rectangle's width (as WrapLines by the share
// of the width the whole text would need) with word break and no prefix
// processing. Nothing is drawn for an empty text.
void DrawTextInRect(QPainter& canvas, QStringView text, const QRect& rect, std::uint8_t horzAlign,
                    std::uint8_t vertAlign);

// Sets rect's right and bottom (left and top stay) to what the text, wrapped
// as DrawTextInRect wraps it, needs. An empty text leaves rect unchanged.
void CalcTextRect(const QFontMetrics& metrics, QStringView text, QRect& rect, std::uint8_t horzAlign);
void CalcTextRect(QPainter& canvas, QStringView text, QRect& rect, std::uint8_t horzAlign);

// Gives the height of the list item at index (the list's measuring handler).
using TMeasureItem = std::function<int(int index)>;

// Sets every item's height anew from the handler (as its size hint, width
// kept). Nothing happens without a list or without a handler.
void RemeasureListItems(QAbstractItemModel* box, const TMeasureItem& onMeasureItem);

// The text after the last delim; s itself when delim does not occur or is empty.
QString TextAfterLast(QStringView s, QStringView delim);

// before := the text before the first delim, after := the text after it;
// without delim, before := s and after is empty. s may view before's text.
void SplitText(QStringView s, QStringView delim, QString& before, QString& after);

} // namespace rudivi
