#pragma once
// The standard glass button of the project's own image sets.
#include <QColor>
#include <QImage>

#include <vector>

namespace rudivi::controls {

// `count` frames of `width` x `height` straight RGBA pixels: a rounded
// rectangle with a vertical gradient and a light upper half, clear outside
// its corners. The first frame is the raised button, the last the pressed
// one: each frame darker than the one before, its light band fading and the
// shadow of the upper edge deepening. With a vertical nine-slice margin the
// light band stays inside it, so that a stretched centre shows no bands.
std::vector<QImage> DrawGlassButton(int width, int height, int count, const QColor& colour, int margin = 0);

} // namespace rudivi::controls
