#include "work/worklog.h"

#include "files/replacefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hush::work {

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

QString workFileFor(const QString& folder, const QString& recordingPath)
{
    const QByteArray digest = QCryptographicHash::hash(recordingPath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest.left(20)) + QStringLiteral(".jsonl");
}

int removeOlderThan(const QString& folder, int days)
{
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-days);
    int removed = 0;
    const QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.jsonl"), QStringLiteral("*.jsonl.damaged")}, QDir::Files)) {
        if (f.lastModified().toUTC() < oldest && QFile::remove(f.absoluteFilePath())) ++removed;
    }
    return removed;
}

QString setAside(const QString& file)
{
    const QString damaged = file + QStringLiteral(".damaged");
    QFile::remove(damaged);
    return QFile::rename(file, damaged) ? damaged : QString();
}

WorkLog::~WorkLog() { close(); }

bool WorkLog::start(const QString& file, const std::string& lines, QString* error)
{
    close();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        if (error) *error = QStringLiteral("フォルダを作れません");
        return false;
    }
    const bool written = replaceFile(
        file, Durability::Durable,
        [&](QFileDevice& out) { return writeAll(out, lines.data(), qint64(lines.size())); }, error);
    return written && resume(file, int64_t(lines.size()), error);
}

bool WorkLog::resume(const QString& file, int64_t goodBytes, QString* error)
{
    close();
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, goodBytes) != 0 || ::lseek(fd, goodBytes, SEEK_SET) != goodBytes) {
        if (error) *error = systemReason(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = goodBytes;
    file_ = file;
    return true;
}

bool WorkLog::append(const std::string& lines, QString* error)
{
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = systemReason(n < 0 ? errno : ENOSPC);
            // Back to the last whole line, so that the next append starts one.
            if (::ftruncate(fd_, size_) != 0 || ::lseek(fd_, size_, SEEK_SET) != size_) close();
            return false;
        }
        done += size_t(n);
    }
    if (::fdatasync(fd_) != 0) {
        if (error) *error = systemReason(errno);
        if (::ftruncate(fd_, size_) != 0 || ::lseek(fd_, size_, SEEK_SET) != size_) close();
        return false;
    }
    size_ += int64_t(lines.size());
    return true;
}

void WorkLog::discard()
{
    const QString file = file_;
    close();
    if (!file.isEmpty()) QFile::remove(file);
}

void WorkLog::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    file_.clear();
}

} // namespace hush::work
