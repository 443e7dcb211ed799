/*
 * Paints the Chairman's copy of the board and the agenda preview onto a caller's QPainter, working
 * only from a TChairmanScreen value and the window's font, and steps that value's countdown bar.
 * PaintChairmanScreen clears to white, draws the chapter when the board state is 0, then picks one
 * layout by BoardState: the speech countdown with its bar, four centred captions, or a result
 * table. Each layout first sets a SizedFont, and the window's font is set back at the end.
 * ChairmanTimerStep advances ElapsedTicks once per call and tells the caller whether to repaint
 * only the bar, through PaintChairmanBar, or the whole screen. The TextOut helpers take the top of
 * the text, not its baseline, and measure with the painter's current font, so the font has to be
 * set before they are called.
 */
#include "controls/second_screen.h"

#include "runtime/myfuncs.h"
#include "runtime/numbers.h"
#include "runtime/text_layout.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace rudivi::controls {

namespace {

// Item n of a board text's Russian lines; empty for a number outside the table.
QString BoardItem(int text, int n)
{
    // The range check comes first, so a kind the board table lacks gives an empty string, which
    // TextOutLeft then skips without drawing.
    if (!BoardTexts().InRange(text))
        return {};
    return GetTextItem(BoardTexts()[text].sRussian, n);
}

void CenteredItems(QPainter& canvas, int text, int count)
{
    for (int n = 1; n <= count; ++n)
        TextOutCenter(canvas, 400, 150 + 70 * (n - 1), BoardItem(text, n));
}

void PaintResult(QPainter& canvas, const TChairmanScreen& s, const QSize& size)
{
    // Result kind 18 has its own two-row layout, with only Texts[1] as a value and no decision
    // line beneath it.
    if (s.ResultKind == 18) {
        TextOutLeft(canvas, 80, 230, BoardItem(18, 1));
        TextOutLeft(canvas, 80, 370, BoardItem(18, 2));
        TextOutRight(canvas, 730, 370, s.Texts[1]);
        return;
    }
    if (!BoardTexts().InRange(s.ResultKind))
        return; // a kind the board has no captions for: nothing to label
    // Four caption rows at y 160, 230, 300 and 370: captions start at x 40, and Texts[0..3] end at
    // x 770.
    for (int n = 1; n <= 4; ++n) {
        const int y = 160 + 70 * (n - 1);
        TextOutLeft(canvas, 40, y, BoardItem(s.ResultKind, n));
        TextOutRight(canvas, 770, y, s.Texts[static_cast<std::size_t>(n - 1)]);
    }
    // The yellow rule runs at y 440 from 30 pixels inside each edge, so it follows the window's
    // width and not the fixed 800.
    canvas.setPen(QPen(Qt::yellow, 4));
    canvas.drawLine(30, 440, size.width() - 30, 440);
    // For a state other than 13 or 15, DecisionText gives 0, and the line is then item 1 of board
    // text 0.
    const int decision = DecisionText(s.BoardState, s.Passed);
    canvas.setPen(s.Passed ? QColor(Qt::green) : QColor(Qt::red));
    TextOutLeft(canvas, 60, 460, BoardItem(decision, 1));
}

} // namespace

// Ticks, ResultKind and the chapter are left as they are, so after this call PaintChairmanScreen
// shows the chapter again.
void AllHide(TChairmanScreen& screen)
{
    screen.BoardState = 0;
    screen.Seconds = 0;
    screen.Texts = {};
    screen.Passed = false;
}

int DecisionText(int boardState, bool passed)
{
    if (boardState == 13)
        return passed ? 19 : 20;
    if (boardState == 15)
        return passed ? 21 : 22;
    return 0;
}

QFont SizedFont(const QFont& font, int pointSize)
{
    QFont sized = font;
    // Points to pixels at 96 dpi, rounded to the nearest pixel by adding half of 72. For example,
    // 32 points gives (3072 + 36) / 72 = 43 pixels, and 36 points gives 48. The result is never
    // below 1.
    sized.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
    return sized;
}

