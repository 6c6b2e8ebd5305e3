// The click finder on generated music: planted clicks are found in their own
// channel and span, plain signals give nothing, a partial scan after a repair
// agrees with a whole scan, and next/previous stop at the ends.
#include "detect/arkernels.h"
#include "detect/clickfinder.h"

#include <QtTest>
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

using namespace hush;

namespace {

constexpr double kPi = 3.14159265358979;

struct Click {
    Channel channel;
    int64_t start;
    int32_t length;
    double peak;
};

// Three seconds of chords with a little noise: different notes and phases
// in the two channels, about -18 dBFS.
std::vector<SampleFrame> music(int64_t n = 3 * 44100, double noiseLevel = 20.0)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, noiseLevel);
    std::vector<SampleFrame> f(static_cast<size_t>(n));
    for (int64_t t = 0; t < n; ++t) {
        const double s = t / 44100.0;
        const double l = 2000 * std::sin(2 * kPi * 220 * s) + 1200 * std::sin(2 * kPi * 331 * s + 1) +
                         500 * std::sin(2 * kPi * 1234 * s) * (1 + std::sin(2 * kPi * 3 * s));
        const double r = 1800 * std::sin(2 * kPi * 196 * s + 2) + 1500 * std::sin(2 * kPi * 440 * s) +
                         400 * std::sin(2 * kPi * 2100 * s + 0.5);
        f[size_t(t)] = {int16_t(std::lround(l + noise(rng))), int16_t(std::lround(r + noise(rng)))};
    }
    return f;
}

// Adds a click: white noise falling to a quarter over its span, its first
// sample at full height.
void plant(std::vector<SampleFrame>& f, const Click& c)
{
    std::mt19937 rng(uint32_t(c.start));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < c.length; ++i) {
        const double v = i == 0 ? 1.0 : u(rng) * std::pow(0.25, double(i) / c.length);
        int16_t& s = sampleOf(f[size_t(c.start + i)], c.channel);
        s = int16_t(std::clamp<long>(std::lround(s + c.peak * v), -32768, 32767));
    }
}

const std::vector<Click> kClicks = {
    {Channel::Left, 20000, 1, 9000},    // a single sample
    {Channel::Right, 30000, 6, -12000}, // short, in the other channel
    {Channel::Left, 52000, 40, 8000},
    {Channel::Right, 52100, 25, 7000},  // beside one in the other channel
    {Channel::Left, 80000, 150, 15000},
    {Channel::Right, 110000, 200, 6000},
};

std::vector<SampleFrame> clickedMusic()
{
    std::vector<SampleFrame> f = music();
    for (const Click& c : kClicks) plant(f, c);
    return f;
}

// Plants impulses of 1 to 3 frames, 1500 to 2500 frames apart (each with a
// second 20 to 60 frames after it when `pairs`), at 1500 to 3000, about the
// music's peak; returns them.
std::vector<Click> crackle(std::vector<SampleFrame>& f, bool pairs)
{
    std::mt19937 rng(11);
    std::vector<Click> impulses;
    for (int64_t t = 5000; t + 5000 < int64_t(f.size()); t += 1500 + int64_t(rng() % 1000)) {
        const Channel ch = rng() % 2 ? Channel::Left : Channel::Right;
        const double peak = (rng() % 2 ? 1 : -1) * (1500.0 + double(rng() % 1500));
        impulses.push_back({ch, t, 1 + int32_t(rng() % 3), peak});
        if (pairs) impulses.push_back({ch, t + 20 + int64_t(rng() % 41), 1 + int32_t(rng() % 3), -peak});
    }
    for (const Click& c : impulses) plant(f, c);
    return impulses;
}

} // namespace
Q_DECLARE_METATYPE(std::vector<Click>)
namespace {

std::vector<ClickCandidate> scanAll(std::span<const SampleFrame> f, ClickSensitivity s = ClickSensitivity::Mid,
                                    int threads = 2)
{
    std::vector<ClickCandidate> out;
    ClickScanControl control;
    control.threads = threads;
    if (!scanClicks(f, ClickDetectorParams::forSensitivity(s), control, out)) qFatal("scan cancelled");
    return out;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<SampleFrame>)

class TestDetect : public QObject {
    Q_OBJECT
private slots:
    // The coefficients of a known second-order process come back.
    void levinsonRecoversAnArProcess()
    {
        std::mt19937 rng(3);
        std::normal_distribution<double> e(0.0, 1.0);
        std::vector<float> x(20000, 0.0f);
        for (size_t t = 2; t < x.size(); ++t) x[t] = float(1.6 * x[t - 1] - 0.8 * x[t - 2] + e(rng));
        double r[3];
        detect::autocorrelate(x.data(), int(x.size()), 2, r);
        float a[2];
        detect::levinson(r, 2, a);
        QVERIFY2(std::abs(a[0] - 1.6f) < 0.03f && std::abs(a[1] + 0.8f) < 0.03f,
                 qPrintable(QStringLiteral("%1 %2").arg(a[0]).arg(a[1])));
    }

