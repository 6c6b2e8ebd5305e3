// The click finder on real recorded music: clicks of known span planted with
// a fixed seed, then found at each sensitivity; the same music without
// clicks gives the false detections; one hour of it gives the speed and the
// memory of a whole scan, and how long a cancel of a whole scan and of a
// rescan of the hour waits. Prints one table.
//
//   hushpad_bench_detect [--quick] [--seconds S] [--no-speed] [--verbose] [--set name=value]...
//
// --quick: 12 seconds of each piece and one minute for the speed row, for the
// test suite; --seconds: how much of each piece (default: all of it);
// --verbose: lists the missed clicks whose peak is at least twice the local
// peak, and every false detection on clean music; --set changes a detector
// setting at every sensitivity (order, block, overlap, scaleBlock, grow, gap,
// widen, merge, maxLength, levelRatio, strongScore, levelWindow, stereoRatio,
// crackleLength, tailSearch), for trying
// settings out.
#include "detect/clickfinder.h"
#include "music.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

using hush::Channel;
using hush::ClickCandidate;
using hush::ClickDetectorParams;
using hush::ClickSensitivity;
using hush::SampleFrame;
using hush::bench::MusicPiece;
using hush::bench::clickShape;

namespace {

constexpr int kLocalWindow = 2048;  // frames each side that make a click's "local peak"
constexpr int kTolerance = 8;       // a detection matches a click within this many frames
constexpr double kLocalFloor = 100; // the local peak of near-silence, so a click there still has a size

struct PlantedClick {
    Channel channel;
    int64_t start;
    int32_t length;
    double ratio; // the click's peak / the music's local peak
};


double localPeak(const std::vector<SampleFrame>& music, Channel ch, int64_t start, int32_t length)
{
    const int64_t a = std::max<int64_t>(0, start - kLocalWindow);
    const int64_t b = std::min<int64_t>(int64_t(music.size()), start + length + kLocalWindow);
    int m = 0;
    for (int64_t t = a; t < b; ++t) m = std::max(m, std::abs(int(hush::sampleOf(music[size_t(t)], ch))));
    return std::max<double>(m, kLocalFloor);
}

// Plants clicks into a copy of the music: an event every 0.3 to 1.2 s, a
// single click or (one in three) a burst of 2 to 5 clicks 20 to 400 frames
// apart, in either channel; lengths log-uniform in 1..200 frames, peaks
// log-uniform from 1.1 times the local peak to full scale.
std::vector<SampleFrame> plantClicks(const MusicPiece& piece, uint64_t seed, std::vector<PlantedClick>& planted)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<SampleFrame> out = piece.frames;
    const int64_t n = int64_t(out.size());
    int64_t t = int64_t(0.3 * piece.rate);
    while (true) {
        t += int64_t((0.3 + 0.9 * unit(rng)) * piece.rate);
        const Channel ch = rng() % 2 ? Channel::Right : Channel::Left;
        const int count = rng() % 3 == 0 ? 2 + int(rng() % 4) : 1;
        int64_t at = t;
        for (int c = 0; c < count; ++c) {
            const int length = std::clamp(int(std::lround(std::exp(unit(rng) * std::log(200.0)))), 1, 200);
            if (at + length + kLocalWindow >= n) return out;
            const double local = localPeak(piece.frames, ch, at, length);
            const double top = std::max(32767.0 / local, 1.2);
            const double ratio = 1.1 * std::exp(unit(rng) * std::log(top / 1.1));
            const std::vector<double> shape = clickShape(rng, length, piece.rate);
            for (int i = 0; i < length; ++i) {
                int16_t& s = hush::sampleOf(out[size_t(at + i)], ch);
                s = int16_t(std::clamp<long>(std::lround(s + shape[size_t(i)] * ratio * local), -32768, 32767));
            }
            planted.push_back({ch, at, length, ratio});
            at += length + 20 + int64_t(rng() % 381);
        }
        t = at;
    }
}

struct Quality {
    int clicks = 0, found = 0;
    int loud = 0, loudFound = 0; // clicks at least twice the local peak
    int detections = 0, trueDetections = 0;
    std::vector<double> coverage;
    double cleanMinutes[4] = {};
    int cleanFalse[4] = {};
};

bool matches(const ClickCandidate& d, const PlantedClick& c)
{
    return d.channel == c.channel && d.start - kTolerance < c.start + c.length &&
           c.start < d.end() + kTolerance;
}