void TextOutLeft(QPainter& canvas, int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    // The ascent turns the top y the callers pass into the baseline that drawText needs.
    const QFontMetrics metrics(canvas.font());
    canvas.drawText(QPoint(x, y + metrics.ascent()), text);
}

void TextOutCenter(QPainter& canvas, int x, int y, const QString& text)
{
    // The width is measured with the painter's font at the time of the call, so centring is right
    // only once the font for this text is set.
    TextOutLeft(canvas, x - QFontMetrics(canvas.font()).horizontalAdvance(text) / 2, y, text);
}

void TextOutRight(QPainter& canvas, int x, int y, const QString& text)
{
    TextOutLeft(canvas, x - QFontMetrics(canvas.font()).horizontalAdvance(text), y, text);
}

void PaintChairmanBar(QPainter& canvas, const TChairmanScreen& s)
{
    // The split is ElapsedTicks / TotalTicks of the bar's 736 pixels, computed in 64 bits so the
    // product cannot overflow. For example, 30 of 120 ticks gives 30 * 736 / 120 = 184 red pixels
    // and 552 green ones. The clamp keeps an elapsed count above the total from drawing past the
    // bar.
    const int width = kChairmanBar.width();
    // Without ticks the bar is full: nothing to divide by.
    const int split = s.TotalTicks <= 0
                          ? width
                          : static_cast<int>(std::clamp<long long>(
                                static_cast<long long>(s.ElapsedTicks) * width / s.TotalTicks, 0, width));
    const int left = kChairmanBar.left(), top = kChairmanBar.top(), bottom = kChairmanBar.bottom();
    // save/restore returns the caller's pen and brush, because the bar is also painted on its own
    // from the tick.
    canvas.save();
    if (split > 0) {
        canvas.setPen(QPen(ColorFromBGR(kBarRedPenBGR), 1));
        canvas.setBrush(Qt::red);
        // QRect from two points includes both corners, hence the - 1; the red part covers columns
        // left .. left + split - 1, and the green part starts right after it.
        canvas.drawRect(QRect(QPoint(left, top), QPoint(left + split - 1, bottom)));
    }
    if (split < width) {
        canvas.setPen(QPen(ColorFromBGR(kBarGreenBGR), 1));
        canvas.setBrush(ColorFromBGR(kBarGreenBGR));
        canvas.drawRect(QRect(QPoint(left + split, top), QPoint(left + width - 1, bottom)));
    }
    canvas.restore();
}

void PaintChairmanScreen(QPainter& canvas, const TChairmanScreen& s, const QSize& size, const QFont& font)
{
    // The whole client area is filled white on each paint, so a layout never leaves traces of the
    // previous state.
    canvas.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // The chapter shows only while nothing else is on the board, and only its Russian text is
    // used.
    if (s.BoardState == 0 && !s.Chapter.sRussian.isEmpty()) {
        canvas.setFont(SizedFont(font, s.ChapterFontSize));
        canvas.setPen(QColor(0, 0, 128)); // navy
        DrawTextInRect(canvas, s.Chapter.sRussian, QRect(QPoint(0, 0), size), 2, 2);
        canvas.setFont(font);
    }
    // Captions draw in black; PaintResult later changes the pen for its rule and decision line.
    canvas.setPen(Qt::black);
    const int state = s.BoardState;
    if (state == 1) {
        canvas.setFont(SizedFont(font, 32));
        CenteredItems(canvas, 1, 2);
        // Whole minutes, rounded down: 150 seconds shows as 2, and 59 seconds as 0.
        const int minutes = s.Seconds / 60;
        TextOutCenter(canvas, 400, 290,
                      QString::number(minutes) +
                          PluralText(minutes, {QStringLiteral(" минута"), QStringLiteral(" минуты"),
                                               QStringLiteral(" минут")}));
        PaintChairmanBar(canvas, s);
    } else if ((state >= 2 && state <= 11) || state == 14) {
        canvas.setFont(SizedFont(font, 32));
        CenteredItems(canvas, state, 4);
        // State 14 shows its captions without the bar, because the countdown that fed the bar has
        // ended.
        if (state != 14)
            PaintChairmanBar(canvas, s);
    } else if (state == 13 || state == 15) {
        canvas.setFont(SizedFont(font, 36));
        PaintResult(canvas, s, size);
    }
    // Each branch set its own size, so the window's font is restored for whatever paints after
    // this.
    canvas.setFont(font);
}

