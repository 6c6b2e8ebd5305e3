#include "files/statefolder.h"

#include <QDir>

namespace hush {

QString userStateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/hushpad");
}

} // namespace hush