    // Every planted click at every sensitivity: one candidate in its channel
    // that starts at its first frame (give or take the widening) and ends
    // within a few frames of its end; nothing else.
    void plantedClicksAreFound_data()
    {
        QTest::addColumn<int>("sensitivity");
        QTest::newRow("low") << int(ClickSensitivity::Low);
        QTest::newRow("mid") << int(ClickSensitivity::Mid);
        QTest::newRow("high") << int(ClickSensitivity::High);
        QTest::newRow("crackle") << int(ClickSensitivity::Crackle);
    }
    void plantedClicksAreFound()
    {
        QFETCH(int, sensitivity);
        const std::vector<ClickCandidate> found = scanAll(clickedMusic(), ClickSensitivity(sensitivity));
        QCOMPARE(found.size(), kClicks.size());
        for (size_t i = 0; i < kClicks.size(); ++i) {
            const Click& c = kClicks[i];
            const ClickCandidate& d = found[i];
            const QString what = QStringLiteral("click at %1: candidate ch%2 %3+%4")
                                     .arg(c.start).arg(int(d.channel)).arg(d.start).arg(d.length);
            QVERIFY2(d.channel == c.channel, qPrintable(what));
            QVERIFY2(d.start <= c.start && d.start >= c.start - 4, qPrintable(what));
            QVERIFY2(d.end() >= c.start + c.length - 4 && d.end() <= c.start + c.length + 8, qPrintable(what));
            QVERIFY(d.score > ClickDetectorParams::forSensitivity(ClickSensitivity(sensitivity)).seed);
            QVERIFY2(!d.crackle, qPrintable(what)); // a click stands out: the full model rebuilds it
        }
    }

    // Clicks that the prediction error alone shows only in part: a flat top
    // at the rail (alone, and two of them in a burst, the typical scratch),
    // and a ringing that the model learns to predict after its first cycles.
    // Each is covered from its first frame to within two frames of its last
    // by candidates that start at a click's first frame and end at most 8
    // frames after a click's last (one candidate may cover a whole burst).
    void partlyPredictableClicksAreFoundWhole_data()
    {
        QTest::addColumn<std::vector<Click>>("clicks");
        QTest::addColumn<bool>("ringing");
        QTest::newRow("clipped") << std::vector<Click>{{Channel::Left, 40000, 60, 90000}} << false;
        QTest::newRow("burst of clipped clicks")
            << std::vector<Click>{{Channel::Right, 60000, 30, -90000}, {Channel::Right, 60090, 45, 90000}} << false;
        QTest::newRow("ringing") << std::vector<Click>{{Channel::Left, 70000, 150, 9000}} << true;
    }
    void partlyPredictableClicksAreFoundWhole()
    {
        QFETCH(std::vector<Click>, clicks);
        QFETCH(bool, ringing);
        std::vector<SampleFrame> f = music();
        for (const Click& c : clicks) {
            if (!ringing) {
                plant(f, c);
                continue;
            }
            for (int i = 0; i < c.length; ++i) // 5 kHz, falling to a quarter
                sampleOf(f[size_t(c.start + i)], c.channel) += int16_t(std::lround(
                    c.peak * std::cos(2 * kPi * 5000 * i / 44100.0) * std::pow(0.25, double(i) / c.length)));
        }
        const std::vector<ClickCandidate> found = scanAll(f);
        QString what;
        for (const ClickCandidate& d : found) what += QStringLiteral(" ch%1 %2+%3").arg(int(d.channel)).arg(d.start).arg(d.length);
        QCOMPARE(found.empty(), false);
        for (const ClickCandidate& d : found)
            QVERIFY2(std::any_of(clicks.begin(), clicks.end(),
                                 [&](const Click& c) { return d.channel == c.channel && d.start == c.start - 1; }) &&
                         std::any_of(clicks.begin(), clicks.end(),
                                     [&](const Click& c) {
                                         return d.end() > c.start + c.length - 2 && d.end() <= c.start + c.length + 8;
                                     }),
                     qPrintable(what));
        for (const Click& c : clicks)
            for (int64_t t = c.start; t < c.start + c.length - 2; ++t)
                QVERIFY2(std::any_of(found.begin(), found.end(),
                                     [&](const ClickCandidate& d) {
                                         return d.channel == c.channel && d.start <= t && t < d.end();
                                     }),
                         qPrintable(QStringLiteral("frame %1 uncovered:").arg(t) + what));
    }

