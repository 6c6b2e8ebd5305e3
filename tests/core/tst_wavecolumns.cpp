// The summary-based waveform columns against the one-stroke-per-frame
// reference: the same spans in the same columns, so the same pixels, for
// views of every width, inside, across and beyond the recording.
#include "display/waveform.h"
#include "recording/wavesummary.h"

#include <QtTest>
#include <random>

using namespace hush;
using namespace hush::display;

namespace {

// A recording whose last block is short on every level of the summary.
constexpr int64_t kFrames = 16 * 65536 + 5 * 4096 + 7 * 256 + 37;

FrameArray noise(uint32_t seed, int amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> v(-amplitude, amplitude);
    FrameArray f{size_t(kFrames), SampleFrame{}};
    for (auto& s : f) s = {int16_t(v(rng)), int16_t(v(rng))};
    return f;
}

// Quiet noise with single full-scale spikes on both sides of block edges of
// every level, so that a spike sits in a ragged end, or just beside it.
FrameArray spikes()
{
    auto f = noise(21, 60);
    for (int64_t edge = 256; edge < kFrames; edge += 256 * 37) {
        f[size_t(edge)].left = 32767;
        f[size_t(edge - 1)].right = -32768;
    }
    for (int64_t edge : {4096, 8192, 65536, 131072, 16 * 65536}) {
        f[size_t(edge - 1)] = {-32768, 32767};
        f[size_t(edge)] = {32767, -32768};
    }
    f.back() = {32767, 32767};
    return f;
}

// Every sample its own pixel row on a tall enough surface: the left channel
// climbs and the right one falls frame by frame, so a column that starts or
// ends one frame off shows another span.
FrameArray ramps()
{
    FrameArray f{size_t(kFrames), SampleFrame{}};
    for (int64_t i = 0; i < kFrames; ++i) {
        const int v = int(i % 65536) - 32768;
        f[size_t(i)] = {int16_t(v), int16_t(-1 - v)};
    }
    return f;
}

void compareWithReference(const FrameArray& f, const WaveSummary& s, int64_t d, int32_t scale,
                          int W, int H, double mag)
{
    const WaveColumns ref = computeWaveColumns(f, d, scale, W, H, mag);
    const WaveColumns fast = computeWaveColumns(f, s, d, scale, W, H, mag);
    QCOMPARE(fast.left.size(), ref.left.size());
    for (size_t i = 0; i < ref.left.size(); ++i) {
        QCOMPARE(fast.left[i], ref.left[i]);
        QCOMPARE(fast.right[i], ref.right[i]);
    }
}

} // namespace

namespace hush::display {
char* toString(const ColumnSpan& s)
{
    return QTest::toString(QStringLiteral("px %1 rows %2..%3").arg(s.px).arg(s.top).arg(s.bottom));
}
} // namespace hush::display

class TestWaveColumns : public QObject {
    Q_OBJECT
private:
    FrameArray noise_ = noise(1, 32768);
    FrameArray spikes_ = spikes();
    FrameArray ramps_ = ramps();
    WaveSummary noiseSum_, spikesSum_, rampsSum_;

private slots:
    void initTestCase()
    {
        noiseSum_.build(noise_);
        spikesSum_.build(spikes_);
        rampsSum_.build(ramps_);
    }

    void sameSpansAsEveryStroke_data()
    {
        QTest::addColumn<int>("data");
        QTest::addColumn<qint64>("d");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<double>("mag");
        const int W = 8415, H = 2775;
        const int tall = 32768 * 4 * 15;
        const int n = int(kFrames);
        const struct {
            const char* name;
            qint64 d;
            int scale;
            int W;
            int H;
        } views[] = {
            {"one frame", 5, 1, W, H},
            {"fewer frames than columns", 1000, 300, W, H},
            {"one second", 300000, 44100, W, H},
            {"ten seconds", 1, 441000, W, H},
            {"whole recording", 0, n, W, H},
            {"whole recording, ten columns", 0, n, 150, H},
            {"whole recording, one column", 0, n, 15, H},
            {"whole recording, narrow odd width", 0, n, 127, H},
            {"starts before the recording", -70000, 200000, W, H},
            {"ends after the recording", n - 90000, 200000, W, H},
            {"wider than the recording on both sides", -300000, n + 700000, W, H},
            {"beyond the end", n, 1000, W, H},
            {"before the start", -5000, 5000, W, H},
            {"recording at the far right of a 2^31 view", qint64(n) - 2147483647, 2147483647, W, H},
            {"recording in the middle of a 2^30 view", -(qint64(1) << 29), 1 << 30, 8430, H},
            {"zero width", 0, 0, W, H},
            {"negative width", 0, -5, W, H},
            {"zero-wide surface", 0, 5000, 0, H},
            {"row per sample, one second", 123456, 44100, W, tall},
            {"row per sample, whole recording", 0, n, W, tall},
            {"row per sample, 2^31 view", -(qint64(1) << 30), 2147483647, W, tall},
            // Frames past 2^24, where float(frame) steps by 2..128, in
            // columns of a few frames: every column edge is one of float's.
            {"row per sample, 2^31 view, surface 2^30 twips wide", -(qint64(1) << 30), 2147483647, 1 << 30, tall},
            {"row per sample, 2^25 view, surface 2^24 twips wide", -(qint64(1) << 24), 1 << 25, 1 << 24, tall},
            {"low surface", 0, n, W, 4},
        };
        const char* dataNames[] = {"noise", "spikes", "ramps"};
        for (int data = 0; data < 3; ++data)
            for (const auto& v : views)
                for (double mag : {1.0, 2.0, 5.0, 10.0}) {
                    // Full-scale noise looks alike at every magnification
                    // above 1; the ramps are there for the column edges.
                    if (v.H == tall && data != 2) continue;
                    if ((data == 0 && (mag == 2.0 || mag == 5.0)) || (data == 2 && mag != 1.0)) continue;
                    QTest::addRow("%s, %s, x%g", dataNames[data], v.name, mag)
                        << data << v.d << v.scale << v.W << v.H << mag;
                }
        QTest::addRow("spikes, whole recording, x-1") << 1 << qint64(0) << n << W << H << -1.0;
        QTest::addRow("spikes, whole recording, x0.5") << 1 << qint64(0) << n << W << H << 0.5;
        QTest::addRow("spikes, whole recording, x0") << 1 << qint64(0) << n << W << H << 0.0;
    }
    void sameSpansAsEveryStroke()
    {
        QFETCH(int, data);
        QFETCH(qint64, d);
        QFETCH(int, scale);
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(double, mag);
        const auto& f = data == 0 ? noise_ : data == 1 ? spikes_ : ramps_;
        const auto& s = data == 0 ? noiseSum_ : data == 1 ? spikesSum_ : rampsSum_;
        compareWithReference(f, s, d, scale, W, H, mag);
    }

