/*
 * Paints one board window from BoardModel. Paint clears the record of drawn texts and draws the
 * video frame if one is given. It then draws the idle speaker or chapter, the photo, and last the
 * screen of the current board state. Every text goes through TextOut or TextInRect, which draw in
 * the colour and font last set by SetFont and append a TDrawnText, so SetFont must come before
 * each group of texts. Positions are fixed for the 1920 x 1080 layout, only right edges follow the
 * main window's width, and every label comes from BoardTexts in the window's language.
 */
#include "displays/boardex/board_painter.h"

#include "displays/kit/display_texts.h"
#include "runtime/datetime_format.h"
#include "runtime/str_utils.h"
#include "runtime/text_layout.h"

#include <QFontMetrics>

namespace rudivi::boardex {
namespace {

// Fixed coordinates of the 1920-pixel layout; the bar's right and bottom are one past the pixels
// drawn, and kBarSpan comes to 1766 pixels.
constexpr int kBoardWidth = 1920;
constexpr int kBarLeft = 77;
constexpr int kBarRight = 1843;
constexpr int kBarTop = 810;
constexpr int kBarBottom = 907;
constexpr int kBarSpan = kBarRight - kBarLeft;
constexpr int kResultFont = 56;
constexpr int kCountdownFont = 64;
constexpr int kSpeakerFont = 84;
constexpr int kLeadingLineFeedFont = 78;
constexpr int kCaptionFont = 28;

// The platform's Rectangle: outline in the pen, inside in the brush, the
// right and bottom edges excluded.
void FillBar(QPainter& canvas, int left, int right, const QColor& fill, const QColor& pen)
{
    // An empty or inverted span draws nothing, as when no tick has elapsed and the red part starts
    // and ends at kBarLeft.
    if (right <= left)
        return;
    canvas.setPen(QPen(pen, 1));
    canvas.setBrush(fill);
    canvas.drawRect(QRect(QPoint(left, kBarTop), QPoint(right - 1, kBarBottom - 1)).adjusted(0, 0, -1, -1));
}

} // namespace

QString ShareText(int value, int total)
{
    // A zero total gives a bare "0" with no percent sign and no division.
    if (total == 0)
        return QStringLiteral("0");
    // Truncates to tenths of a percent in 64 bits, so value x 1000 cannot overflow: 1 of 3 gives
    // 333, written 33.3 and then with the settings' separator.
    const std::int64_t permille = std::int64_t(value) * 1000 / total;
    QString text = QString::number(double(permille) / 10.0, 'f', 1);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text + QLatin1Char('%');
}

QString DurationText(int seconds, bool velmor)
{
    QString text;
    // 125 seconds gives "2 <minute word> 5 сек"; under a minute the text starts with a space, and
    // whole minutes leave out the seconds part.
    const int minutes = seconds / 60;
    if (minutes > 0) {
        TLangString word;
        SetMinutesText(minutes, word);
        text = QString::number(minutes) + QLatin1Char(' ') + GetLangText(word, velmor);
    }
    if (seconds % 60 > 0)
        text += QLatin1Char(' ') + QString::number(seconds % 60) + QStringLiteral(" сек");
    return text;
}

int FontPixels(int pointSize)
{
    // Rounds half up, because 36 is half of 72: 64 points give 85 pixels (85.33) and 56 points
    // give 75 pixels (74.67).
    return (pointSize * 96 + 36) / 72;
}

QString BoardPainter::Item(int boardText, int n) const
{
    // A board text number outside the table gives an empty line instead of an out-of-range read.
    if (!BoardTexts().InRange(boardText))
        return {};
    return displays::CaptionLine(GetLangText(BoardTexts()[boardText], FVelmor), n);
}

void BoardPainter::SetFont(QPainter& canvas, int size, const QColor& color, const QString& family)
{
    QFont font(family);
    font.setBold(true);
    // At least one pixel, so a zero or negative size still yields a usable font.
    font.setPixelSize(std::max(1, FontPixels(size)));
    canvas.setFont(font);
    canvas.setPen(color);
    // Size, family and colour are kept for the records that TextOut and TextInRect append.
    FFontSize = size;
    FFamily = family;
    FColor = color;
}

void BoardPainter::TextOut(QPainter& canvas, int x, int y, const QString& text)
{
    const QFontMetrics metrics(canvas.font());
    canvas.setPen(FColor);
    // y is the text's top, but drawText places the baseline, so the ascent is added; the recorded
    // box starts at (x, y).
    canvas.drawText(QPoint(x, y + metrics.ascent()), text);
    FDrawn.push_back({text, QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), FColor, FFontSize, FFamily});
}