    // A click of a frame or three is rebuilt over little more than its own
    // frames: the lead and widening frames are added only where the music
    // outside does not predict them, so most of them are left out here.
    // Every click stays covered.
    void shortClicksKeepTheirOwnFrames()
    {
        std::vector<SampleFrame> f = music();
        std::vector<Click> clicks;
        for (int i = 0; i < 12; ++i)
            clicks.push_back({i % 2 ? Channel::Left : Channel::Right, 6000 + 10000 * i, 1 + i % 3, i % 3 ? 7000.0 : -9000.0});
        for (const Click& c : clicks) plant(f, c);
        const std::vector<ClickCandidate> found = scanAll(f);
        QCOMPARE(found.size(), clicks.size());
        int64_t padding = 0;
        for (size_t i = 0; i < clicks.size(); ++i) {
            const Click& c = clicks[i];
            const ClickCandidate& d = found[i];
            QVERIFY2(d.channel == c.channel && d.start <= c.start && d.end() >= c.start + c.length,
                     qPrintable(QStringLiteral("click at %1: ch%2 %3+%4").arg(c.start).arg(int(d.channel)).arg(d.start).arg(d.length)));
            padding += d.length - c.length;
        }
        // Three frames a click when every pad is added whatever the music.
        QVERIFY2(padding <= int64_t(clicks.size()), qPrintable(QString::number(padding)));
    }

    void plainSignalsHaveNoClicks_data()
    {
        QTest::addColumn<std::vector<SampleFrame>>("frames");
        const int64_t n = 2 * 44100;
        std::vector<SampleFrame> f(static_cast<size_t>(n));
        QTest::newRow("silence") << f;
        for (auto& s : f) s = {12345, -32768};
        QTest::newRow("dc") << f;
        for (int64_t t = 0; t < n; ++t) {
            const double v = std::sin(2 * kPi * 1000 * t / 44100.0);
            f[size_t(t)] = {int16_t(std::lround(20000 * v)), int16_t(std::lround(-32767 * v))};
        }
        QTest::newRow("pure tone") << f;
        // Two tones with a little noise, driven past full scale: every flat
        // top disturbs the model, and none of it is a click.
        for (const auto& [gain, name] : {std::pair{3.0, "clipped at full scale"}, std::pair{1.05, "barely clipped"}}) {
            std::mt19937 rng(1);
            std::normal_distribution<double> noise(0.0, 30.0);
            for (int64_t t = 0; t < n; ++t) {
                const double w = 2 * kPi * 440 * t / 44100.0;
                const double v = gain * 32767 * (0.7 * std::sin(w) + 0.3 * std::sin(1.51 * w)) + noise(rng);
                const auto s = int16_t(std::clamp<long>(std::lround(v), -32768, 32767));
                f[size_t(t)] = {s, int16_t(-std::max<int>(s, -32767))};
            }
            QTest::newRow(name) << f;
        }
        QTest::newRow("music") << music();
        std::vector<SampleFrame> shorter(10);
        shorter[5] = {30000, 30000};
        QTest::newRow("shorter than the model") << shorter;
        QTest::newRow("empty") << std::vector<SampleFrame>{};
    }
    void plainSignalsHaveNoClicks()
    {
        QFETCH(std::vector<SampleFrame>, frames);
        for (ClickSensitivity s :
             {ClickSensitivity::Low, ClickSensitivity::Mid, ClickSensitivity::High, ClickSensitivity::Crackle}) {
            const std::vector<ClickCandidate> found = scanAll(frames, s);
            if (!found.empty())
                QFAIL(qPrintable(QStringLiteral("sensitivity %1: %2 candidates, the first ch%3 at %4")
                                     .arg(int(s)).arg(found.size()).arg(int(found[0].channel)).arg(found[0].start)));
        }
    }

