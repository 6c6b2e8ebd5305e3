// How quickly the window answers input while the click finder scans a whole
// recording in the background. One hour of real music (the pieces of
// bench/music.h one after another) is written to a temporary WAV file and
// loaded through the window, as a user's drop would; from the moment the
// load returns until the scan is done, a thread of its own posts a key press
// to the view's minutes box every 10 ms, and the window's thread notes when
// each one arrives. Printed: the scan's time in the window, how many presses
// were posted, and the median, 99th percentile and largest delay, beside the
// 50 ms the window is held to.
//
//   hushpad_bench_window [--quick]     (--quick: one minute, a smoke run)
#include "benchdata.h"
#include "music.h"
#include "platform/platform.h"
#include "ui/form4.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using hush::SampleFrame;

// Answers every question with OK and says every message on standard error,
// so that nothing waits for a hand that is not there.
class UnattendedPlatform : public hush::Platform {
public:
    explicit UnattendedPlatform(QString folder) : folder_(std::move(folder)) {}
    void message(QWidget*, const QString& text, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    QString openFileName(QWidget*, const hush::FileFilter&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const hush::FileFilter&, const QString&) override { return {}; }
    uint64_t availablePhysicalMemory() override { return uint64_t(1) << 40; }
    QString executableFolder() override { return folder_; }
    bool playWavSync(const QString&, QString*) override { return false; }

private:
    QString folder_;
};

// Notes, on the window's thread, how long each posted press took to arrive.
class ArrivalClock : public QObject {
public:
    std::vector<double> delaysMs;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_End) {
            const auto sent = static_cast<QKeyEvent*>(e)->timestamp(); // when it was posted, in µs
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
            delaysMs.push_back(double(now.count() - int64_t(sent)) / 1000.0);
            return true;
        }
        return false;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::vector<hush::bench::MusicPiece> pieces = hush::bench::loadMusic(1e9);
    const size_t want = size_t((quick ? 60.0 : 3600.0) * 44100);
    std::vector<SampleFrame> frames;
    frames.reserve(want);
    while (frames.size() < want)
        for (const auto& p : pieces) {
            const size_t take = std::min(p.frames.size(), want - frames.size());
            frames.insert(frames.end(), p.frames.begin(), p.frames.begin() + long(take));
            if (frames.size() >= want) break;
        }

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("music.wav"));
    if (!dir.isValid() || !hush::bench::writeWavFile(path, frames, 44100)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    frames = {};

    UnattendedPlatform platform(dir.path());
    hush::Form4 form(platform);
    form.show();
    ArrivalClock arrivals;
    form.Text2->installEventFilter(&arrivals);

    form.fread(path);
    const auto scanStart = Clock::now();
    const auto scanning = [&] { return !form.clickWatch().complete() || form.NCLICK->title().contains(QStringLiteral("検出中")); };
    // A key event names its keyboard; the default one is made on first use,
    // and must be made on this thread.
    (void)QInputDevice::primaryKeyboard();
    std::atomic<bool> stop{false};
    int posted = 0;
    std::thread typist([&] {
        while (!stop) {
            auto* press = new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            press->setTimestamp(quint64(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count()));
            QCoreApplication::postEvent(form.Text2, press);
            ++posted;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (scanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double scanSeconds = std::chrono::duration<double>(Clock::now() - scanStart).count();
    stop = true;
    typist.join();
    QCoreApplication::processEvents();

    const double worst = arrivals.delaysMs.empty() ? 0 : *std::max_element(arrivals.delaysMs.begin(), arrivals.delaysMs.end());
    std::printf("window answering input during the whole scan of %.0f min (%s): scan %.2f s in the window, "
                "%d presses posted, %zu arrived; delay median %.2f ms, 99th percentile %.2f ms, largest %.2f ms "
                "(limit 50 ms) %s\n",
                double(want) / 44100 / 60, qPrintable(form.NCLICK->title()), scanSeconds, posted,
                arrivals.delaysMs.size(), percentile(arrivals.delaysMs, 0.5), percentile(arrivals.delaysMs, 0.99),
                worst, worst <= 50 ? "ok" : "OVER");
    return 0;
}