void BoardPainter::TextOutCenter(QPainter& canvas, int x, int y, const QString& text)
{
    // Centring and right alignment shift x by the text's advance in the current font, then go
    // through TextOut, so the record holds the shifted box.
    TextOut(canvas, x - QFontMetrics(canvas.font()).horizontalAdvance(text) / 2, y, text);
}

void BoardPainter::TextOutRight(QPainter& canvas, int x, int y, const QString& text)
{
    TextOut(canvas, x - QFontMetrics(canvas.font()).horizontalAdvance(text), y, text);
}

void BoardPainter::TextInRect(QPainter& canvas, const QString& text, const QRect& rect, int horz, int vert)
{
    canvas.setPen(FColor);
    DrawTextInRect(canvas, text, rect, std::uint8_t(horz), std::uint8_t(vert));
    // Empty texts are not recorded, so the record lists only texts that show.
    if (!text.isEmpty())
        FDrawn.push_back({text, rect, FColor, FFontSize, FFamily});
}

void BoardPainter::Paint(QPainter& canvas, bool velmor, QSize windowSize, int mainWidth, TFrameSource* frame)
{
    // The record describes only this call's drawing.
    FDrawn.clear();
    FVelmor = velmor;
    FSize = windowSize;
    // A non-positive main width falls back to the full board width.
    FWidth = mainWidth > 0 ? mainWidth : kBoardWidth;
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    if (frame)
        frame->DrawFrame(canvas);
    // The photo is drawn in every state, after the idle texts and before the state's screen; a
    // state not matched below, such as 12, shows only the frame and the photo.
    if (FModel.BoardState() == bsIdle)
        PaintIdle(canvas);
    PaintPhoto(canvas);
    const int state = FModel.BoardState();
    if (state == bsSpeech)
        PaintSpeech(canvas);
    else if ((state >= bsRegistration && state <= bsLastMode) || state == bsTimeOver)
        PaintCountdown(canvas);
    else if (state == bsRegistResult)
        PaintRegistration(canvas);
    else if (state == bsVoteResult)
        PaintVote(canvas);
}

void BoardPainter::PaintIdle(QPainter& canvas)
{
    const QString speaker = GetLangText(FModel.Speaker(), FVelmor);
    // A speaker name wins over the chapter and is set in a box running 240 pixels past each side
    // of the window.
    if (!speaker.isEmpty()) {
        SetFont(canvas, kSpeakerFont, BoardColors::White);
        TextInRect(canvas, speaker, QRect(QPoint(-240, 360), QPoint(FWidth + 240, 1008)), 2, 0);
        return;
    }
    const QString chapter = GetLangText(FModel.Chapter(), FVelmor);
    if (chapter.isEmpty())
        return;
    const int height = FSize.height();
    // A chapter starting with a line feed uses fixed 78-point text in a box lifted 90 pixels above
    // the top, where the blank first line falls.
    if (chapter.startsWith(QLatin1Char('\n'))) {
        SetFont(canvas, kLeadingLineFeedFont, BoardColors::White, kChapterFontFamily);
        TextInRect(canvas, chapter, QRect(QPoint(10, -90), QPoint(FWidth - 10, height)), 2, 0);
        return;
    }
    SetFont(canvas, FModel.ChapterFontSize(), BoardColors::White, kChapterFontFamily);
    // Otherwise the text is measured on a one-pixel-high box, its height capped at the window
    // height less 60, and centred 18 pixels high: 300 pixels of text on a height of 1080 put its
    // top at 372.
    QRect measured(QPoint(48, 0), QPoint(FWidth - 48, 1));
    CalcTextRect(canvas, chapter, measured, 2);
    const int textHeight = std::min(measured.bottom() - measured.top(), height - 60);
    TextInRect(canvas, chapter, QRect(QPoint(48, (height - textHeight) / 2 - 18), QPoint(FWidth - 48, height)), 2, 0);
}

