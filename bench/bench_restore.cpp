// Restoration end to end, as `hushpad-cli repair` does it: the finder at the
// default sensitivity, then the interpolating erase of every candidate in
// order of start. Four pieces of real music (one loud and dense, mastered to
// the rail) brought to a -6 dBFS peak get damage of known place with a fixed
// seed: about 80 clicks per 30 s (1 to 200 frames, 2 to 6 times the local
// peak, 15 % in bursts, clipped at full scale like a converter would), then
// the same clicks plus dense crackle (about 30 impulses of 1 to 4 frames per
// second and channel). The undamaged pieces give the false repairs. Prints
// one table.
//
//   hushpad_bench_restore [--seconds S] [--quick] [--verbose]
//
// --seconds: how much of each piece (default 30); --quick: 8 s, for the
// test suite; --verbose: lists the clicks left behind, the spans made
// worse than doing nothing (with the candidates near each) and the
// candidates found on the undamaged pieces.
#include "base/bychannel.h"
#include "detect/clickfinder.h"
#include "edit/erase.h"
#include "music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using hush::Channel;
using hush::ClickCandidate;
using hush::SampleFrame;
using hush::bench::MusicPiece;

namespace {

constexpr int kPeak = 16384;        // -6 dBFS
constexpr int kLocalWindow = 2048;  // frames each side that make a click's "local peak"
constexpr double kLocalFloor = 100; // the local peak of near-silence
constexpr int kMargin = 16;         // frames each side of a click that its error is judged over
constexpr int kCrackleClear = 32;   // crackle keeps this far from the clicks of its channel

struct Piece {
    const char* file;
    const char* character;
    double from; // seconds into the file
};

// The loud one is mastered to the rail; its densest stretch starts at 75 s.
constexpr Piece kPieces[] = {
    {"traveling_minstrels.ogg", "acoustic", 0},
    {"nunc_dimittis.ogg", "choral", 0},
    {"elvish-theme.ogg", "orchestral", 0},
    {"frantic.ogg", "loud, dense", 75},
};

struct Damage {
    Channel channel;
    int64_t start;
    int32_t length;
};

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

int sampleAt(const std::vector<SampleFrame>& f, Channel ch, int64_t t) { return hush::sampleOf(f[size_t(t)], ch); }

double localPeak(const std::vector<SampleFrame>& music, Channel ch, int64_t a, int64_t b)
{
    a = std::max<int64_t>(0, a);
    b = std::min<int64_t>(int64_t(music.size()), b);
    int m = 0;
    for (int64_t t = a; t < b; ++t) m = std::max(m, std::abs(sampleAt(music, ch, t)));
    return std::max<double>(m, kLocalFloor);
}

void addShape(std::vector<SampleFrame>& out, Channel ch, int64_t at, const std::vector<double>& shape, double height)
{
    for (size_t i = 0; i < shape.size(); ++i) {
        int16_t& s = hush::sampleOf(out[size_t(at) + i], ch);
        s = int16_t(std::clamp<long>(std::lround(s + shape[i] * height), -32768, 32767));
    }
}

// About 80 clicks per 30 s in events spread evenly over the piece (one slot
// each, a random place in it): one event in twelve is a burst of 2 or 3
// clicks 20 to 200 frames apart, so that about 15 % of the clicks come in
// bursts. Lengths log-uniform in 1..200 frames, peaks 2 to 6 times the
// music's peak within 2048 frames; what passes full scale is clipped.
std::vector<SampleFrame> plantClicks(const MusicPiece& piece, uint64_t seed, std::vector<Damage>& clicks)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<SampleFrame> out = piece.frames;
    const int64_t n = int64_t(out.size());
    const int events = std::max(1, int(std::lround(80.0 * 0.9 * double(n) / (30.0 * piece.rate))));
    const int64_t slot = (n - 2 * kLocalWindow) / events;
    for (int e = 0; e < events; ++e) {
        const Channel ch = rng() % 2 ? Channel::Right : Channel::Left;
        const int count = rng() % 12 == 0 ? 2 + int(rng() % 2) : 1;
        int64_t at = kLocalWindow + e * slot + int64_t(unit(rng) * double(slot - 1000));
        for (int c = 0; c < count; ++c) {
            const int length = std::clamp(int(std::lround(std::exp(unit(rng) * std::log(200.0)))), 1, 200);
            const double ratio = 2.0 + 4.0 * unit(rng);
            const double local = localPeak(piece.frames, ch, at - kLocalWindow, at + length + kLocalWindow);
            addShape(out, ch, at, hush::bench::clickShape(rng, length, piece.rate), ratio * local);
            clicks.push_back({ch, at, length});
            at += length + 20 + int64_t(rng() % 181);
        }
    }
    return out;
}

