#pragma once
#include <QIcon>

namespace hush {
// The application icon: a green waveform with one erased stretch, on black.
QIcon appIcon();
QPixmap appIconPixmap(int size);
} // namespace hush
