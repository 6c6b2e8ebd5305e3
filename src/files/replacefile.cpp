#include "files/replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hush {

namespace {

bool failWith(QString* error, const QString& why)
{
    if (error && error->isEmpty()) *error = why;
    return false;
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Creates a new file named target + "." + six random letters and digits,
// readable and writable by all as far as the umask allows, the way every
// program of the user creates its files. -1, with errno set, on failure.
int createBeside(const QByteArray& target, QByteArray* name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray n = target + '.';
        for (int i = 0; i < 6; ++i) n += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int fd = ::open(n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *name = n;
            return fd;
        }
    }
    return -1;
}

} // namespace

bool replaceFile(const QString& path, Durability durability, const std::function<bool(QFileDevice&)>& write,
                 QString* error)
{
    if (error) error->clear();
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QByteArray temp;
    const int fd = createBeside(target, &temp);
    if (fd < 0) return failWith(error, systemError(errno));
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(temp.constData());
        return failWith(error, file.errorString());
    }

    bool ok = true;
    // A file that replaces another keeps that file's permissions.
    struct stat old{};
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        ok = failWith(error, systemError(errno));
    if (ok && !(write(file) && file.flush())) ok = failWith(error, file.errorString());
    if (ok && durability == Durability::Durable && ::fsync(fd) != 0) ok = failWith(error, systemError(errno));
    file.close();
    if (ok && file.error() != QFileDevice::NoError) ok = failWith(error, file.errorString());
    if (ok && std::rename(temp.constData(), target.constData()) != 0) ok = failWith(error, systemError(errno));
    if (!ok) ::unlink(temp.constData());
    return ok;
}

bool writeAll(QFileDevice& file, const char* data, qint64 bytes)
{
    while (bytes > 0) {
        const qint64 n = file.write(data, bytes);
        if (n <= 0) return false;
        data += n;
        bytes -= n;
    }
    // A flush cut short keeps the rest buffered; the flush after it fails
    // outright and so keeps the reason.
    return file.flush() || file.flush();
}

} // namespace hush