void BoardPainter::PaintPhoto(QPainter& canvas)
{
    const QImage& photo = FModel.Photo();
    if (photo.isNull())
        return;
    // The photo has a fixed place at the left; its caption is centred under the photo's middle at
    // y 702, whatever the photo's height.
    canvas.drawImage(QPoint(48, 252), photo);
    SetFont(canvas, kCaptionFont, BoardColors::White);
    TextOutCenter(canvas, 48 + photo.width() / 2, 702, FModel.PhotoCaption());
}

void BoardPainter::PaintSpeech(QPainter& canvas)
{
    SetFont(canvas, kCountdownFont, BoardColors::White);
    const QString duration = DurationText(FModel.ModeSeconds(), FVelmor);
    const QString speaker = GetLangText(FModel.Speaker(), FVelmor);
    // With a speaker, the title and duration move down and the name is set from y 126; without
    // one, they take the upper rows.
    if (!speaker.isEmpty()) {
        TextOutCenter(canvas, 960, 486, Item(1, 1));
        TextOutCenter(canvas, 960, 594, Item(1, 2));
        TextOutCenter(canvas, 960, 684, duration);
        SetFont(canvas, kSpeakerFont, BoardColors::White);
        TextInRect(canvas, speaker, QRect(QPoint(-240, 126), QPoint(FWidth + 240, 1008)), 2, 0);
    } else {
        TextOutCenter(canvas, 960, 270, Item(1, 1));
        TextOutCenter(canvas, 960, 396, Item(1, 2));
        TextOutCenter(canvas, 960, 522, duration);
    }
    PaintBar(canvas);
}

void BoardPainter::PaintCountdown(QPainter& canvas)
{
    const int state = FModel.BoardState();
    SetFont(canvas, kCountdownFont, BoardColors::White);
    QString title = Item(state, 1);
    // Among the countdowns, only states 5 through 10 get the secret prefix.
    if (FModel.Secret() && state >= 5 && state <= 10)
        title = GetLangText(SecretPrefix(), FVelmor) + title;
    TextOutCenter(canvas, 960, 270, title);
    TextOutCenter(canvas, 960, 396, Item(state, 2));
    TextOutCenter(canvas, 960, 522, Item(state, 3));
    TextOutCenter(canvas, 960, 648, Item(state, 4));
    // The time-over screen keeps its texts but shows no bar.
    if (state != bsTimeOver)
        PaintBar(canvas);
}

void BoardPainter::PaintRegistration(QPainter& canvas)
{
    const auto& result = FModel.ResultTexts();
    // Row 0 is the total; a text that is not a number counts as zero, which makes every share a
    // bare "0".
    const int total = StrToIntDef(result[0], 0);
    SetFont(canvas, kResultFont, BoardColors::White);
    // Only in the first row do the labels sit 8 pixels lower than the numbers.
    const int labelY[] = {288, 414, 540, 666};
    const int numberY[] = {280, 414, 540, 666};
    for (int i = 0; i < 4; ++i) {
        TextOut(canvas, 72, labelY[i], Item(bsRegistResult, i + 1));
        TextOutRight(canvas, 1536, numberY[i], result[std::size_t(i)]);
    }
    SetFont(canvas, kResultFont, BoardColors::Yellow);
    // Shares in yellow for rows 1 to 3, taken against the total; row 0 has none.
    for (int i = 1; i < 4; ++i)
        TextOutRight(canvas, 1848, numberY[i], ShareText(StrToIntDef(result[std::size_t(i)], 0), total));
    // The verdict uses board texts 19 and 20 for passed and failed.
    if (FSettings.showResult)
        PaintDecision(canvas, 792, 19, 20);
}

