#pragma once
// Placing widgets by the window's design geometry, which is given in twips.

#include "display/waveform.h"

#include <QColor>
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

// Paints the widget's whole area in one colour behind its content.
inline void fillBackground(QWidget* w, const QColor& c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

} // namespace hush
