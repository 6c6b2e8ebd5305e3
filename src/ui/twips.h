#pragma once
// The window's design geometry is given in twips; here the unit and the
// window's own sizes in it. The drawing arithmetic works in the same unit
// (display::kTwipsPerPixel), so the factor is taken from there.

#include "display/waveform.h"

#include <QFont>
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

// The interface font, sized in pixels like the geometry above so that the
// texts keep fitting their boxes whatever the screen's dots per inch. IPA P
// Gothic, a proportional Japanese face whose lines are one em high, at 11 px:
// the largest size at which "波形表示開始ダイレクト指定" takes two lines of its
// 73 x 25 px box, as the 9-point (12 px) system font of the design did. Noto
// Sans CJK JP, Linux's usual Japanese face, spaces its lines 1.45 em apart and
// would fit those two lines only at 8 px.
inline QFont interfaceFont()
{
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPixelSize(11);
    return f;
}

} // namespace hush