    // A noise burst well above the music but not far above its noise (a
    // weak candidate, like a snare drum's hit) is a click when the music
    // after it goes on as before it, in one channel or in both (a scratch
    // through both walls of the groove), and a musical attack when a note
    // starts with it in both channels and sounds on. Both channels of a mono
    // recording say nothing of each other.
    void attackInBothChannels_data()
    {
        QTest::addColumn<bool>("mono");
        QTest::addColumn<bool>("note");
        QTest::addColumn<std::vector<Click>>("bursts");
        QTest::addColumn<int>("expected");
        const Click left{Channel::Left, 60000, 30, 7000};
        QTest::newRow("one channel") << false << false << std::vector<Click>{left} << 1;
        QTest::newRow("both channels, the music goes on")
            << false << false << std::vector<Click>{left, {Channel::Right, 60001, 30, -7500}} << 2;
        QTest::newRow("both channels, a note starts")
            << false << true << std::vector<Click>{left, {Channel::Right, 60001, 30, -5000}} << 0;
        QTest::newRow("both channels, mono") << true << false
                                             << std::vector<Click>{left, {Channel::Right, 60000, 30, 7000}} << 2;
    }
    void attackInBothChannels()
    {
        QFETCH(bool, mono);
        QFETCH(bool, note);
        QFETCH(std::vector<Click>, bursts);
        QFETCH(int, expected);
        std::vector<SampleFrame> f = music(3 * 44100, 150.0);
        if (mono)
            for (SampleFrame& s : f) s.right = s.left;
        QVERIFY(scanAll(f).empty());
        // The same noise in both channels, falling to a tenth over the burst.
        for (const Click& c : bursts) {
            std::mt19937 rng(5);
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            for (int i = 0; i < c.length; ++i) {
                int16_t& v = sampleOf(f[size_t(c.start + i)], c.channel);
                v = int16_t(std::lround(v + c.peak * u(rng) * std::pow(0.1, double(i) / c.length)));
            }
        }
        // The note: two partials the music before it does not have, no
        // louder than the music, held to the end.
        for (int64_t t = 60000; note && t < int64_t(f.size()); ++t) {
            const double s = double(t - 60000) / 44100.0;
            const auto add = [&](int16_t& v, double phase) {
                v = int16_t(std::lround(v + 900 * std::sin(2 * kPi * 2960 * s + phase) +
                                        600 * std::sin(2 * kPi * 4410 * s + phase)));
            };
            add(f[size_t(t)].left, 0);
            add(f[size_t(t)].right, 1);
        }
        const std::vector<ClickCandidate> found = scanAll(f);
        QString what;
        for (const ClickCandidate& d : found)
            what += QStringLiteral(" ch%1 %2+%3 (%4)").arg(int(d.channel)).arg(d.start).arg(d.length).arg(d.score);
        QVERIFY2(int(found.size()) == expected, qPrintable(what));
        for (const ClickCandidate& d : found) {
            QVERIFY(d.start <= 60001 && d.end() >= 60030);
            QVERIFY2(d.score < ClickDetectorParams{}.strongScore, qPrintable(QString::number(d.score)));
        }
        if (expected == 2) QVERIFY(found[0].channel != found[1].channel);
    }

    // Rings near the top of the band that a model fitted over them would
    // learn to predict: a steady one in one channel, 3 to 6 times the
    // music's peak, and a scratch at full scale in both channels. Every
    // frame of each is covered in its channel, at every sensitivity.
    void ringsAreFound_data()
    {
        QTest::addColumn<std::vector<Click>>("rings");
        QTest::addColumn<double>("cycles"); // per frame
        QTest::newRow("steady, 120 frames") << std::vector<Click>{{Channel::Right, 70000, 120, 16000}} << 0.41;
        QTest::newRow("steady, 200 frames") << std::vector<Click>{{Channel::Left, 70000, 200, 12000}} << 0.33;
        QTest::newRow("full scale, both channels")
            << std::vector<Click>{{Channel::Left, 50000, 64, 40000}, {Channel::Right, 50000, 64, 40000}} << 0.5;
    }
    void ringsAreFound()
    {
        QFETCH(std::vector<Click>, rings);
        QFETCH(double, cycles);
        std::vector<SampleFrame> f = music();
        for (const Click& c : rings)
            for (int i = 0; i < c.length; ++i) {
                int16_t& v = sampleOf(f[size_t(c.start + i)], c.channel);
                v = int16_t(std::clamp<long>(std::lround(v + c.peak * std::cos(2 * kPi * cycles * i)), -32768, 32767));
            }
        for (ClickSensitivity s :
             {ClickSensitivity::Low, ClickSensitivity::Mid, ClickSensitivity::High, ClickSensitivity::Crackle}) {
            const std::vector<ClickCandidate> found = scanAll(f, s);
            for (const Click& c : rings)
                for (int64_t t = c.start; t < c.start + c.length; ++t)
                    QVERIFY2(std::any_of(found.begin(), found.end(),
                                         [&](const ClickCandidate& d) {
                                             return d.channel == c.channel && d.start <= t && t < d.end();
                                         }),
                             qPrintable(QStringLiteral("sensitivity %1: ch%2 frame %3 uncovered, %4 candidates")
                                            .arg(int(s)).arg(int(c.channel)).arg(t).arg(found.size())));
        }
    }

