#pragma once
// The standard glass button of the project's own image sets.
#include <QColor>
#include <QImage>

#include <vector>

namespace rudivi::controls {

// `count` frames of `width` x `height` straight RGBA pixels: a rounded
// rectangle with a vertical gradient and a light upper half, clear outside
// its corners; each frame a little darker than the one before.
std::vector<QImage> DrawGlassButton(int width, int height, int count, const QColor& colour);

} // namespace rudivi::controls
