#pragma once
// The tail every failure message that has a system reason ends with.

#include <QString>

namespace hush {

// text, then the system's reason on a line of its own, when there is one:
// "…\r\n詳細: No space left on device".
inline QString withReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\r\n詳細: ") + reason;
}

} // namespace hush