    // Dense crackle no louder than the music: impulses of 1 to 3 frames at
    // half the music's peak to its peak, in both channels, alone or in pairs
    // 20 to 60 frames apart (which grow into one candidate too long to pass
    // as crackle). The crackle sensitivity takes nearly all of them (every
    // frame of each that stands out of the music); mid passes them over as
    // music.
    void crackleIsFoundInCrackleMode_data()
    {
        QTest::addColumn<bool>("pairs");
        QTest::newRow("alone") << false;
        QTest::newRow("in pairs") << true;
    }
    void crackleIsFoundInCrackleMode()
    {
        QFETCH(bool, pairs);
        const std::vector<SampleFrame> clean = music(3 * 44100, 100.0);
        std::vector<SampleFrame> f = clean;
        const std::vector<Click> impulses = crackle(f, pairs);
        // The end of an impulse's frames that move the music by more than
        // three times its noise: a trailing frame within the music's own
        // error is left to the music.
        const auto standsOut = [&](const Click& c) {
            int64_t end = c.start + 1;
            for (int64_t t = c.start; t < c.start + c.length; ++t)
                if (std::abs(sampleOf(f[size_t(t)], c.channel) - sampleOf(clean[size_t(t)], c.channel)) > 300) end = t + 1;
            return end;
        };
        const auto taken = [&](const std::vector<ClickCandidate>& found) {
            int hits = 0;
            for (const Click& c : impulses)
                hits += std::any_of(found.begin(), found.end(), [&](const ClickCandidate& d) {
                    return d.channel == c.channel && d.start <= c.start && d.end() >= standsOut(c);
                });
            // Nothing but the impulses (a candidate may take both of a pair).
            int extra = 0;
            for (const ClickCandidate& d : found)
                if (std::none_of(impulses.begin(), impulses.end(), [&](const Click& c) {
                        return d.channel == c.channel && d.start <= c.start && d.end() >= c.start;
                    })) {
                    qWarning("extra candidate ch%d at %lld", int(d.channel), (long long)d.start);
                    ++extra;
                }
            return std::pair{hits, extra};
        };
        const std::vector<ClickCandidate> inCrackleMode = scanAll(f, ClickSensitivity::Crackle);
        const auto [crackleHits, crackleExtra] = taken(inCrackleMode);
        const auto [midHits, midExtra] = taken(scanAll(f, ClickSensitivity::Mid));
        const QString what = QStringLiteral("%1 impulses: crackle %2 (%3 extra candidates), mid %4")
                                 .arg(impulses.size()).arg(crackleHits).arg(crackleExtra).arg(midHits);
        QVERIFY2(crackleHits >= int(impulses.size()) * 9 / 10, qPrintable(what));
        QVERIFY2(crackleExtra == 0 && midExtra == 0, qPrintable(what));
        // None of this crackle pays for the order-1024 repair: a candidate
        // longer than a piece of crackle is marked as crackle.
        for (const ClickCandidate& d : inCrackleMode)
            QVERIFY2(d.length <= 7 || d.crackle, qPrintable(QStringLiteral("%1 frames at %2").arg(d.length).arg(d.start)));
        QVERIFY2(midHits <= int(impulses.size()) / 4, qPrintable(what));
    }

