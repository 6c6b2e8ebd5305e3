#pragma once
// The window's design geometry is given in twips; here the unit and the
// window's own sizes in it. The drawing arithmetic works in the same unit
// (display::kTwipsPerPixel), so the factor is taken from there.

#include "display/waveform.h"

#include <QRect>

namespace hush {

// Twips in one logical pixel.
inline constexpr int kTw = display::kTwipsPerPixel;

// The main window's client area at its design size, its smallest.
inline constexpr int kDesignClientWidth = 8655;
inline constexpr int kDesignClientHeight = 5565;

// A rectangle given in twips, as logical pixels: (240, 960, 495, 270) -> (16, 64, 33, 18).
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(left / kTw, top / kTw, width / kTw, height / kTw);
}

} // namespace hush
