#pragma once
// The platform's lighter and darker shades of a colour: its luminance moved
// by n on the 0..240 hue-luminance-saturation scale (clamped), hue and
// saturation kept. The displays lighten even list rows and frames with them.
#include <QColor>

namespace rudivi::displays {

struct THls {
    int hue = 0;        // 0..240
    int luminance = 0;  // 0..240
    int saturation = 0; // 0..240
};

THls ColorToHls(const QColor& color);
QColor HlsToColor(const THls& hls);

QColor HighlightColor(const QColor& color, int n);
QColor ShadowColor(const QColor& color, int n);

} // namespace rudivi::displays
