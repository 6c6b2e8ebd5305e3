#pragma once
// Placing widgets by the window's design geometry, which is given in twips.

#include "display/waveform.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QWidget>

namespace hush {

// A rectangle given in twips, as logical pixels: (240, 960, 495, 270) -> (16, 64, 33, 18).
inline QRect twipsRect(int left, int top, int width, int height)
{
    constexpr int tw = display::kTwipsPerPixel;
    return QRect(left / tw, top / tw, width / tw, height / tw);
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

// Paints the widget's whole area in one colour behind its content.
inline void fillBackground(QWidget* w, const QColor& c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

} // namespace hush
