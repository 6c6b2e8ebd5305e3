#include "support/faults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>

namespace hush::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

bool enterPrivateMountNamespace()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

ReadOnlyFolder::ReadOnlyFolder(const QString& dir) : path_(QFile::encodeName(dir))
{
    bound_ = mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) == 0;
    ok_ = bound_ && mount(nullptr, path_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (bound_) umount2(path_.constData(), MNT_DETACH);
}

EnvVar::EnvVar(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

EnvVar::~EnvVar()
{
    if (had_) qputenv(name_.constData(), old_);
    else qunsetenv(name_.constData());
}

QMap<QString, QByteArray> treeHashes(const QString& root)
{
    QMap<QString, QByteArray> out;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray hash = QByteArrayLiteral("folder");
        if (!info.isDir()) {
            QFile f(path);
            QCryptographicHash h(QCryptographicHash::Sha256);
            hash = f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result().toHex() : QByteArrayLiteral("unreadable");
        }
        out.insert(base.relativeFilePath(path), hash);
    }
    return out;
}

} // namespace hush::test
