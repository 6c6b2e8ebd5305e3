// How quickly the window answers input while long work runs. One hour of
// real music (the pieces of bench/music.h one after another) is written to a
// temporary WAV file and loaded through the window, as a user's drop would.
// Then, one after another: the click finder's whole scan in the background,
// a save of the hour, an erase (log) of a view of the whole hour, its Undo,
// and the rescan of the hour they ask for. While each runs, a thread of its
// own posts a key press to the view's minutes box every 10 ms, and the
// window's thread notes when each one arrives. Printed for each: its time,
// how many presses were posted, and the median, 99th percentile and largest
// delay, beside the 50 ms the window is held to; last, how long an erase of
// one second takes to finish while the rescan of the hour runs (the scan
// must stop within 100 ms).
//
//   hushpad_bench_window [--quick]     (--quick: one minute, a smoke run)
#include "benchdata.h"
#include "editor/editor.h"
#include "music.h"
#include "platform/platform.h"
#include "ui/form4.h"
#include "unattended.h"

#include <QAction>
#include <QRadioButton>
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
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using hush::SampleFrame;
using hush::bench::percentile;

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

// Posts a key press to `target` every 10 ms from a thread of its own while
// `busy` holds, then prints the delays `clock` noted.
class Typist {
public:
    Typist(QObject* target) : target_(target)
    {
        // A key event names its keyboard; the default one is made on first
        // use, and must be made on this thread.
        (void)QInputDevice::primaryKeyboard();
        thread_ = std::thread([this] {
            while (!stop_) {
                auto* press = new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
                press->setTimestamp(quint64(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count()));
                QCoreApplication::postEvent(target_, press);
                ++posted_;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    int stop()
    {
        stop_ = true;
        thread_.join();
        QCoreApplication::processEvents();
        return posted_;
    }

private:
    QObject* target_;
    std::atomic<bool> stop_{false};
    std::atomic<int> posted_{0};
    std::thread thread_;
};

void report(const char* what, double seconds, int posted, std::vector<double>& delays)
{
    const double worst = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    const double p99 = percentile(delays, 0.99);
    std::printf("%-34s %8.2f s  %5d presses, %5zu arrived; delay median %6.2f ms, 99th percentile %6.2f ms, "
                "largest %7.2f ms (limit 99th percentile 50 ms) %s\n",
                what, seconds, posted, delays.size(), percentile(delays, 0.5), p99, worst, p99 <= 50 ? "ok" : "OVER");
    std::fflush(stdout);
    delays.clear();
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<bool> quickOption = hush::bench::readQuick(argc, argv);
    if (!quickOption) return 2;
    const bool quick = *quickOption;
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

    hush::bench::UnattendedPlatform platform(dir.path());
    platform.savePath = QDir(dir.path()).filePath(QStringLiteral("saved.wav"));
    hush::Form4 form(platform);
    form.show();
    auto* minutes = form.findChild<QLineEdit*>(QStringLiteral("Text2"));
    auto* clickMenu = form.findChild<QMenu*>(QStringLiteral("NCLICK"));
    ArrivalClock arrivals;
    minutes->installEventFilter(&arrivals);
    hush::Editor& editor = form.editor();
    const auto scanning = [&] {
        return !editor.settled() || clickMenu->title().contains(QStringLiteral("検出中"));
    };
    const auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    const double minutesLong = double(want) / 44100 / 60;
    std::printf("%.0f min of music\n", minutesLong);

    form.fread(path);
    auto start = Clock::now();
    Typist scanTypist(minutes);
    while (scanning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    report("whole scan", seconds(start), scanTypist.stop(), arrivals.delaysMs);

    start = Clock::now();
    Typist saveTypist(minutes);
    form.findChild<QAction*>(QStringLiteral("WSAVE"))->trigger();
    report("save", seconds(start), saveTypist.stop(), arrivals.delaysMs);

    form.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
    editor.setView(hush::View{0, 0, 0, int32_t(editor.recording().size())}, hush::ViewBoxes::All);
    start = Clock::now();
    Typist eraseTypist(minutes);
    form.findChild<QAction*>(QStringLiteral("leftch"))->trigger();
    report("erase (log) of the whole view", seconds(start), eraseTypist.stop(), arrivals.delaysMs);

    start = Clock::now();
    Typist undoTypist(minutes);
    form.findChild<QAction*>(QStringLiteral("Undo"))->trigger();
    report("Undo of that erase", seconds(start), undoTypist.stop(), arrivals.delaysMs);

    start = Clock::now();
    Typist rescanTypist(minutes);
    QCoreApplication::processEvents();
    const double waitFor = quick ? 0.1 : 2.0;
    while (scanning() && seconds(start) < waitFor) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    report("rescan after them (first seconds)", seconds(start), rescanTypist.stop(), arrivals.delaysMs);

    // An erase of one second while that rescan still runs: the scan stops first.
    const bool stillScanning = scanning();
    editor.setView(hush::View{0, 30, 0, 44100}, hush::ViewBoxes::All);
    start = Clock::now();
    form.findChild<QAction*>(QStringLiteral("rightch"))->trigger();
    const double eraseMs = seconds(start) * 1000;
    std::printf("%-34s %8.2f ms %s(limit 100 ms) %s\n", "erase of 1 s during the rescan", eraseMs,
                stillScanning ? "" : "(the rescan had ended) ", eraseMs <= 100 ? "ok" : "OVER");
    return 0;
}