void BoardPainter::PaintVote(QPainter& canvas)
{
    const int kind = FModel.ResultKind();
    // Only kinds 15 to 18 have a layout; any other kind leaves the result screen empty apart from
    // the frame and the photo.
    if (kind >= 100 || kind < 15 || kind > kRatingKind)
        return;
    const auto& result = FModel.ResultTexts();
    SetFont(canvas, kResultFont, BoardColors::White);
    // The rating kind shows two labels and only the "for" count, with no shares and no decision.
    if (kind == kRatingKind) {
        TextOut(canvas, 192, 414, Item(kind, 1));
        TextOut(canvas, 192, 666, Item(kind, 2));
        TextOutRight(canvas, 1752, 666, result[1]);
        return;
    }
    const bool notVoted = FModel.ShowNotVoted();
    // The not-voted row adds a fifth line, so every row moves up 60 pixels and the decision line
    // moves down 60, to 852.
    const int s = notVoted ? 60 : 0;
    const int rows = notVoted ? 5 : 4;
    const int labelY[] = {288, 414, 540, 666, 792};
    const int numberY[] = {280, 414, 540, 666, 792};
    for (int i = 0; i < rows; ++i) {
        TextOut(canvas, 72, labelY[i] - s, Item(kind, i + 1));
        TextOutRight(canvas, 1536, numberY[i] - s, result[std::size_t(i)]);
    }
    const int total = StrToIntDef(result[0], 0);
    SetFont(canvas, kResultFont, BoardColors::Yellow);
    for (int i = 1; i < 4; ++i)
        TextOutRight(canvas, 1848, numberY[i] - s, ShareText(StrToIntDef(result[std::size_t(i)], 0), total));
    if (notVoted) {
        const int base = FModel.Base();
        // The not-voted share is taken of Base, not of the total: a zero total gives "0", a base
        // below 1 gives a zero share from ShareText(0, 1), and 50 of a base of 200 gives 25.0
        // percent.
        const QString share = total == 0 ? QStringLiteral("0")
                              : base < 1 ? ShareText(0, 1)
                                         : ShareText(StrToIntDef(result[4], 0), base);
        TextOutRight(canvas, 1848, 792 - s, share);
    }
    if (FSettings.showResult)
        PaintDecision(canvas, 792 + s, 21, 22);
}

void BoardPainter::PaintDecision(QPainter& canvas, int y, int passedText, int failedText)
{
    // An 8-pixel yellow rule with round caps across the window, 72 pixels in from each side, and
    // the verdict 26 pixels below it in lime or red.
    QPen line(BoardColors::Yellow, 8);
    line.setCapStyle(Qt::RoundCap);
    canvas.setPen(line);
    canvas.drawLine(72, y, FWidth - 72, y);
    const bool passed = FModel.Passed();
    SetFont(canvas, kResultFont, passed ? BoardColors::Lime : BoardColors::Red);
    TextOut(canvas, 144, y + 26, Item(passed ? passedText : failedText, 1));
}

void BoardPainter::PaintBar(QPainter& canvas)
{
    const std::int64_t t = FModel.TotalTicks();
    const std::int64_t e = FModel.ElapsedTicks();
    // Ticks in one minute at the model's interval: 600 at 100 ms.
    const std::int64_t m = FModel.TicksPerMinute();
    // A countdown of no length is over at once: its bar is full.
    const auto x = [t](std::int64_t ticks) {
        // Maps ticks to an x on the bar, clamped at the total: 300 of 600 ticks gives 300 x 1766 /
        // 600 + 77 = 960.
        return t <= 0 ? kBarRight : int(std::min(ticks, t) * kBarSpan / t + kBarLeft);
    };
    const int end = x(e);
    // In the last minute of a countdown longer than a minute, the elapsed part up to the minute
    // mark stays red and the rest turns dark red: t 1200 and e 1000 give red from 77 to 960, dark
    // red from 960 to 1548 and green from 1548 to 1843.
    if (t > m && e > t - m) {
        FillBar(canvas, kBarLeft, x(t - m), BoardColors::Red, BoardColors::BarPen);
        FillBar(canvas, x(t - m), end, BoardColors::DarkRed, BoardColors::BarPen);
    } else {
        FillBar(canvas, kBarLeft, end, BoardColors::Red, BoardColors::BarPen);
    }
    FillBar(canvas, end, kBarRight, BoardColors::Green, BoardColors::RestPen);
    // Leaves a black brush for whatever draws next.
    canvas.setBrush(Qt::black);
}

} // namespace rudivi::boardex