// Crackle over the clicked copy: in each channel impulses at random times,
// 30 a second on average, 1 to 4 frames (a full first frame, then a ringing
// that changes sign and falls by 0.6 a frame), peaks log-uniform from half
// the music's peak within 1024 frames to that peak. None comes
// within 32 frames of a click of its channel, so each is judged alone.
void addCrackle(const MusicPiece& piece, std::vector<SampleFrame>& out, uint64_t seed,
                const std::vector<Damage>& clicks, std::vector<Damage>& crackle)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int64_t n = int64_t(out.size());
    for (const Channel ch : {Channel::Left, Channel::Right}) {
        std::vector<uint8_t> busy(size_t(n), 0);
        for (const Damage& c : clicks)
            if (c.channel == ch)
                std::fill(busy.begin() + std::max<int64_t>(0, c.start - kCrackleClear),
                          busy.begin() + std::min<int64_t>(n, c.start + c.length + kCrackleClear), uint8_t(1));
        for (int64_t t = 1024;;) {
            t += 1 + int64_t(-std::log(1.0 - unit(rng)) * piece.rate / 30.0);
            const int length = 1 + int(rng() % 4);
            if (t + length + 1024 >= n) break;
            const double height = localPeak(piece.frames, ch, t - 1024, t + 1024) * std::pow(2.0, unit(rng) - 1.0);
            std::vector<double> shape(static_cast<size_t>(length));
            shape[0] = rng() % 2 ? 1.0 : -1.0;
            for (size_t i = 1; i < shape.size(); ++i) shape[i] = -0.6 * shape[i - 1];
            if (std::any_of(busy.begin() + t, busy.begin() + t + length, [](uint8_t b) { return b != 0; })) continue;
            addShape(out, ch, t, shape, height);
            crackle.push_back({ch, t, length});
        }
    }
}

double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Processor time of both threads, and time on the clock.
struct Timing {
    double scan = 0, repair = 0;
    double wall = 0;
};

// What `hushpad-cli repair` does to a file: one scan on two threads, then
// every candidate erased with the interpolation in order of start, the two
// channels at once.
Timing restore(std::vector<SampleFrame>& frames, std::vector<ClickCandidate>& found,
               hush::ClickSensitivity sensitivity = hush::ClickSensitivity::Mid)
{
    Timing t;
    const double w0 = wallSeconds();
    const double t0 = cpuSeconds();
    hush::scanClicks(frames, hush::ClickDetectorParams::forSensitivity(sensitivity), {}, found);
    const double t1 = cpuSeconds();
    hush::runByChannel(
        found.size(), [&](size_t i) { return found[i].channel; },
        [&](size_t i) {
            const ClickCandidate& c = found[i];
            hush::edit::eraseRange(frames, {c.start, c.end()}, c.channel, {hush::edit::Method::Interp, 0, c.crackle});
            return true;
        });
    t.scan = t1 - t0;
    t.repair = cpuSeconds() - t1;
    t.wall = wallSeconds() - w0;
    return t;
}

constexpr int kTimedRuns = 3;

// restore() on a copy of `damaged`.
Timing restoreCopy(const std::vector<SampleFrame>& damaged, std::vector<SampleFrame>& repaired,
                   std::vector<ClickCandidate>& found, hush::ClickSensitivity sensitivity)
{
    repaired = damaged;
    found.clear();
    return restore(repaired, found, sensitivity);
}

void keepLeast(Timing& best, const Timing& t, int run)
{
    if (run == 0 || t.scan + t.repair < best.scan + best.repair) best = t;
}

void repairTrueSpans(std::vector<SampleFrame>& frames, const std::vector<Damage>& clicks)
{
    for (const Damage& c : clicks)
        hush::edit::eraseRange(frames, {c.start, c.start + c.length}, c.channel, {hush::edit::Method::Interp, 0});
}

// Squared error of `x` against the clean music over [a, b) of one channel.
double errorEnergy(const std::vector<SampleFrame>& clean, const std::vector<SampleFrame>& x, Channel ch, int64_t a,
                   int64_t b)
{
    double e = 0;
    for (int64_t t = std::max<int64_t>(0, a); t < std::min<int64_t>(int64_t(clean.size()), b); ++t) {
        const double d = sampleAt(x, ch, t) - sampleAt(clean, ch, t);
        e += d * d;
    }
    return e;
}

