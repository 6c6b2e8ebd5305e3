#include "support/faults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <csignal>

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
