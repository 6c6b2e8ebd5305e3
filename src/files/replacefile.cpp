#include "files/replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hush {

namespace {

bool failWith(QString* error, const QString& why)
{
    if (error && error->isEmpty()) *error = why;
    return false;
}

} // namespace

bool replaceFile(const QString& path, Durability durability, const std::function<bool(QFileDevice&)>& write,
                 QString* error)
{
    if (error) error->clear();
    if (durability == Durability::Durable) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failWith(error, file.errorString());
        if (!write(file)) {
            const QString why = file.errorString();
            file.cancelWriting();
            return failWith(error, why);
        }
        if (!file.commit()) return failWith(error, file.errorString());
        return true;
    }

    // A uniquely named file in the target's folder, removed by its destructor
    // unless the rename has given it the target's name.
    QTemporaryFile file(QFileInfo(path).absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!file.open()) return failWith(error, file.errorString());
    if (!write(file) || !file.flush()) return failWith(error, file.errorString());
    const QString temp = file.fileName();
    file.close();
    if (file.error() != QFileDevice::NoError) return failWith(error, file.errorString());
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        return failWith(error, QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
    return true;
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
