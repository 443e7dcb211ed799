#pragma once
// What the second-screen windows draw, without their widgets: the Chairman's
// copy of the board (countdowns, results, the chapter) as a painter over its
// state, and the agenda preview's text. All of it runs on the main thread.
#include "runtime/vocabulary.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <array>

class QPainter;

namespace rudivi::controls {

// The Chairman's second screen, filled by the program from the Server's pushes.
struct TChairmanScreen {
    int BoardState = 0;   // 0 nothing, 1 speech, 2..11 and 14 captions, 13 and 15 results
    int Seconds = 0;      // of the running countdown
    int TotalTicks = 0;   // of the bar, 100 ms each
    int ElapsedTicks = 0;
    std::array<QString, 5> Texts; // the result's values
    bool Passed = false;
    int ResultKind = 0;   // a BoardTexts number
    TLangString Chapter;
    int ChapterFontSize = 30;
};

inline constexpr int kChairmanWidth = 800;
inline constexpr int kChairmanHeight = 600;
inline constexpr int kChairmanTickMs = 100;
// The bar's rectangle, (32, 430) to (768, 482).
inline constexpr QRect kChairmanBar{32, 430, 736, 52};
// The bar's colours ($AFAFFF and $3FAF3F as BGR values).
inline constexpr std::uint32_t kBarRedPenBGR = 0xAFAFFF;
inline constexpr std::uint32_t kBarGreenBGR = 0x3FAF3F;

// State 0, no seconds, the five texts empty, not passed.
void AllHide(TChairmanScreen& screen);

// The decision line of a result as the board shows it: BoardTexts 19 or 20
// after a registration (state 13), 21 or 22 after a vote (state 15); 0 for
// any other state.
int DecisionText(int boardState, bool passed);

// Paints the whole screen on canvas (size: the window's client size; font:
// the window's font, whose family every text keeps).
void PaintChairmanScreen(QPainter& canvas, const TChairmanScreen& screen, const QSize& size, const QFont& font);
// The bar alone, as the tick repaints it.
void PaintChairmanBar(QPainter& canvas, const TChairmanScreen& screen);

enum class TScreenRepaint { Nothing, Bar, Whole };
// One 100 ms tick: at the end of the bar the timer stops (stopTimer set) and
// a speech turns into "time is up" (state 14, a whole repaint); otherwise one
// tick more and the bar repainted.
TScreenRepaint ChairmanTimerStep(TChairmanScreen& screen, bool& stopTimer);

// A font of the window's family in the original's point sizes (at 96 dpi).
QFont SizedFont(const QFont& font, int pointSize);
// Text written from (x - half its width, y) and from (x - its width, y);
// y is the text's top.
void TextOutCenter(QPainter& canvas, int x, int y, const QString& text);
void TextOutRight(QPainter& canvas, int x, int y, const QString& text);
void TextOutLeft(QPainter& canvas, int x, int y, const QString& text);

// The agenda preview.
inline constexpr char kRussianLanguageName[] = "Русский язык";
inline constexpr char kVelmorLanguageName[] = "Вельморский язык";
// The preview size for a chapter: 4 less for each of "longer than 300, 350,
// 400 characters" that its longer language version meets.
int AgendaPreviewFontSize(int fontSize, const TLangString& chapter);
// The language's name, ", высота шрифта " and the size div 2.
QString AgendaPreviewLabel(int language, int fontSize);
// Paints the chapter's text of the language in white Arial.
void PaintAgendaPreview(QPainter& canvas, const TLangString& chapter, int language, int fontSize, const QSize& size);

} // namespace rudivi::controls
