#include "ui/appicon.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace hush {

QPixmap appIconPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 16, 16));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.15, size * 0.15);
    const double mid = size / 2.0;
    p.setPen(QPen(QColor(255, 255, 255), std::max(1.0, size / 32.0)));
    p.drawLine(QPointF(size * 0.08, mid), QPointF(size * 0.92, mid));
    p.setPen(QPen(QColor(0, 190, 0), std::max(1.0, size / 24.0)));
    const int bars = 11;
    for (int i = 0; i < bars; ++i) {
        const double x = size * (0.14 + 0.72 * i / (bars - 1));
        // The middle bars are the erased stretch: short and quiet.
        const bool erased = i >= 4 && i <= 6;
        const double h = erased ? size * 0.04 : size * (0.12 + 0.26 * std::fabs(std::sin(i * 1.7)));
        p.drawLine(QPointF(x, mid - h), QPointF(x, mid + h));
    }
    return pm;
}

QIcon appIcon()
{
    QIcon icon;
    for (int s : {16, 32, 48, 64, 128}) icon.addPixmap(appIconPixmap(s));
    return icon;
}

} // namespace hush