void score(const std::vector<ClickCandidate>& found, const std::vector<PlantedClick>& planted, Quality& q,
           const std::string& piece, bool verbose)
{
    q.detections += int(found.size());
    for (const ClickCandidate& d : found)
        if (std::any_of(planted.begin(), planted.end(), [&](const PlantedClick& c) { return matches(d, c); }))
            ++q.trueDetections;
    for (const PlantedClick& c : planted) {
        std::vector<char> covered(static_cast<size_t>(c.length), 0);
        bool hit = false;
        for (const ClickCandidate& d : found) {
            if (!matches(d, c)) continue;
            hit = true;
            for (int64_t t = std::max(d.start, c.start); t < std::min(d.end(), c.start + c.length); ++t)
                covered[size_t(t - c.start)] = 1;
        }
        ++q.clicks;
        const bool loud = c.ratio >= 2.0;
        q.loud += loud;
        if (hit) {
            ++q.found;
            q.loudFound += loud;
            q.coverage.push_back(double(std::count(covered.begin(), covered.end(), 1)) / c.length);
        } else if (loud && verbose) {
            std::printf("  missed %s ch%d at %lld, %d frames, %.1fx\n", piece.c_str(), int(c.channel),
                        (long long)c.start, c.length, c.ratio);
        }
    }
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

long vmHwmKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void resetHwm() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The longest wait, in ms, from a cancel to the return of `scan`, the cancel
// set after each of `delays` ms of scanning (so that it falls at different
// places within a piece). A scan done before its cancel counts as no wait.
template <class Scan>
double longestCancelWait(const std::vector<int>& delays, Scan scan)
{
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    for (const int delay : delays) {
        std::atomic<bool> cancel{false};
        Clock::time_point set;
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            set = Clock::now();
            cancel = true;
        });
        scan(&cancel);
        const Clock::time_point back = Clock::now();
        setter.join();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(back - set).count());
    }
    return longest;
}

std::vector<std::pair<std::string, double>> overrides;

ClickDetectorParams paramsFor(ClickSensitivity s)
{
    ClickDetectorParams p = ClickDetectorParams::forSensitivity(s);
    for (const auto& [name, v] : overrides) {
        const int i = int(v);
        if (name == "order") p.order = i;
        else if (name == "block") p.block = i;
        else if (name == "overlap") p.overlap = i;
        else if (name == "scaleBlock") p.scaleBlock = i;
        else if (name == "grow") p.grow = float(v);
        else if (name == "gap") p.gap = i;
        else if (name == "widen") p.widen = i;
        else if (name == "merge") p.merge = i;
        else if (name == "maxLength") p.maxLength = i;
        else if (name == "levelRatio") p.levelRatio = float(v);
        else if (name == "strongScore") p.strongScore = float(v);
        else if (name == "levelWindow") p.levelWindow = i;
        else if (name == "stereoRatio") p.stereoRatio = float(v);
        else if (name == "crackleLength") p.crackleLength = i;
        else if (name == "tailSearch") p.tailSearch = i;
        else {
            std::fprintf(stderr, "unknown setting %s\n", name.c_str());
            std::exit(2);
        }
    }
    return p;
}