// Driven every 100 ms by the window's timer; the caller stops that timer when stopTimer comes back
// true.
TScreenRepaint ChairmanTimerStep(TChairmanScreen& s, bool& stopTimer)
{
    stopTimer = false;
    // With TotalTicks 0 or less, the very first call ends the countdown without counting a tick.
    if (s.ElapsedTicks >= s.TotalTicks) {
        stopTimer = true;
        // Only the speech countdown turns into state 14 and needs a whole repaint; a countdown in
        // any other state just stops with nothing to repaint.
        if (s.BoardState == 1) {
            s.BoardState = 14;
            return TScreenRepaint::Whole;
        }
        return TScreenRepaint::Nothing;
    }
    // The tick is counted before the bar repaint, so the last call that returns Bar leaves
    // ElapsedTicks equal to TotalTicks and a fully red bar.
    ++s.ElapsedTicks;
    return TScreenRepaint::Bar;
}

int AgendaPreviewFontSize(int fontSize, const TLangString& chapter)
{
    const int length = GetLangMaxLength(chapter);
    // Each threshold is checked on its own: 360 characters passes 300 and 350, so a size of 30
    // becomes 22; 401 characters lowers it by 12.
    for (const int limit : {300, 350, 400})
        if (length > limit)
            fontSize -= 4;
    return fontSize;
}

QString AgendaPreviewLabel(int language, int fontSize)
{
    // Language 1 is the Velmor name, and any other value gives Russian. The size is halved with
    // integer division, so 31 shows as 15.
    return QString::fromUtf8(language == 1 ? kVelmorLanguageName : kRussianLanguageName) +
           QStringLiteral(", высота шрифта ") + QString::number(fontSize / 2);
}

void PaintAgendaPreview(QPainter& canvas, const TLangString& chapter, int language, int fontSize, const QSize& size)
{
    // Language 1 selects the Velmor text, as in AgendaPreviewLabel; an empty text paints nothing
    // and leaves the painter untouched.
    const QString text = GetLangText(chapter, language == 1);
    if (text.isEmpty())
        return;
    // The painter's font is restored at the end, whichever branch runs.
    const QFont kept = canvas.font();
    QFont arial(QStringLiteral("Arial"));
    canvas.setPen(Qt::white);
    // A text that starts with a line break gets a fixed 78-point font and a rectangle starting 90
    // pixels above the top, instead of the sized and centred layout below.
    if (text.startsWith(QLatin1Char('\n'))) {
        canvas.setFont(SizedFont(arial, 78));
        DrawTextInRect(canvas, text, QRect(QPoint(10, -90), QPoint(size.width() - 10, size.height())), 2, 2);
    } else {
        canvas.setFont(SizedFont(arial, fontSize));
        // A zero-height rectangle 48 pixels in from each side, so that CalcTextRect measures how
        // tall the wrapped text comes out at this width.
        QRect measured(QPoint(48, 0), QPoint(size.width() - 48, 0));
        CalcTextRect(canvas, text, measured, 2);
        // The height is capped 60 pixels above the bottom. For example, on a 600-pixel preview a
        // text measuring to 200 starts at (600 - 200) / 2 - 18 = 182, and one measuring to 700 is
        // capped at 540 and starts at 12.
        const int b = std::min(measured.bottom(), size.height() - 60);
        DrawTextInRect(canvas, text,
                       QRect(QPoint(48, (size.height() - b) / 2 - 18), QPoint(size.width() - 48, size.height())), 2,
                       0);
    }
    canvas.setFont(kept);
}

} // namespace rudivi::controls
