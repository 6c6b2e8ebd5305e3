// Writing a file in place of another: which syncs reach the disk and in
// which order, and a folder that will not sync after the rename. The files library's fsync and rename calls are watched
// through the linker (--wrap, see tests/CMakeLists.txt), so the test sees the
// calls the code really makes.
#include "files/replacefile.h"
#include "support/faults.h"
#include "support/wavgen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);

namespace {

// The calls seen, each as one line: "fsync file PATH", "fsync folder PATH",
// "rename PATH" (the new name).
std::mutex g_mutex;
QStringList g_calls;
bool g_folderSyncFails = false;

void record(const QString& line)
{
    const std::lock_guard lock(g_mutex);
    g_calls << line;
}

} // namespace

extern "C" int __wrap_fsync(int fd)
{
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    record(QStringLiteral("fsync %1 %2")
               .arg(folder ? QStringLiteral("folder") : QStringLiteral("file"),
                    QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd))));
    if (folder && g_folderSyncFails) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to)
{
    record(QStringLiteral("rename ") + QFileInfo(QFile::decodeName(to)).absoluteFilePath());
    return __real_rename(from, to);
}

using namespace hush;
using namespace hush::test;

namespace {

const auto writeBytes = [](QByteArray bytes) {
    return [bytes](QFileDevice& f) { return writeAll(f, bytes.constData(), bytes.size()); };
};

QStringList takeCalls()
{
    const std::lock_guard lock(g_mutex);
    return std::exchange(g_calls, {});
}

} // namespace

Q_DECLARE_METATYPE(hush::Durability)

class TestFileWrite : public QObject {
    Q_OBJECT

private slots:
    // A durable write syncs the file, renames it and then syncs the folder,
    // so that the new name outlasts a crash right after the call; a cached
    // one only renames.
    void syncsInOrder_data()
    {
        QTest::addColumn<Durability>("durability");
        QTest::addColumn<bool>("older");
        QTest::newRow("durable, new name") << Durability::Durable << false;
        QTest::newRow("durable, over an older file") << Durability::Durable << true;
        QTest::newRow("cached, new name") << Durability::Cached << false;
        QTest::newRow("cached, over an older file") << Durability::Cached << true;
    }
    void syncsInOrder()
    {
        QFETCH(Durability, durability);
        QFETCH(bool, older);
        QTemporaryDir tmp;
        const QString folder = QFileInfo(tmp.path()).canonicalFilePath();
        const QString path = folder + QStringLiteral("/take.wav");
        if (older) QVERIFY(writeFile(path, "older"));
        takeCalls();
        QString why;
        QVERIFY(replaceFile(path, durability, writeBytes("newer"), &why));
        QCOMPARE(why, QString());
        QCOMPARE(readFile(path), QByteArray("newer"));

        QStringList calls = takeCalls();
        if (durability == Durability::Durable) {
            QCOMPARE(calls.size(), 3);
            QVERIFY2(calls[0].startsWith(QStringLiteral("fsync file ") + path + u'.'), qPrintable(calls[0]));
            calls[0] = QStringLiteral("fsync file");
            QCOMPARE(calls, QStringList({"fsync file", "rename " + path, "fsync folder " + folder}));
        } else {
            QCOMPARE(calls, QStringList({"rename " + path}));
        }
    }

    // The rename has put the new file in place when the folder's sync
    // fails: the call succeeds, with the system's reason for the caller to
    // tell, and nothing is left beside the file.
    void folderThatWillNotSync()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("take.wav"));
        QVERIFY(writeFile(path, "older"));
        g_folderSyncFails = true;
        QString why;
        const bool ok = replaceFile(path, Durability::Durable, writeBytes("newer"), &why);
        g_folderSyncFails = false;
        QVERIFY(ok);
        QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EIO)));
        QCOMPARE(readFile(path), QByteArray("newer"));
        waitForRetiredFiles();
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"take.wav"}));
    }
};

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
