#include "cli/stop.h"

#include "base/threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hush::cli {

namespace {

std::atomic<bool> g_stop{false};
std::mutex g_mutex;
std::vector<QString> g_outputs; // being written now; one entry per writer
int g_writers = 0;

// The stop signals this process was not started ignoring (a shell's
// background job ignores SIGINT, nohup SIGHUP: they stay ignored).
sigset_t stopSignals()
{
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&s, sig);
        }
        return s;
    }();
    return set;
}

[[noreturn]] void waitForStop()
{
    const sigset_t set = stopSignals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    g_stop = true;
    std::fprintf(stderr, "hushpad-cli: %s\n", qPrintable(stoppedText()));
    // Writers see the flag within a block of their write, remove their
    // temporary file and fail; those that do not end in time lose theirs
    // here all the same.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        {
            const std::lock_guard lock(g_mutex);
            if (g_writers == 0 || std::chrono::steady_clock::now() > deadline) {
                for (const QString& out : g_outputs) removeStaleTemporaries(out);
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

} // namespace

bool catchStopSignals()
{
    const sigset_t set = stopSignals();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    std::thread t;
    if (!startThread(t, "hushpad-stop", [] { waitForStop(); })) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return false;
    }
    t.detach();
    return true;
}

void finishStopSignals()
{
    sigset_t pending;
    sigpending(&pending);
    const sigset_t set = stopSignals();
    bool waiting = g_stop;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) waiting |= sigismember(&set, sig) && sigismember(&pending, sig);
    while (waiting) ::pause();
}

bool stopRequested() { return g_stop.load(std::memory_order_relaxed); }

QString stoppedText()
{
    return QCoreApplication::translate("hushpad-cli", "中断しました。書きかけの出力ファイルは消しました");
}

OutputInFlight::OutputInFlight(const QString& out) : out_(QFileInfo(out).absoluteFilePath())
{
    const std::lock_guard lock(g_mutex);
    // Under the lock that the stop takes before it looks: either this
    // writer sees the stop and writes nothing, or the stop waits for it.
    if (g_stop) return;
    ++g_writers;
    g_outputs.push_back(out_);
    go_ = true;
}

OutputInFlight::~OutputInFlight()
{
    if (!go_) return;
    const std::lock_guard lock(g_mutex);
    --g_writers;
    g_outputs.erase(std::find(g_outputs.begin(), g_outputs.end(), out_));
}

void removeStaleTemporaries(const QString& out)
{
    const QFileInfo target(out);
    const QDir dir = target.absoluteDir();
    static const QRegularExpression kSuffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    static const QRegularExpression kWordOrNumber(QStringLiteral("^([a-z]{6}|[0-9]{6})$"));
    const QString prefix = target.fileName() + QLatin1Char('.');
    // A name with wildcard characters of its own is matched below only.
    static const QRegularExpression kWild(QStringLiteral("[*?\\[\\]]"));
    const QStringList filter = prefix.contains(kWild) ? QStringList{} : QStringList{prefix + QStringLiteral("??????")};
    const QStringList names = dir.entryList(filter, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString suffix = name.mid(prefix.size());
        if (!name.startsWith(prefix) || !kSuffix.match(suffix).hasMatch() || kWordOrNumber.match(suffix).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.constData());
    }
}

} // namespace hush::cli
