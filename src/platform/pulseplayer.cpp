#include "platform/pulseplayer.h"

namespace hush {

bool playWavFile(const QString& path, QString* error)
{
    Q_UNUSED(path);
    if (error) *error = QStringLiteral("not available");
    return false;
}

} // namespace hush
