#pragma once
// What the window tests of the desks look at on a glass button: its picture
// as the window shows it (the parent's background beneath it), the lightness
// of its face beside the caption, and its animation stepped by hand.
#include "controls/forms/glass_btn.h"

#include <QImage>
#include <QWidget>

#include <vector>

namespace rudivi::controls::testing {

// The control as its window shows it.
inline QImage PictureInWindow(QWidget* control)
{
    QWidget* window = control->window();
    return window->grab(QRect(control->mapTo(window, QPoint(0, 0)), control->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The mean lightness (red + green + blue) of the face in a strip at the
// left edge, mid-height: left of where any caption is drawn (10 pixels in,
// plus the frame number), inside the rounded corners.
inline int FaceLight(const QImage& picture)
{
    const QRect strip(3, picture.height() / 2 - 6, 5, 12);
    long sum = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    return int(sum / (strip.width() * strip.height()));
}

inline int FaceLight(QWidget* control)
{
    return FaceLight(PictureInWindow(control));
}

// Steps the running animation by hand to its end; the frames shown on the way.
inline std::vector<int> StepAnimation(TGlassBtnA* button)
{
    std::vector<int> frames{button->Frame()};
    for (int i = 0; i < 20 && button->TimerActive(); ++i) {
        button->TimerTimer();
        frames.push_back(button->Frame());
    }
    return frames;
}

// The same with the picture of each frame on the way (the first is the
// frame shown before the first step).
struct TAnimationPictures {
    std::vector<int> frames;
    std::vector<QImage> pictures;
};
inline TAnimationPictures StepAnimationPictures(TGlassBtnA* button)
{
    TAnimationPictures seen{{button->Frame()}, {PictureInWindow(button)}};
    for (int i = 0; i < 20 && button->TimerActive(); ++i) {
        button->TimerTimer();
        seen.frames.push_back(button->Frame());
        seen.pictures.push_back(PictureInWindow(button));
    }
    return seen;
}

} // namespace rudivi::controls::testing
