#pragma once
// Faults for tests to inject, each undone when it goes out of scope: a full
// disk (a file size limit with the signal that would end the process
// ignored, so writes past the limit fail with EFBIG), a read-only folder and
// an environment variable; and a fingerprint of every file under a folder, to show that a
// failed command changed none and left no temporary file behind.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <sys/resource.h>

namespace hush::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Moves the process into a mount namespace of its own, so that it may bind
// folders read-only (a read-only folder stops root too, where file modes do
// not); child processes inherit it. Only possible while the process has one
// thread: call it first thing in main(). False without CAP_SYS_ADMIN.
bool enterPrivateMountNamespace();

// A folder made read-only for a scope by binding it onto itself.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& dir);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return ok_; }

private:
    QByteArray path_;
    bool bound_ = false;
    bool ok_ = false;
};

class EnvVar {
public:
    EnvVar(const char* name, const QByteArray& value);
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    QByteArray name_;
    QByteArray old_;
    bool had_;
};

// Every file and folder under root, hidden ones included, by path relative
// to root: a SHA-256 of each file's bytes, "folder" for a folder.
QMap<QString, QByteArray> treeHashes(const QString& root);

} // namespace hush::test