    // Two threads, one thread and pieces too small to share out give the
    // same candidates; progress climbs to 100.
    void threadsAgreeAndProgressEnds()
    {
        std::vector<SampleFrame> f;
        for (int i = 0; i < 4; ++i) {
            const std::vector<SampleFrame> m = clickedMusic();
            f.insert(f.end(), m.begin(), m.end());
        }
        std::vector<int> seen;
        ClickScanControl control;
        control.progress = [&](int p) { seen.push_back(p); };
        std::vector<ClickCandidate> two;
        QVERIFY(scanClicks(f, ClickDetectorParams{}, control, two));
        QCOMPARE(two.size(), 4 * kClicks.size());
        QCOMPARE(two, scanAll(f, ClickSensitivity::Mid, 1));
        QVERIFY(!seen.empty());
        QCOMPARE(seen.back(), 100);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    // A cancelled whole scan says so: the worker then hands nothing over.
    void cancelledScanSaysSo()
    {
        std::atomic<bool> cancel{true};
        ClickScanControl control;
        control.cancel = &cancel;
        std::vector<ClickCandidate> found;
        QVERIFY(!scanClicks(clickedMusic(), ClickDetectorParams{}, control, found));
    }

    // Edits scanned again over their own range only: repairing a click (its
    // span back to the clean music) drops its candidate and keeps the
    // others; each time the list equals a whole scan of the edited music.
    void rescanAfterEdits()
    {
        const std::vector<SampleFrame> clean = music();
        std::vector<SampleFrame> f = clickedMusic();
        ClickFinder finder;
        finder.assign(scanAll(f));
        std::vector<ClickCandidate> expected = finder.candidates();
        QCOMPARE(expected.size(), kClicks.size());
        const auto repair = [&](int64_t a, int64_t b) {
            std::copy(clean.begin() + a, clean.begin() + b, f.begin() + a);
            finder.rescan(f, a, b);
        };

        const Click& c = kClicks[2];
        repair(c.start, c.start + c.length);
        expected.erase(expected.begin() + 2);
        QCOMPARE(finder.candidates(), expected);
        QCOMPARE(finder.candidates(), scanAll(f));

        // Only the last third of a long click: the candidate, which starts
        // well before the edit, shrinks.
        const Click& d = kClicks[4];
        repair(d.start + 100, d.start + d.length);
        QCOMPARE(finder.candidates(), scanAll(f));
        QVERIFY(finder.candidates()[3].end() < d.start + d.length - 20);

        // A new click where there was none.
        plant(f, {Channel::Right, 70000, 12, 9000});
        finder.rescan(f, 70000, 70012);
        QCOMPARE(finder.candidates().size(), kClicks.size());
        QCOMPARE(finder.candidates(), scanAll(f));
    }

    // A rescan long enough to be shared out in pieces, starting part way
    // into one, finds what a whole scan finds over its stretch; cancelled,
    // it hands back nothing. With crackle, in crackle mode, a second pass
    // depends on the first one's candidates further out.
    void longRescanInPieces_data()
    {
        QTest::addColumn<int>("sensitivity");
        QTest::newRow("mid") << int(ClickSensitivity::Mid);
        QTest::newRow("crackle") << int(ClickSensitivity::Crackle);
    }
    void longRescanInPieces()
    {
        QFETCH(int, sensitivity);
        const auto s = ClickSensitivity(sensitivity);
        std::vector<SampleFrame> f;
        for (int i = 0; i < 4; ++i) {
            std::vector<SampleFrame> m = clickedMusic();
            if (s == ClickSensitivity::Crackle) crackle(m, true);
            f.insert(f.end(), m.begin(), m.end());
        }
        const ClickDetectorParams params = ClickDetectorParams::forSensitivity(s);
        const int64_t a = 100000, b = 450000;
        const auto r = rescanClicks(f, a, b, params);
        QVERIFY(r);
        QCOMPARE(r->from, a - params.context());
        QCOMPARE(r->to, b + params.context());
        std::vector<ClickCandidate> part;
        for (const ClickCandidate& c : scanAll(f, s))
            if (c.start >= r->from && c.start < r->to) part.push_back(c);
        QVERIFY(part.size() > kClicks.size());
        QCOMPARE(r->found, part);

        const std::atomic<bool> cancel{true};
        QVERIFY(!rescanClicks(f, a, b, params, &cancel));
    }

    void sensitivityChangeForgetsTheCandidates()
    {
        ClickFinder finder;
        QCOMPARE(finder.sensitivity(), ClickSensitivity::Mid);
        finder.assign({{Channel::Left, 100, 5, 20}});
        finder.setSensitivity(ClickSensitivity::High);
        QVERIFY(finder.candidates().empty());
        QCOMPARE(finder.params().seed, ClickDetectorParams::forSensitivity(ClickSensitivity::High).seed);
    }
};

QTEST_GUILESS_MAIN(TestDetect)
#include "tst_detect.moc"
