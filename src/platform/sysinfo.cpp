#include "platform/sysinfo.h"

#include <QFile>
#include <QList>

namespace hush {

std::optional<uint64_t> parseMemAvailable(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemAvailable:")) continue;
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        if (parts.isEmpty()) return std::nullopt;
        bool ok = false;
        const qulonglong kb = parts[0].toULongLong(&ok);
        if (!ok) return std::nullopt;
        uint64_t unit = 1;
        if (parts.size() > 1 && parts[1].toLower() == "kb") unit = 1024;
        return uint64_t(kb) * unit;
    }
    return std::nullopt;
}

uint64_t readMemAvailable()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return parseMemAvailable(f.readAll()).value_or(0);
}

} // namespace hush
