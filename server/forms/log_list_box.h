#pragma once
// The main window's log list (`lbLog`): each line on the colour of its log
// level, black text 2 pixels from the left, fixed line height 23; a selected
// line is blended with the active-caption colour at 0.4. It keeps the last
// 1000 lines, as the Server's log list does.
#include "server/store/server_log.h"

#include <QListWidget>

namespace rudivi::server {

class TLogListBox : public QListWidget {
public:
    static constexpr int kLineHeight = 23;

    explicit TLogListBox(QWidget* parent = nullptr);

    // Appends the lines, drops the oldest beyond 1000 and selects the newest
    // (scrolled into view), with one repaint for them all.
    void AddLines(const std::vector<TLogLine>& lines);
    // The colour a line is painted with: its own, or blended when selected.
    static QColor PaintColor(const QColor& lineColor, bool selected, const QColor& activeCaption);
};

} // namespace rudivi::server
