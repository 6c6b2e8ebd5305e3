// The click candidates kept in step with a recording: a load asks for a
// whole scan, a short erase or undo is rescanned at once and a long one left
// for a worker, outdated results are dropped; and the arithmetic the window
// shows them with: the view around a candidate, the
// drag that selects it and its place on the ruler.
#include "editor/clickwatch.h"
#include "display/rulermarks.h"
#include "navigation/navigation.h"
#include "navigation/spanview.h"
#include "recording/recording.h"
#include "support/recordingerase.h"
#include "support/wavgen.h"
#include "wav/wavheader.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <random>

using namespace hush;

Q_DECLARE_METATYPE(hush::View)

namespace {

// Three seconds of a chord with a little noise at 44100 with clicks of alternating spikes in
// the left channel at 30000 and the right at 90000.
FrameArray clickedChord()
{
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 15.0);
    FrameArray f(3 * 44100);
    for (size_t t = 0; t < f.size(); ++t) {
        const double s = double(t) / 44100.0;
        const double l = 2400 * std::sin(2 * M_PI * 262 * s) + 700 * std::sin(2 * M_PI * 659 * s);
        const double r = 2000 * std::sin(2 * M_PI * 196 * s + 1) + 900 * std::sin(2 * M_PI * 494 * s);
        f[t] = {int16_t(std::lround(l + noise(rng))), int16_t(std::lround(r + noise(rng)))};
    }
    for (int i = 0; i < 6; ++i) {
        f[size_t(30000 + i)].left = int16_t(f[size_t(30000 + i)].left + (i % 2 ? -11000 : 11000));
        f[size_t(90000 + i)].right = int16_t(f[size_t(90000 + i)].right + (i % 2 ? -11000 : 11000));
    }
    return f;
}

void load(Recording& r, const FrameArray& frames)
{
    test::WavLayout layout;
    layout.rate = 44100;
    layout.data = test::frameBytes(frames);
    const QByteArray bytes = test::makeWav(layout);
    r.replace(parseWavHeader(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
              FrameArray(frames));
}

// What a worker does with a job.
void runWorker(ClickWatch& w, const Recording& r)
{
    const ClickWatch::Job job = w.pending();
    if (job.work == ClickWatch::Work::Whole) {
        std::vector<ClickCandidate> found;
        QVERIFY(scanClicks(r.wavdata(), job.params, {}, found));
        w.finishWhole(job, std::move(found));
    } else if (job.work == ClickWatch::Work::Range) {
        std::vector<ClickRescan> rescans;
        for (const FrameRange& range : job.ranges) rescans.push_back(rescanClicks(r.wavdata(), range.begin, range.end, job.params).value());
        w.finishRange(job, rescans);
    }
}

std::vector<ClickCandidate> wholeScan(const Recording& r)
{
    std::vector<ClickCandidate> found;
    scanClicks(r.wavdata(), ClickDetectorParams::forSensitivity(ClickSensitivity::Mid), {}, found);
    return found;
}

const edit::EraseMethod kLog{edit::Method::Log, 2};

} // namespace

class TestClickWatch : public QObject {
    Q_OBJECT
private slots:
    void loadAsksForWholeScanAndOutdatedResultsAreDropped()
    {
        Recording r;
        ClickWatch w(r);
        int told = 0;
        w.changed = [&] { ++told; };
        QVERIFY(w.complete());
        load(r, clickedChord());
        QCOMPARE(w.pending().work, ClickWatch::Work::Whole);
        QCOMPARE(told, 1);
        const ClickWatch::Job old = w.pending();
        load(r, clickedChord());
        w.finishWhole(old, {ClickCandidate{Channel::Left, 5, 5, 1}});
        QVERIFY(!w.complete());
        QVERIFY(w.candidates().empty());
        runWorker(w, r);
        QVERIFY(w.complete());
        QCOMPARE(w.candidates(), wholeScan(r));
        QCOMPARE(w.candidates().size(), size_t(2));
        QCOMPARE(told, 3);

        w.setSensitivity(ClickSensitivity::High);
        QVERIFY(w.candidates().empty());
        QCOMPARE(w.pending().work, ClickWatch::Work::Whole);
        QCOMPARE(w.pending().params.seed, ClickDetectorParams::forSensitivity(ClickSensitivity::High).seed);
    }

