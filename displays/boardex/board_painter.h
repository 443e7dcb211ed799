#pragma once
// FormPaint of the board: draws one board window from the model, in the
// window's language, on the 1920 x 1080 layout. Every text it draws is kept
// in a record (text, place, colour, size), which tests and the run command
// read instead of comparing pictures.
#include "displays/boardex/board_model.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace rudivi::boardex {

// The video frame the board draws first, under its texts.
class TFrameSource {
public:
    virtual ~TFrameSource() = default;
    // Draws the latest frame at its rectangle, when one has arrived.
    virtual void DrawFrame(QPainter& canvas) = 0;
};

struct TDrawnText {
    QString text;
    QRect rect;     // the text's box: its top-left is where it starts
    QColor color;
    int size = 0;   // point size
    QString family;
};

// Board colours (the platform's named colours).
namespace BoardColors {
inline const QColor White{255, 255, 255};
inline const QColor Yellow{255, 255, 0};
inline const QColor Lime{0, 255, 0};
inline const QColor Red{255, 0, 0};
inline const QColor DarkRed{160, 0, 0};    // $0000A0
inline const QColor Green{0, 128, 0};
inline const QColor BarPen{255, 175, 175}; // $AFAFFF
inline const QColor RestPen{63, 175, 63};  // $3FAF3F
} // namespace BoardColors

inline const QString kBoardFontFamily = QStringLiteral("Times New Roman");
inline const QString kChapterFontFamily = QStringLiteral("Arial");

// A share of the total: value x 1000 / total truncated, then / 10, written
// with one decimal and the settings' decimal separator, and "%".
QString ShareText(int value, int total);
// The duration line of a speech: "N <minute word>" for whole minutes, then
// " S сек" when seconds remain.
QString DurationText(int seconds, bool velmor);
// Point size to pixel size on a 96 dpi board.
int FontPixels(int pointSize);

class BoardPainter {
public:
    BoardPainter(const BoardModel& model, const TBoardSettings& settings) : FModel(model), FSettings(settings) {}

    // Paints a window of windowSize; mainWidth is the main window's width,
    // which the layout's right edges follow. frame may be null.
    void Paint(QPainter& canvas, bool velmor, QSize windowSize, int mainWidth, TFrameSource* frame = nullptr);

    // What the last Paint drew.
    const std::vector<TDrawnText>& Drawn() const { return FDrawn; }

private:
    void SetFont(QPainter& canvas, int size, const QColor& color, const QString& family = kBoardFontFamily);
    void TextOut(QPainter& canvas, int x, int y, const QString& text);
    void TextOutCenter(QPainter& canvas, int x, int y, const QString& text);
    void TextOutRight(QPainter& canvas, int x, int y, const QString& text);
    void TextInRect(QPainter& canvas, const QString& text, const QRect& rect, int horz, int vert);

    void PaintIdle(QPainter& canvas);
    void PaintPhoto(QPainter& canvas);
    void PaintSpeech(QPainter& canvas);
    void PaintCountdown(QPainter& canvas);
    void PaintRegistration(QPainter& canvas);
    void PaintVote(QPainter& canvas);
    void PaintDecision(QPainter& canvas, int y, int passedText, int failedText);
    void PaintBar(QPainter& canvas);
    QString Item(int boardText, int n) const;

    const BoardModel& FModel;
    const TBoardSettings& FSettings;
    bool FVelmor = false;
    QSize FSize;
    int FWidth = 0;
    int FFontSize = 0;
    QString FFamily;
    QColor FColor;
    std::vector<TDrawnText> FDrawn;
};

} // namespace rudivi::boardex