    // Every width of a view from one frame up, on views that start on and
    // off block edges: each way a column's first frame can fall.
    void everyColumnStartsOnTheSameFrame()
    {
        for (int32_t scale = 1; scale < 3000; scale += (scale < 600 ? 1 : 97))
            for (int64_t d : {int64_t(0), int64_t(255), int64_t(4096 * 3 + 17)})
                compareWithReference(ramps_, rampsSum_, d, scale, 8415, 32768 * 4 * 15, 1.0);
        std::mt19937 rng(4);
        for (int i = 0; i < 40; ++i) {
            const int32_t scale = int32_t(rng() % 2000000) + 1;
            const int64_t d = int64_t(rng() % 1200000) - 100000;
            const int W = int(rng() % 9000);
            compareWithReference(spikes_, spikesSum_, d, scale, W, 2775, 1.0);
            compareWithReference(ramps_, rampsSum_, d, scale, W, 32768 * 4 * 15, 1.0);
        }
        for (int i = 0; i < 20; ++i) {
            const int32_t scale = int32_t(rng() % 2000000000) + 20000000;
            const int64_t d = -int64_t(rng() % uint32_t(scale - 1000000));
            const int W = int(rng() % (1 << 30));
            compareWithReference(ramps_, rampsSum_, d, scale, W, 32768 * 4 * 15, 1.0);
        }
    }

    void fullScaleFramesReachTheEdges()
    {
        FrameArray f(1000, SampleFrame{0, 0});
        f[500] = {32767, -32768};
        WaveSummary s;
        s.build(f);
        const WaveColumns c = computeWaveColumns(f, s, 0, 1000, 8415, 2775, 1.0);
        const auto at = [](const std::vector<ColumnSpan>& v, int px) {
            return *std::find_if(v.begin(), v.end(), [px](const ColumnSpan& span) { return span.px == px; });
        };
        const int px = pixelOf(strokeX(500, 1000, 8415));
        QCOMPARE(at(c.left, px).top, 0);
        QCOMPARE(at(c.right, px).bottom, pixelOf(2775.0));
        compareWithReference(f, s, 0, 1000, 8415, 2775, 1.0);
    }

    // A summary that is not of these frames is not trusted.
    void summaryOfAnotherRecordingIsNotUsed()
    {
        WaveSummary other;
        other.build(FrameArray(1000));
        const WaveColumns ref = computeWaveColumns(noise_, 0, int32_t(kFrames), 8415, 2775, 1.0);
        QVERIFY(computeWaveColumns(noise_, other, 0, int32_t(kFrames), 8415, 2775, 1.0).left == ref.left);
        QVERIFY(computeWaveColumns(noise_, WaveSummary(), 0, int32_t(kFrames), 8415, 2775, 1.0).right == ref.right);
    }

    // After erases the summary is updated, not rebuilt: the picture still
    // matches the frames.
    void changedFramesDrawAsTheyAre()
    {
        auto f = noise_;
        WaveSummary s = noiseSum_;
        std::mt19937 rng(8);
        for (int i = 0; i < 20; ++i) {
            const int64_t first = int64_t(rng() % uint32_t(kFrames));
            const int64_t count = int64_t(rng() % 100000) + 1;
            const int64_t end = std::min(kFrames, first + count);
            for (int64_t j = first; j < end; ++j) f[size_t(j)].left = int16_t(f[size_t(j)].left > 0 ? 10 : -10);
            s.update(f, first, count);
            compareWithReference(f, s, 0, int32_t(kFrames), 8415, 2775, 1.0);
            compareWithReference(f, s, first - 1000, int32_t(count + 2000), 8415, 2775, 5.0);
        }
    }
};

QTEST_GUILESS_MAIN(TestWaveColumns)
#include "tst_wavecolumns.moc"
