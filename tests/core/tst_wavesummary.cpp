// The min/max summary: its levels hold the true extremes of their blocks,
// and after any run of in-place changes it equals a summary built afresh.
#include "recording/wavesummary.h"

#include <QtTest>
#include <random>

using namespace hush;

namespace {

FrameArray noise(int64_t n, uint32_t seed, int amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> v(-amplitude, amplitude);
    FrameArray f{size_t(n), SampleFrame{}};
    for (auto& s : f) s = {int16_t(v(rng)), int16_t(v(rng))};
    return f;
}

Extremes bruteForce(const FrameArray& f, int64_t begin, int64_t end)
{
    Extremes e;
    for (int64_t i = begin; i < end; ++i) {
        const SampleFrame s = f[size_t(i)];
        e.add({s.left, s.left, s.right, s.right});
    }
    return e;
}

} // namespace

class TestWaveSummary : public QObject {
    Q_OBJECT
private slots:
    void levelsHoldTheirBlocksExtremes_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one frame") << qint64(1);
        QTest::newRow("one short block") << qint64(255);
        QTest::newRow("one block") << qint64(256);
        QTest::newRow("a frame over") << qint64(257);
        QTest::newRow("16 blocks") << qint64(4096);
        QTest::newRow("short last block on every level") << qint64(3 * 65536 + 5 * 4096 + 7 * 256 + 9);
    }
    void levelsHoldTheirBlocksExtremes()
    {
        QFETCH(qint64, n);
        const auto f = noise(n, 7, 32768);
        WaveSummary s;
        s.build(f);
        QCOMPARE(s.frameCount(), n);
        if (n == 0) {
            QCOMPARE(s.levelCount(), 0);
            return;
        }
        QCOMPARE(s.level(s.levelCount() - 1).size(), size_t(1));
        QCOMPARE(s.level(s.levelCount() - 1)[0], bruteForce(f, 0, n));
        for (int l = 0; l < s.levelCount(); ++l) {
            const int64_t bf = WaveSummary::blockFrames(l);
            QCOMPARE(int64_t(s.level(l).size()), (n + bf - 1) / bf);
            for (size_t b = 0; b < s.level(l).size(); ++b)
                QCOMPARE(s.level(l)[b], bruteForce(f, int64_t(b) * bf, std::min<int64_t>(n, int64_t(b + 1) * bf)));
        }
    }

    void takesAboutOnePercentOfTheFrames()
    {
        WaveSummary s;
        s.build(FrameArray(1 << 22));
        const double share = double(s.memoryBytes()) / double((1 << 22) * sizeof(SampleFrame));
        QVERIFY2(share > 0.005 && share < 0.0125, qPrintable(QString::number(share)));
    }

    void rangeIsExact()
    {
        const int64_t n = 2 * 65536 + 4096 + 300;
        // Quiet noise with sparse spikes of distinct heights, some where
        // whole blocks and ragged ends meet: a block left out or taken twice
        // shows in the extremes of most ranges.
        auto f = noise(n, 3, 100);
        std::mt19937 rng(11);
        std::vector<int64_t> at{255, 256, 4095, 4096, 65535, 65536, n - 1};
        for (int i = 0; i < 300; ++i) at.push_back(int64_t(rng() % uint32_t(n)));
        for (size_t i = 0; i < at.size(); ++i) f[size_t(at[i])] = {int16_t(1000 + 90 * i), int16_t(-1000 - 90 * i)};
        WaveSummary s;
        s.build(f);
        std::uniform_int_distribution<int64_t> pos(0, n);
        for (int i = 0; i < 3000; ++i) {
            int64_t a = pos(rng), b = pos(rng);
            if (a > b) std::swap(a, b);
            if (a == b) continue;
            QCOMPARE(s.range(f, a, b), bruteForce(f, a, b));
        }
        QCOMPARE(s.range(f, 0, n), bruteForce(f, 0, n));
        QCOMPARE(s.range(f, 256, 65536 + 4096), bruteForce(f, 256, 65536 + 4096));
    }

    // Erases and undos as the editor does them: a range of one channel set to
    // small values, then put back, across block edges, often right over the
    // current extremes of a block or of the whole recording.
    void updateEqualsFreshBuildAfterRandomChanges()
    {
        const int64_t n = 4 * 65536 + 3 * 4096 + 100;
        auto f = noise(n, 5, 20000);
        WaveSummary s;
        s.build(f);
        std::mt19937 rng(17);
        struct Saved {
            int64_t first;
            FrameArray frames;
        };
        std::vector<Saved> journal;
        const auto change = [&](int64_t first, int64_t count, bool left) {
            const FrameRange r = clampToRecording(first, count, n);
            journal.push_back({r.begin, {f.begin() + r.begin, f.begin() + r.end}});
            const int16_t small = int16_t(int(rng() % 21) - 10);
            for (int64_t i = r.begin; i < r.end; ++i) (left ? f[size_t(i)].left : f[size_t(i)].right) = small;
            s.update(f, first, count);
        };
        const auto undo = [&] {
            const Saved j = journal.back();
            journal.pop_back();
            std::copy(j.frames.begin(), j.frames.end(), f.begin() + j.first);
            s.update(f, j.first, int64_t(j.frames.size()));
        };
        const auto whereIsMax = [&] {
            return int64_t(std::max_element(f.begin(), f.end(), [](auto a, auto b) { return a.left < b.left; })
                           - f.begin());
        };
        // First single frames and short runs that hold lone extremes, at
        // and beside block edges; then anything.
        for (int64_t i : {int64_t(0), int64_t(255), int64_t(256), int64_t(4095), int64_t(65536), n - 1})
            f[size_t(i)] = {32767, -32768};
        s.build(f);
        const std::pair<int64_t, int64_t> edges[] = {{256, 1}, {255, 1}, {4095, 2}, {65536, 1}, {n - 1, 1}, {0, 1}};
        for (const auto& [first, count] : edges) {
            change(first, count, true);
            change(first, count, false);
            WaveSummary fresh;
            fresh.build(f);
            QVERIFY2(s == fresh, qPrintable(QStringLiteral("frame %1").arg(first)));
        }
        std::uniform_int_distribution<int64_t> pos(-300, n + 300);
        std::uniform_int_distribution<int64_t> len(1, 70000);
        for (int round = 0; round < 120; ++round) {
            switch (rng() % 4) {
            case 0: change(pos(rng), len(rng) % 600 + 1, rng() & 1); break;
            case 1: change(pos(rng), len(rng), rng() & 1); break;
            case 2: change(whereIsMax() - int64_t(rng() % 300), int64_t(rng() % 700) + 1, true); break;
            default:
                if (!journal.empty()) undo();
            }
            WaveSummary fresh;
            fresh.build(f);
            QVERIFY2(s == fresh, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        while (!journal.empty()) undo();
        WaveSummary fresh;
        fresh.build(f);
        QVERIFY(s == fresh);
    }

    void changesOutsideTheRecordingAreIgnored()
    {
        auto f = noise(1000, 9, 100);
        WaveSummary s;
        s.build(f);
        const WaveSummary before = s;
        s.update(f, -50, 50);
        s.update(f, 1000, 10);
        s.update(f, 10, 0);
        QVERIFY(s == before);
    }

    void recordingOfAnotherLengthIsSummarisedAfresh()
    {
        WaveSummary s;
        s.build(noise(5000, 1, 100));
        const auto g = noise(70000, 2, 30000);
        s.update(g, 0, 1);
        WaveSummary fresh;
        fresh.build(g);
        QVERIFY(s == fresh);
        s.update({}, 0, 1);
        QCOMPARE(s.frameCount(), int64_t(0));
        QCOMPARE(s.levelCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWaveSummary)
#include "tst_wavesummary.moc"
