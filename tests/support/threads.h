#pragma once
// The threads this process runs, to tell that a window or a stream leaves
// none of its own behind.

#include <QDir>
#include <QFile>

namespace hush::test {

inline QStringList threadIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

inline int threadCount() { return int(threadIds().size()); }

// How many threads carry this name (as the system shows it, at most 15 bytes).
inline int threadsNamed(const QByteArray& name)
{
    int n = 0;
    for (const QString& id : threadIds()) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++n;
    }
    return n;
}

} // namespace hush::test
