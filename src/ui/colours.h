#pragma once
// Filling a widget's background with one colour.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace hush {

// Paints the widget's whole area in one colour behind its content.
inline void fillBackground(QWidget* w, const QColor& c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

} // namespace hush