const char* nameOf(ClickSensitivity s)
{
    return s == ClickSensitivity::Low ? "low" : s == ClickSensitivity::Mid ? "mid" : s == ClickSensitivity::High ? "high" : "crackle";
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false, speed = true, verbose = false;
    double seconds = 1e9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--no-speed") == 0) speed = false;
        else if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc && std::strchr(argv[i + 1], '=')) {
            const std::string kv = argv[++i];
            overrides.emplace_back(kv.substr(0, kv.find('=')), std::atof(kv.c_str() + kv.find('=') + 1));
        }
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--seconds S] [--no-speed] [--verbose] [--set name=value]...\n", argv[0]);
            return 2;
        }
    }
    if (quick) seconds = std::min(seconds, 12.0);

    const std::vector<MusicPiece> pieces = hush::bench::loadMusic(seconds);
    std::vector<std::vector<SampleFrame>> clicked;
    std::vector<std::vector<PlantedClick>> planted(pieces.size());
    double totalMinutes = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        clicked.push_back(plantClicks(pieces[i], 1234 + i, planted[i]));
        totalMinutes += double(pieces[i].frames.size()) / pieces[i].rate / 60;
    }
    size_t plantedCount = 0;
    for (const auto& p : planted) plantedCount += p.size();
    std::printf("music: %zu pieces, %.1f min; %zu clicks planted\n", pieces.size(), totalMinutes, plantedCount);

    std::printf("\n| sensitivity | recall | recall (peak >= 2x local) | precision | coverage (median) |"
                " false/min acoustic | choral | orchestral | percussive |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    const ClickDetectorParams mid = paramsFor(ClickSensitivity::Mid);
    for (ClickSensitivity s :
         {ClickSensitivity::Low, ClickSensitivity::Mid, ClickSensitivity::High, ClickSensitivity::Crackle}) {
        const ClickDetectorParams params = paramsFor(s);
        Quality q;
        std::vector<ClickCandidate> found;
        for (size_t i = 0; i < pieces.size(); ++i) {
            hush::scanClicks(clicked[i], params, {}, found);
            score(found, planted[i], q, pieces[i].name, verbose && s == ClickSensitivity::Mid);
            hush::scanClicks(pieces[i].frames, params, {}, found);
            q.cleanFalse[i] = int(found.size());
            q.cleanMinutes[i] = double(pieces[i].frames.size()) / pieces[i].rate / 60;
            if (verbose && s == ClickSensitivity::Mid)
                for (const ClickCandidate& d : found)
                    std::printf("  false %s ch%d at %lld, %d frames, score %.1f\n", pieces[i].name.c_str(),
                                int(d.channel), (long long)d.start, d.length, d.score);
        }
        std::printf("| %s%s | %.1f %% | %.1f %% | %.1f %% | %.0f %% |", nameOf(s),
                    s == ClickSensitivity::Mid ? " (default)" : "", 100.0 * q.found / std::max(q.clicks, 1),
                    100.0 * q.loudFound / std::max(q.loud, 1), 100.0 * q.trueDetections / std::max(q.detections, 1),
                    100.0 * median(q.coverage));
        for (size_t i = 0; i < pieces.size(); ++i) std::printf(" %.1f |", q.cleanFalse[i] / q.cleanMinutes[i]);
        std::printf("\n");
    }

    if (!speed) return 0;
    // One hour (one minute when quick) of the pieces one after another.
    const double want = (quick ? 60.0 : 3600.0) * 44100;
    std::vector<SampleFrame> hour;
    hour.reserve(size_t(want));
    while (hour.size() < size_t(want))
        for (const MusicPiece& p : pieces) {
            const size_t take = std::min(p.frames.size(), size_t(want) - hour.size());
            hour.insert(hour.end(), p.frames.begin(), p.frames.begin() + long(take));
            if (hour.size() >= size_t(want)) break;
        }
    std::vector<ClickCandidate> found;
    found.reserve(1); // the result's own growth is part of the measured memory
    double best = 1e9, bestCpu = 1e9;
    long rise = 0;
    for (int rep = 0; rep < (quick ? 1 : 3); ++rep) {
        found = {};
        resetHwm();
        const long before = vmHwmKiB();
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        hush::scanClicks(hour, mid, {}, found);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, secs);
        bestCpu = std::min(bestCpu, cpuSeconds() - cpu0);
        rise = std::max(rise, vmHwmKiB() - before);
    }
    const double frameBytes = double(hour.size() * sizeof(SampleFrame));
    // The machine is shared: the processor time (both threads together) says
    // what the scan costs whatever else runs.
    std::printf("\nwhole scan of %.0f min of 44.1 kHz stereo, 2 threads, mid: %.2f s (best of %d; %.2f s of "
                "processor time), %zu candidates; peak extra memory %.1f MiB = %.2f %% of the frames\n",
                hour.size() / 44100.0 / 60, best, quick ? 1 : 3, bestCpu, found.size(), rise / 1024.0,
                100.0 * rise * 1024 / frameBytes);

    // A cancel is polled before every piece of 2^18 frames, by each thread.
    const std::vector<int> delays = quick ? std::vector<int>{2, 5, 9} : std::vector<int>{50, 130, 210, 290, 370, 450};
    const double wholeWait = longestCancelWait(delays, [&](const std::atomic<bool>* cancel) {
        hush::ClickScanControl control;
        control.cancel = cancel;
        hush::scanClicks(hour, mid, control, found);
    });
    const double rescanWait = longestCancelWait(delays, [&](const std::atomic<bool>* cancel) {
        (void)hush::rescanClicks(hour, 0, int64_t(hour.size()), mid, cancel);
    });
    std::printf("cancel heard within: whole scan %.1f ms, rescan of the whole %.1f ms (the longest of %zu waits)\n",
                wholeWait, rescanWait, delays.size());
    return 0;
}