    void shortEraseAndUndoRescanAtOnce()
    {
        QTemporaryDir dir;
        Recording r;
        ClickWatch w(r);
        load(r, clickedChord());
        runWorker(w, r);
        const auto before = w.candidates();
        QCOMPARE(before.size(), size_t(2));
        const ClickCandidate c = before[0];
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {c.start, c.end()}, kLog, dir.filePath("undo.dat")));
        QVERIFY(w.complete());
        // Rescanned at once: the erased click is no longer found as it was
        // (the hole the log erase leaves may stand out by itself), the other
        // channel's click still is.
        const auto now = w.candidates();
        QVERIFY(std::find(now.begin(), now.end(), before[0]) == now.end());
        QVERIFY(std::find(now.begin(), now.end(), before[1]) != now.end());
        QCOMPARE(now, wholeScan(r));
        QCOMPARE(r.undo().fault, edit::JournalFault::None);
        QVERIFY(w.complete());
        QCOMPARE(w.candidates(), before);
    }

    void longChangesWaitForWorkerAndJoin()
    {
        QTemporaryDir dir;
        Recording r;
        ClickWatch w(r, 0);
        load(r, clickedChord());
        runWorker(w, r);
        const auto before = w.candidates();
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {before[0].start, before[0].end()}, kLog, dir.filePath("a.dat")));
        QCOMPARE(w.pending().work, ClickWatch::Work::Range);
        QCOMPARE(w.candidates(), before);
        // A worker's rescan cancelled before it is done hands back nothing:
        // the candidates and the pending work stay for the next worker.
        const ClickWatch::Job job = w.pending();
        const std::atomic<bool> cancel{true};
        QVERIFY(!rescanClicks(r.wavdata(), job.hull().begin, job.hull().end, job.params, &cancel));
        QCOMPARE(w.candidates(), before);
        QCOMPARE(w.pending().serial, job.serial);
        // A second change after that cancel: both ranges are pending, and
        // only they, not the frames between them.
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Right, {before[1].start, before[1].end()}, kLog, dir.filePath("b.dat")));
        QCOMPARE(w.pending().hull(), (FrameRange{before[0].start, before[1].end()}));
        QCOMPARE(w.pending().ranges, (std::vector<FrameRange>{{before[0].start, before[0].end()}, {before[1].start, before[1].end()}}));
        runWorker(w, r);
        QVERIFY(w.complete());
        QCOMPARE(w.candidates(), wholeScan(r));
        QVERIFY(w.candidates().empty() || w.candidates()[0] != before[0]);
    }

    void viewAround_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<View>("view");
        // 100000 + 5 - 128 = 99877 = 2 s 11677 at 44100.
        QTest::newRow("centred") << qint64(100000) << qint64(10) << View{0, 2, 11677, 256};
        QTest::newRow("eight lengths") << qint64(3000000) << qint64(100) << View{1, 8, 850, 800};
        QTest::newRow("at the start") << qint64(20) << qint64(3) << View{0, 0, 0, 256};
        QTest::newRow("at the end") << qint64(4409990) << qint64(5) << View{1, 39, 43844, 256};
    }
    void viewAround()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        QFETCH(View, view);
        QCOMPARE(nav::viewAround(start, length, 100 * 44100, 44100), view);
    }

    void dragSelectsExactlyTheFrames()
    {
        for (const auto& [first, last, scale] : {std::tuple{0, 0, 256}, {117, 126, 256}, {400, 799, 1600}, {3, 3, 9000}}) {
            const auto d = nav::dragOver(first, last, 8415, scale, 15);
            QVERIFY(d);
            QCOMPARE(nav::pressFrame(d->x1, 8415, scale), first);
            QCOMPARE(nav::pointerFrame(d->x2, 8415, scale), last);
            QVERIFY(nav::roundedX(d->x1) != 0);
            // Smallest on the pixel grid, when a pixel has the frame.
            if (scale < 8415 / 15) QVERIFY(d->x1 <= 15 || nav::pressFrame(d->x1 - 15, 8415, scale) != first);
        }
        QVERIFY(!nav::dragOver(0, 1, 8415, 0, 15));
    }

    void rulerPlace()
    {
        // 4 minutes on 7095 twips: 29 twips a second; frame 441000 is second 10.
        QCOMPARE(display::rulerFrameX(441000, 44100, 7095, 4, 0).value(), 290.0);
        QCOMPARE(display::rulerFrameX(22050, 44100, 7095, 4, 0).value(), 14.5);
        QVERIFY(!display::rulerFrameX(10, 44100, 7095, 0, 0));
        QVERIFY(!display::rulerFrameX(10, 0, 7095, 1, 0));
    }
};

QTEST_GUILESS_MAIN(TestClickWatch)
#include "tst_clickwatch.moc"