double peakError(const std::vector<SampleFrame>& clean, const std::vector<SampleFrame>& x, const Damage& c)
{
    int m = 0;
    for (int64_t t = c.start; t < c.start + c.length; ++t)
        m = std::max(m, std::abs(sampleAt(x, c.channel, t) - sampleAt(clean, c.channel, t)));
    return m;
}

bool fullScale(const std::vector<SampleFrame>& damaged, const Damage& c)
{
    for (int64_t t = c.start; t < c.start + c.length; ++t) {
        const int s = sampleAt(damaged, c.channel, t);
        if (s >= 32767 || s <= -32768) return true;
    }
    return false;
}

// The rebuilt click span's SNR against the clean music, in dB (99 when exact).
double spanSnr(const std::vector<SampleFrame>& clean, const std::vector<SampleFrame>& x, const Damage& c)
{
    double signal = 0;
    for (int64_t t = c.start; t < c.start + c.length; ++t) signal += std::pow(sampleAt(clean, c.channel, t), 2);
    const double err = errorEnergy(clean, x, c.channel, c.start, c.start + c.length);
    return err == 0 ? 99.0 : 10 * std::log10(std::max(signal, 1.0) / err);
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Runs of changed samples in either channel, runs closer than 8 frames
// counted as one.
int changedRuns(const std::vector<SampleFrame>& a, const std::vector<SampleFrame>& b)
{
    int runs = 0;
    for (const Channel ch : {Channel::Left, Channel::Right}) {
        int64_t last = -1000;
        for (int64_t t = 0; t < int64_t(a.size()); ++t) {
            if (sampleAt(a, ch, t) == sampleAt(b, ch, t)) continue;
            if (t - last > 8) ++runs;
            last = t;
        }
    }
    return runs;
}

struct ClickScore {
    int clicks = 0, fullScale = 0, left = 0, fullScaleLeft = 0, worse = 0;
    std::vector<double> snr;
};

void scoreClicks(const std::vector<SampleFrame>& clean, const std::vector<SampleFrame>& damaged,
                 const std::vector<SampleFrame>& repaired, const std::vector<Damage>& clicks, ClickScore& s,
                 const std::string& name, const std::vector<ClickCandidate>* found)
{
    for (const Damage& c : clicks) {
        const bool full = fullScale(damaged, c);
        const bool left = peakError(clean, repaired, c) >= 0.5 * peakError(clean, damaged, c);
        const double before = errorEnergy(clean, damaged, c.channel, c.start - kMargin, c.start + c.length + kMargin);
        const double after = errorEnergy(clean, repaired, c.channel, c.start - kMargin, c.start + c.length + kMargin);
        ++s.clicks;
        s.fullScale += full;
        s.left += left;
        s.fullScaleLeft += full && left;
        s.worse += after > before;
        s.snr.push_back(spanSnr(clean, repaired, c));
        if (!found || (!left && after <= before)) continue;
        std::printf("  %s %s ch%d at %lld, %d frames%s: %.1f dB; found near it:", left ? "left" : "worse",
                    name.c_str(), int(c.channel), (long long)c.start, c.length, full ? ", full scale" : "",
                    s.snr.back());
        for (const ClickCandidate& d : *found)
            if (d.channel == c.channel && d.end() > c.start - 300 && d.start < c.start + c.length + 300)
                std::printf(" %lld+%d (%.0f)", (long long)d.start, d.length, d.score);
        std::printf("\n");
    }
}

// Where the crackle's leftover error lies in crackle mode: impulses that no
// candidate touches, those a candidate covers only in part, and those
// covered whole (what the repair itself leaves).
void crackleBreakdown(const std::vector<SampleFrame>& clean, const std::vector<SampleFrame>& crackled,
                      const std::vector<SampleFrame>& repaired, const std::vector<Damage>& crackle,
                      const std::vector<ClickCandidate>& found, const std::string& name)
{
    int count[3] = {0, 0, 0};
    double before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
    for (const Damage& c : crackle) {
        int kind = 0; // missed
        for (const ClickCandidate& d : found) {
            if (d.channel != c.channel || d.end() <= c.start || d.start >= c.start + c.length) continue;
            kind = std::max(kind, d.start <= c.start && d.end() >= c.start + c.length ? 2 : 1);
        }
        ++count[kind];
        before[kind] += errorEnergy(clean, crackled, c.channel, c.start - 4, c.start + c.length + 4);
        after[kind] += errorEnergy(clean, repaired, c.channel, c.start - 4, c.start + c.length + 4);
    }
    const double total = before[0] + before[1] + before[2];
    std::printf("  crackle %s: missed %d (%.1f %% of its energy, left %.1f %%), in part %d (%.1f %%, left %.1f %%), "
                "whole %d (%.1f %%, left %.1f %%)\n",
                name.c_str(), count[0], 100 * before[0] / total, 100 * after[0] / total, count[1],
                100 * before[1] / total, 100 * after[1] / total, count[2], 100 * before[2] / total,
                100 * after[2] / total);
}

std::string percent(int part, int whole)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.1f %% (%d/%d)", whole ? 100.0 * part / whole : 0.0, part, whole);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 30;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            seconds = 8;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else {
            std::fprintf(stderr, "usage: hushpad_bench_restore [--seconds S] [--quick] [--verbose]\n");
            return 1;
        }
    }

    std::printf("Music: %s, %.0f s of each piece at a -6 dBFS peak\n\n", hush::bench::musicFolder().c_str(),
                seconds);
    std::printf("| piece | clicks left | full-scale clicks left | median span SNR | with the true spans | "
                "worse than nothing | crackle cut, default / crackle mode | clicks left with crackle, crackle mode | "
                "changed runs/min undamaged, default / crackle mode | CPU clicks / crackle (crackle mode) |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    ClickScore all, allCrackled;
    std::vector<double> allTrue, cuts, crackleCuts;
    double cpuClicks = 0, cpuCrackle = 0, cpuClicksCrackleMode = 0, scanClicks = 0, scanCrackle = 0, repairCrackle = 0, wallCrackle = 0, audio = 0;
    double worstRuns = 0, worstCrackleRuns = 0;
    int crackleWorse = 0;
    uint64_t seed = 24;
    for (const Piece& source : kPieces) {
        MusicPiece piece = hush::bench::loadPiece(source.file, source.character, source.from, seconds);
        hush::bench::scaleToPeak(piece, kPeak);
        const std::vector<SampleFrame>& clean = piece.frames;
        audio += double(clean.size()) / piece.rate;

        std::vector<Damage> clicks, crackle;
        const std::vector<SampleFrame> clicked = plantClicks(piece, seed++, clicks);
        std::vector<SampleFrame> crackled = clicked;
        addCrackle(piece, crackled, seed++, clicks, crackle);

        // Timed three times over, the three restorations in turn, each
        // keeping its least processor time: the figures compared are ratios
        // of such times, and one run on a shared machine can be slowed by
        // anything else that runs. The clicks-only file is also restored in
        // crackle mode: what the crackle itself costs, the settings held.
        std::vector<ClickCandidate> found, foundCrackled, foundClean, ignored, foundClickedCrackleMode;
        std::vector<SampleFrame> repaired, repairedCrackled, clickedCrackleMode;
        Timing tc, tk, tck;
        for (int run = 0; run < kTimedRuns; ++run) {
            keepLeast(tc, restoreCopy(clicked, repaired, found, hush::ClickSensitivity::Mid), run);
            keepLeast(tk, restoreCopy(crackled, repairedCrackled, foundCrackled, hush::ClickSensitivity::Crackle), run);
            keepLeast(tck, restoreCopy(clicked, clickedCrackleMode, foundClickedCrackleMode,
                                       hush::ClickSensitivity::Crackle), run);
        }
        std::vector<SampleFrame> crackledDefault = crackled;
        restore(crackledDefault, ignored);
        std::vector<SampleFrame> trueSpans = clicked;
        repairTrueSpans(trueSpans, clicks);
        std::vector<SampleFrame> untouched = clean;
        restore(untouched, foundClean);
        std::vector<SampleFrame> untouchedCrackle = clean;
        std::vector<ClickCandidate> foundCleanCrackle;
        restore(untouchedCrackle, foundCleanCrackle, hush::ClickSensitivity::Crackle);

        ClickScore s, sk;
        scoreClicks(clean, clicked, repaired, clicks, s, piece.name, verbose ? &found : nullptr);
        scoreClicks(clean, crackled, repairedCrackled, clicks, sk, piece.name + " crackled", verbose ? &foundCrackled : nullptr);
        std::vector<double> trueSnr;
        for (const Damage& c : clicks) trueSnr.push_back(spanSnr(clean, trueSpans, c));
        // The crackle's error over the impulses (4 frames each side) before
        // and after the repair.
        const auto crackleCut = [&](const std::vector<SampleFrame>& after, int* worse) {
            double e0 = 0, e1 = 0;
            for (const Damage& c : crackle) {
                const double b = errorEnergy(clean, crackled, c.channel, c.start - 4, c.start + c.length + 4);
                const double r = errorEnergy(clean, after, c.channel, c.start - 4, c.start + c.length + 4);
                e0 += b;
                e1 += r;
                if (worse) *worse += r > b;
            }
            return 10 * std::log10(e0 / std::max(e1, 1.0));
        };
        if (verbose) crackleBreakdown(clean, crackled, repairedCrackled, crackle, foundCrackled, piece.name);
        const double cut = crackleCut(crackledDefault, nullptr);
        const double cutCrackle = crackleCut(repairedCrackled, &crackleWorse);
        const double minutes = double(clean.size()) / piece.rate / 60.0;
        const double runs = changedRuns(clean, untouched) / minutes;
        const double runsCrackle = changedRuns(clean, untouchedCrackle) / minutes;
        if (verbose) {
            for (const ClickCandidate& d : foundClean)
                std::printf("  false %s ch%d at %lld+%d (%.0f)\n", piece.name.c_str(), int(d.channel),
                            (long long)d.start, d.length, d.score);
            for (const ClickCandidate& d : foundCleanCrackle)
                std::printf("  false in crackle mode %s ch%d at %lld+%d (%.0f)\n", piece.name.c_str(),
                            int(d.channel), (long long)d.start, d.length, d.score);
        }
        std::printf("| %s | %s | %s | %.1f dB | %.1f dB | %d | %.1f / %.1f dB (%zu impulses) | %s | %.1f / %.1f | "
                    "%.2f / %.2f s |\n",
                    piece.name.c_str(), percent(s.left, s.clicks).c_str(),
                    percent(s.fullScaleLeft, s.fullScale).c_str(), median(s.snr), median(trueSnr), s.worse, cut,
                    cutCrackle, crackle.size(), percent(sk.left, sk.clicks).c_str(), runs, runsCrackle,
                    tc.scan + tc.repair, tk.scan + tk.repair);
        std::fflush(stdout);

        all.clicks += s.clicks;
        all.fullScale += s.fullScale;
        all.left += s.left;
        all.fullScaleLeft += s.fullScaleLeft;
        all.worse += s.worse;
        all.snr.insert(all.snr.end(), s.snr.begin(), s.snr.end());
        allCrackled.clicks += sk.clicks;
        allCrackled.left += sk.left;
        allTrue.insert(allTrue.end(), trueSnr.begin(), trueSnr.end());
        cuts.push_back(cut);
        crackleCuts.push_back(cutCrackle);
        worstRuns = std::max(worstRuns, runs);
        worstCrackleRuns = std::max(worstCrackleRuns, runsCrackle);
        cpuClicks += tc.scan + tc.repair;
        scanClicks += tc.scan;
        cpuClicksCrackleMode += tck.scan + tck.repair;
        cpuCrackle += tk.scan + tk.repair;
        scanCrackle += tk.scan;
        repairCrackle += tk.repair;
        wallCrackle += tk.wall;
    }
    std::printf("| all | %s | %s | %.1f dB | %.1f dB | %d | %.1f / %.1f dB (median) | %s | %.1f / %.1f (worst) | "
                "%.2f / %.2f s |\n\n",
                percent(all.left, all.clicks).c_str(), percent(all.fullScaleLeft, all.fullScale).c_str(),
                median(all.snr), median(allTrue), all.worse, median(cuts), median(crackleCuts),
                percent(allCrackled.left, allCrackled.clicks).c_str(), worstRuns, worstCrackleRuns, cpuClicks,
                cpuCrackle);
    // The scan and the repairs each on two threads, on the clock (so on a
    // machine that is otherwise idle).
    const double hour = wallCrackle * 3600 / audio;
    std::printf("crackle impulses made worse than nothing in crackle mode: %d\n", crackleWorse);
    std::printf("crackled (crackle mode) / clicks-only (default) processor time: %.2f (goal <= 2; crackled: %.2f s "
                "scan, %.2f s repair; clicks only: %.2f s scan, %.2f s repair); against the clicks-only file in "
                "crackle mode too: %.2f; an hour of crackled music on two cores: about %.0f s (goal <= 30 s)\n",
                cpuCrackle / cpuClicks, scanCrackle, repairCrackle, scanClicks, cpuClicks - scanClicks,
                cpuCrackle / cpuClicksCrackleMode, hour);
    return 0;
}
