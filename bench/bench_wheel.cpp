// How quickly the waveform follows the wheel over an hour's recording. The
// hour (benchdata's generated music) is written as a WAV file and loaded
// through the window; once its scan has ended:
//
// - single steps, each posted to the waveform as a wheel would send it after
//   a pause: a tenth of the width later or earlier, or (Ctrl) half or double
//   the width, on a one-second view and on a view of the whole hour. Each is
//   timed from the event's posting to the end of the paint that puts the
//   redrawn waveform on screen; the 99th percentile is held to 16 ms (one
//   display frame).
// - a flood: 1000 wheel events of a tenth of a notch, posted from a thread of
//   its own one every 0.5 ms as a fast touchpad sends them. Timed from the
//   last event's posting to the end of the redraw that shows where the view
//   got to, held to 100 ms; with how many redraws the flood cost.
//
//   hushpad_bench_wheel [--quick]     (--quick: one minute, a smoke run)
#include "benchdata.h"
#include "editor/editor.h"
#include "ui/form4.h"
#include "unattended.h"

#include <QApplication>
#include <QMenu>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using hush::bench::percentile;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A wheel event over the middle of `target`, Ctrl held when zooming.
QWheelEvent* wheelEvent(QWidget* target, int delta, bool zoom)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    return new QWheelEvent(pos, pos, QPoint(), QPoint(0, delta), Qt::NoButton,
                           zoom ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
}

// Counts the window's redraws of a moved view, and the paints of the
// waveform on screen that follow each.
class Redraws : public QObject {
public:
    int count = 0;
    int painted = 0; // the redraw the last paint showed

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted = count;
        return false;
    }
};

// Posts one step and waits until the waveform it changed is on screen; the
// milliseconds between.
double step(QWidget* wave, Redraws& redraws, int delta, bool zoom)
{
    const int before = redraws.count;
    const auto start = Clock::now();
    QCoreApplication::postEvent(wave, wheelEvent(wave, delta, zoom));
    while (redraws.count == before || redraws.painted != redraws.count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return msSince(start);
}

// Lets the window idle for `ms`, as between a user's notches.
void pause(int ms)
{
    const auto start = Clock::now();
    while (msSince(start) < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
}

void report(const char* what, const std::vector<double>& ms)
{
    const double p99 = percentile(ms, 0.99);
    std::printf("%-36s %4zu steps; median %6.2f ms, 99th percentile %6.2f ms, largest %6.2f ms "
                "(limit 99th percentile 16 ms) %s\n",
                what, ms.size(), percentile(ms, 0.5), p99, percentile(ms, 1.0), p99 <= 16 ? "ok" : "OVER");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const auto quick = hush::bench::readQuick(argc, argv);
    if (!quick) return 2;
    hush::bench::setSmall(*quick);
    QApplication app(argc, argv);
    // Wheel events name their device, made on first use: here, not on the
    // flood's thread.
    (void)QPointingDevice::primaryPointingDevice();

    const QString path = hush::bench::longWavFile();
    hush::bench::UnattendedPlatform platform(hush::bench::scratchFile(QStringLiteral("bin")));
    hush::Form4 form(platform);
    form.show();
    hush::Editor& editor = form.editor();
    auto* wave = form.findChild<QWidget*>(QStringLiteral("Picture1"));
    auto* timer = form.findChild<QTimer*>(QStringLiteral("viewRedraw"));
    auto* clickMenu = form.findChild<QMenu*>(QStringLiteral("NCLICK"));
    Redraws redraws;
    wave->installEventFilter(&redraws);
    Clock::time_point lastRedraw;
    QObject::connect(timer, &QTimer::timeout, [&] {
        ++redraws.count;
        lastRedraw = Clock::now();
    });

    form.fread(path);
    const int64_t size = editor.recording().size();
    std::printf("%s of generated music (%lld frames)\n", qPrintable(hush::bench::duration(size)),
                static_cast<long long>(size));
    const auto loaded = Clock::now();
    while (!editor.clicks().complete() || clickMenu->title().contains(QStringLiteral("検出中")))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("scan ended after %.1f s\n", msSince(loaded) / 1000);

    const int rounds = *quick ? 20 : 100;
    const int32_t rate = editor.recording().rate();
    const hush::View middle{int32_t(size / rate / 120), 0, 0, rate};
    std::vector<double> second, whole;
    editor.setView(middle, hush::ViewBoxes::All);
    for (int i = 0; i < rounds; ++i) {
        // Later, earlier, half, double: back where it began.
        for (const auto& [delta, zoom] : {std::pair{-120, false}, {120, false}, {120, true}, {-120, true}}) {
            pause(20);
            second.push_back(step(wave, redraws, delta, zoom));
        }
    }
    editor.setView(hush::View{0, 0, 0, int32_t(size)}, hush::ViewBoxes::All);
    for (int i = 0; i < rounds; ++i) {
        // Half the hour, a tenth of it later and earlier, the whole again.
        for (const auto& [delta, zoom] : {std::pair{120, true}, {-120, false}, {120, false}, {-120, true}}) {
            pause(20);
            whole.push_back(step(wave, redraws, delta, zoom));
        }
    }
    report("wheel step, view of 1 s", second);
    report("wheel step, view of the whole", whole);
    std::vector<double> all = second;
    all.insert(all.end(), whole.begin(), whole.end());
    report("wheel step, both", all);

    // The flood, on a one-second view in the middle: 100 notches, 10 s later.
    editor.setView(middle, hush::ViewBoxes::All);
    pause(50);
    const int floodEvents = 1000;
    const int before = redraws.count;
    std::atomic<int> posted{0};
    std::atomic<int64_t> lastPostNs{0};
    const auto floodStart = Clock::now();
    std::thread flood([&] {
        for (int i = 0; i < floodEvents; ++i) {
            QCoreApplication::postEvent(wave, wheelEvent(wave, -12, false));
            lastPostNs = Clock::now().time_since_epoch().count();
            ++posted;
            std::this_thread::sleep_until(floodStart + std::chrono::microseconds(500 * (i + 1)));
        }
    });
    const int64_t target = hush::viewstart(middle, rate) + 100 * rate / 10;
    while (posted < floodEvents || timer->isActive() || hush::viewstart(editor.state().view, rate) != target ||
           lastRedraw.time_since_epoch().count() < lastPostNs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    flood.join();
    const double absorbedMs =
        std::chrono::duration<double, std::milli>(lastRedraw - Clock::time_point(Clock::duration(lastPostNs.load())))
            .count();
    std::printf("flood of %d wheel events over %.0f ms: %d redraws; absorbed %.2f ms after the last "
                "(limit 100 ms) %s\n",
                floodEvents, std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(lastPostNs.load())) - floodStart).count(),
                redraws.count - before, absorbedMs, absorbedMs <= 100 ? "ok" : "OVER");
    return 0;
}
