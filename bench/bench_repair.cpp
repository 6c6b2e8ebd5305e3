// The repair erase on real music: how well each erase method rebuilds a
// clicked span, and how long the interpolation takes.
//
// Quality: clicks of a known span are planted in one channel of the four
// pieces of bench/music.h at random positions (fixed seed); each method then
// erases the span, and the span's SNR against the clean music is taken:
// 10 log10(sum clean^2 / sum (erased - clean)^2). Spans whose clean music is
// nearly silent (RMS below 100) are skipped, since their SNR says nothing.
// One table: median and 10th percentile per method and span length.
//
// Speed: Google Benchmark rows for a 512- and a 4096-frame repair of real
// music, each including the write of its journal (edit::writeJournal of the
// span's frames into a temporary folder), as an erase does.
//
// Gaps: the same planted spans at 5, 10, 20, 50 and 80 ms and at 8, 32, 128
// and 512 frames in eleven pieces: the four above, the loud and dense one of
// bench_restore, and six of sustained tones (chimes, and the most tonal
// pieces of the music packages installed: scripts/setup.sh's music line),
// half of them for tuning and half held out. Per piece and per group the
// median SNR of the repair before the gap-wise refinement (one windowed
// refinement at every length) beside today's paramsFor, the gain of each
// group's median and the largest loss of a piece's.
//
//   hushpad_bench_repair [--small] [--rows] [--gaps N] [--sweep] [--refit] [--check [--tuning] [--from N]] [benchmark options]
//
// --small plants fewer clicks in shorter pieces (a quick check that it runs);
// --rows runs the speed rows alone;
// --gaps sets the gaps a piece and length (40); --sweep also prints the
// interpolation's SNR over a grid of model orders, context lengths and
// refinements, from which paramsFor was chosen; --refit prints the
// refinement's estimator and number of passes on the tuning half, from which
// the gap-wise refinement was chosen; --check the model check (the rival
// model weighed on stand-in spans) on both halves, or with --tuning on the
// tuning half alone, and with --from N on the gaps of N frames and more
// alone (the others print nan).
#include "edit/erase.h"
#include "edit/journal.h"
#include "files/replacefile.h"
#include "music.h"
#include "repair/repair.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace hush;
using namespace hush::bench;

namespace {

constexpr int64_t kSpans[] = {8, 32, 128, 512};
constexpr int64_t kMargin = 24576; // frames kept clear of a piece's ends around each click: all a repair reads

bool gSmall = false;
const std::vector<MusicPiece>* gPieces = nullptr;
int gLinearFallbacks = 0; // spans where the interpolation took the straight line
int64_t gFrom = 0;        // --from: the gap lengths shorter than this are left out
bool gTuningOnly = false; // --tuning: the held-out half is left out of --check

struct Click {
    const MusicPiece* piece;
    int64_t first;
    int64_t count;
    int16_t SampleFrame::*channel;
    std::vector<SampleFrame> window;   // the music around the click, clicked; the span at kMargin
    std::vector<int16_t> clean;        // the span's clean samples
    std::vector<int16_t> clickedChannel; // window's clicked channel alone
};

// A burst in one channel: random signs, a peak of three times the music's
// peak nearby, decaying over the span.
std::vector<Click> plantClicks(const std::vector<MusicPiece>& pieces, int64_t count, int perPiece, uint32_t seed)
{
    std::mt19937 rng(seed + uint32_t(count));
    std::vector<Click> clicks;
    for (const MusicPiece& piece : pieces) {
        const int64_t n = int64_t(piece.frames.size());
        if (n < 2 * kMargin + count) continue;
        std::uniform_int_distribution<int64_t> where(kMargin, n - kMargin - count);
        for (int made = 0, tries = 0; made < perPiece && tries < 100 * perPiece; ++tries) {
            Click c;
            c.piece = &piece;
            c.first = where(rng);
            c.count = count;
            c.channel = (rng() & 1) ? &SampleFrame::left : &SampleFrame::right;
            double energy = 0;
            int peak = 0;
            for (int64_t i = 0; i < count; ++i) {
                const int16_t s = piece.frames[size_t(c.first + i)].*c.channel;
                c.clean.push_back(s);
                energy += double(s) * s;
            }
            if (std::sqrt(energy / double(count)) < 100) continue;
            c.window.assign(piece.frames.begin() + (c.first - kMargin), piece.frames.begin() + (c.first + count + kMargin));
            for (int64_t i = -count; i < 2 * count; ++i) peak = std::max(peak, std::abs(int(c.window[size_t(kMargin + i)].*c.channel)));
            std::uniform_real_distribution<double> sign(-1.0, 1.0);
            for (int64_t i = 0; i < count; ++i) {
                int16_t& s = c.window[size_t(kMargin + i)].*c.channel;
                const double burst = 3.0 * peak * sign(rng) * std::exp(-3.0 * double(i) / double(count));
                s = int16_t(std::clamp(double(s) + burst, -32768.0, 32767.0));
            }
            for (const SampleFrame& f : c.window) c.clickedChannel.push_back(f.*c.channel);
            clicks.push_back(std::move(c));
            ++made;
        }
    }
    return clicks;
}

double snr(const std::vector<int16_t>& clean, std::span<const int16_t> erased)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
        signal += double(clean[i]) * clean[i];
        const double d = double(erased[i]) - clean[i];
        noise += d * d;
    }
    return noise == 0 ? 99.0 : 10.0 * std::log10(signal / noise);
}

struct Summary {
    double median = 0, p10 = 0;
};

Summary summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        const double pos = q * double(v.size() - 1);
        const size_t i = size_t(pos);
        return i + 1 < v.size() ? v[i] + (pos - double(i)) * (v[i + 1] - v[i]) : v[i];
    };
    return {at(0.5), at(0.1)};
}

using Method = std::function<std::vector<int16_t>(const Click&)>;

std::vector<int16_t> spanOf(const std::vector<SampleFrame>& frames, int16_t SampleFrame::*channel, int64_t count)
{
    std::vector<int16_t> out;
    for (int64_t i = 0; i < count; ++i) out.push_back(frames[size_t(kMargin + i)].*channel);
    return out;
}

std::vector<int16_t> eraseWith(const Click& c, edit::Method method)
{
    std::vector<SampleFrame> w = c.window;
    const Channel ch = c.channel == &SampleFrame::left ? Channel::Left : Channel::Right;
    edit::eraseChannel(std::span(w).subspan(size_t(kMargin), size_t(c.count)), ch, method, 2,
                       edit::heldSample(w, kMargin, ch));
    return spanOf(w, c.channel, c.count);
}

std::vector<int16_t> repairWith(const Click& c)
{
    std::vector<SampleFrame> w = c.window;
    if (repair::repairFrames(std::span(w), c.channel, kMargin, c.count).path == repair::RepairPath::Linear)
        ++gLinearFallbacks;
    return spanOf(w, c.channel, c.count);
}

void qualityTable(const std::vector<MusicPiece>& pieces, int perPiece)
{
    const std::pair<const char*, Method> methods[] = {
        {"hold previous sample", [](const Click& c) { return eraseWith(c, edit::Method::Hold); }},
        {"log (k = 2)", [](const Click& c) { return eraseWith(c, edit::Method::Log); }},
        {"linear", [](const Click& c) { return repair::linearInterpolate(c.clickedChannel, kMargin, c.count); }},
        {"AR interpolation", repairWith},
    };
    std::printf("\nRepaired span's SNR against the clean music, dB: median / 10th percentile\n");
    std::printf("| span (frames) | clicks |");
    for (const auto& m : methods) std::printf(" %s |", m.first);
    std::printf("\n|---|---|");
    for (size_t i = 0; i < std::size(methods); ++i) std::printf("---|");
    std::printf("\n");
    int spans = 0;
    for (const int64_t count : kSpans) {
        const std::vector<Click> clicks = plantClicks(pieces, count, perPiece, 12);
        spans += int(clicks.size());
        std::printf("| %lld | %zu |", static_cast<long long>(count), clicks.size());
        for (const auto& m : methods) {
            std::vector<double> v;
            for (const Click& c : clicks) v.push_back(snr(c.clean, m.second(c)));
            const Summary s = summarise(v);
            std::printf(" %.1f / %.1f |", s.median, s.p10);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("The AR interpolation fell back to the straight line on %d of %d spans.\n", gLinearFallbacks, spans);
}

// The interpolation over a grid of parameters, per span length.
void sweep(const std::vector<MusicPiece>& pieces, int perPiece)
{
    std::printf("\nAR interpolation by order p, context per side and refinements: median / 10th percentile, dB; ms per repair\n");
    for (const int64_t count : kSpans) {
        const std::vector<Click> clicks = plantClicks(pieces, count, perPiece, 12);
        std::printf("span %lld (%zu clicks)\n", static_cast<long long>(count), clicks.size());
        for (const int order : {64, 128, 256, 512, 1024, 1536, 2048}) {
            for (const int64_t mult : {2, 4, 8}) {
                for (const int refine : {0, 1}) {
                    const repair::RepairParams params{order, mult * order, refine};
                    if (params.context > kMargin) continue;
                    std::vector<double> v;
                    const auto t0 = std::chrono::steady_clock::now();
                    for (const Click& c : clicks) {
                        const repair::RepairResult r = repair::repairSpan(c.clickedChannel, kMargin, count, params);
                        v.push_back(snr(c.clean, r.samples));
                    }
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                                      double(clicks.size());
                    const Summary s = summarise(v);
                    std::printf("  p %3d  context %5lld  refine %d: %5.1f / %5.1f  %7.2f ms\n", order,
                                static_cast<long long>(params.context), refine, s.median, s.p10, ms);
                    std::fflush(stdout);
                }
            }
        }
    }
}

// This thread's processor time, in ms: the machine is shared.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// The pieces of the gap table. loadPiece reads from wesnoth's folder; the
// other packages' files are reached from it.
struct GapSource {
    const char* path;
    const char* package;
    const char* name;
    double from; // seconds into the file
    bool sustained;
    bool tuning; // in the half the refinement was chosen on
};

constexpr GapSource kGapSources[] = {
    {"games/wesnoth/1.16/data/core/music/traveling_minstrels.ogg", "wesnoth-1.16-music", "acoustic", 0, false, true},
    {"games/wesnoth/1.16/data/core/music/nunc_dimittis.ogg", "wesnoth-1.16-music", "choral", 0, false, false},
    {"games/wesnoth/1.16/data/core/music/elvish-theme.ogg", "wesnoth-1.16-music", "orchestral", 0, false, true},
    {"games/wesnoth/1.16/data/core/music/knalgan_theme.ogg", "wesnoth-1.16-music", "percussive", 0, false, false},
    {"games/wesnoth/1.16/data/core/music/frantic.ogg", "wesnoth-1.16-music", "loud, dense", 75, false, false},
    {"games/singularity/music/lose/Chimes They Fade.ogg", "singularity-music", "chimes", 0, true, true},
    {"games/singularity/music/lose/March Thee to Dis.ogg", "singularity-music", "march thee to dis", 0, true, false},
    {"scummvm/drascula/audio/track18.ogg", "drascula-music", "drascula 18", 0, true, true},
    {"scummvm/drascula/audio/track14.ogg", "drascula-music", "drascula 14", 0, true, false},
    {"games/wesnoth/1.16/data/core/music/sad.ogg", "wesnoth-1.16-music", "sad", 0, true, true},
    {"hyperrogue/music/hr3-icyland.ogg", "hyperrogue-music", "icy lands", 0, true, false},
};

struct GapPiece {
    const GapSource* source;
    MusicPiece piece;
};

std::vector<GapPiece> loadGapPieces(double seconds)
{
    std::vector<GapPiece> out;
    for (const GapSource& s : kGapSources) {
        const std::string path = std::string("/usr/share/") + s.path;
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "cannot read %s (install the Debian package %s)\n", path.c_str(), s.package);
            std::exit(2);
        }
        // musicFolder() is /usr/share/games/wesnoth/1.16/data/core/music.
        const std::string relative = std::string("../../../../../../") + s.path;
        GapPiece g{&s, loadPiece(relative.c_str(), s.name, s.from, seconds)};
        g.piece.name = s.name;
        out.push_back(std::move(g));
    }
    return out;
}

// The parameters of the repair before the gap-wise refinement: one windowed
// refinement from 8 frames on.
repair::RepairParams previousParams(int64_t count)
{
    repair::RepairParams p = repair::paramsFor(count);
    if (count >= 8) {
        p.order = 1024;
        p.context = std::clamp<int64_t>(8 * count, 2048, 8192);
        p.refinements = 1;
        p.refit = repair::Refit::Windowed;
        p.settle = 0;
    }
    return p;
}

struct GapLength {
    const char* label;
    double ms; // 0: frames
    int64_t frames;
    int64_t at(int rate) const { return ms > 0 ? std::llround(ms * rate / 1000.0) : frames; }
};
constexpr GapLength kGapLengths[] = {{"5 ms", 5, 0},  {"10 ms", 10, 0}, {"20 ms", 20, 0}, {"50 ms", 50, 0},
                                     {"80 ms", 80, 0}, {"8 fr", 0, 8},  {"32 fr", 0, 32}, {"128 fr", 0, 128},
                                     {"512 fr", 0, 512}};

// The clicks of every piece at every length, planted once.
using GapClicks = std::vector<std::vector<std::vector<Click>>>; // [piece][length]

GapClicks plantGaps(const std::vector<GapPiece>& pieces, int perPiece)
{
    GapClicks all(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        for (const GapLength& g : kGapLengths) {
            const std::vector<MusicPiece> one{pieces[i].piece};
            std::vector<Click> clicks = plantClicks(one, g.at(pieces[i].piece.rate), perPiece, 12 + uint32_t(i));
            for (Click& c : clicks) c.piece = &pieces[i].piece;
            all[i].push_back(std::move(clicks));
        }
    return all;
}

// One rebuild of a click's span.
using Rebuild = std::function<std::vector<int16_t>(const Click&)>;

std::vector<std::vector<std::vector<double>>> runGaps(const GapClicks& clicks, const Rebuild& rebuild,
                                                      const std::vector<bool>& use, double* msPerLong)
{
    std::vector<std::vector<std::vector<double>>> out(clicks.size());
    double ms = 0;
    int longOnes = 0;
    for (size_t i = 0; i < clicks.size(); ++i) {
        out[i].resize(clicks[i].size());
        if (!use[i]) continue;
        for (size_t l = 0; l < clicks[i].size(); ++l)
            for (const Click& c : clicks[i][l]) {
                if (c.count < gFrom) continue;
                const double t0 = threadMs();
                const std::vector<int16_t> samples = rebuild(c);
                const double took = threadMs() - t0;
                if (l >= 2 && l <= 4) ms += took, ++longOnes;
                out[i][l].push_back(snr(c.clean, samples));
            }
    }
    if (msPerLong) *msPerLong = longOnes ? ms / longOnes : 0;
    return out;
}

// SNRs of one parameter choice for every click; the processor's time per click.
std::vector<std::vector<std::vector<double>>> runGaps(const GapClicks& clicks,
                                                      const std::function<repair::RepairParams(int64_t)>& params,
                                                      const std::vector<bool>& use, double* msPerLong)
{
    return runGaps(
        clicks,
        Rebuild([&](const Click& c) {
            return repair::repairSpan(c.clickedChannel, kMargin, c.count, params(c.count)).samples;
        }),
        use, msPerLong);
}

double medianOf(std::vector<double> v) { return v.empty() ? std::nan("") : summarise(std::move(v)).median; }

// Median over the clicks of the pieces that `in` picks, per length.
std::vector<double> groupMedians(const std::vector<std::vector<std::vector<double>>>& snrs,
                                 const std::function<bool(size_t)>& in)
{
    std::vector<double> out;
    for (size_t l = 0; l < std::size(kGapLengths); ++l) {
        std::vector<double> v;
        for (size_t i = 0; i < snrs.size(); ++i)
            if (in(i)) v.insert(v.end(), snrs[i][l].begin(), snrs[i][l].end());
        out.push_back(medianOf(v));
    }
    return out;
}

// Per length, now's median less before's.
std::vector<double> gains(const std::vector<double>& before, const std::vector<double>& now)
{
    std::vector<double> out;
    for (size_t l = 0; l < before.size(); ++l) out.push_back(now[l] - before[l]);
    return out;
}

void gapTable(const std::vector<GapPiece>& pieces, const GapClicks& clicks)
{
    const std::vector<bool> all(pieces.size(), true);
    double msBefore = 0, msNow = 0;
    const auto before = runGaps(clicks, previousParams, all, &msBefore);
    const auto now = runGaps(clicks, [](int64_t n) { return repair::paramsFor(n); }, all, &msNow);
    std::printf("\nGaps: median SNR of the rebuilt span, dB, before -> now (%d clicks a piece and length)\n",
                int(clicks[0][0].size()));
    std::printf("| piece | half |");
    for (const GapLength& g : kGapLengths) std::printf(" %s |", g.label);
    std::printf("\n|---|---|");
    for (size_t l = 0; l < std::size(kGapLengths); ++l) std::printf("---|");
    std::printf("\n");
    double worst = 0;
    std::string worstAt = "none";
    const auto row = [&](const char* name, const char* half, const std::function<bool(size_t)>& in, bool piece) {
        const std::vector<double> a = groupMedians(before, in), b = groupMedians(now, in);
        std::printf("| %s | %s |", name, half);
        for (size_t l = 0; l < a.size(); ++l) {
            std::printf(" %.1f -> %.1f |", a[l], b[l]);
            if (piece && b[l] - a[l] < worst) {
                worst = b[l] - a[l];
                worstAt = std::string(name) + " at " + kGapLengths[l].label;
            }
        }
        std::printf("\n");
    };
    for (size_t i = 0; i < pieces.size(); ++i)
        row(pieces[i].source->name, pieces[i].source->tuning ? "tuning" : "held out", [&](size_t j) { return j == i; },
            true);
    const std::pair<const char*, std::function<bool(size_t)>> groups[] = {
        {"**sustained, tuning**", [&](size_t j) { return pieces[j].source->sustained && pieces[j].source->tuning; }},
        {"**sustained, held out**", [&](size_t j) { return pieces[j].source->sustained && !pieces[j].source->tuning; }},
        {"**others, tuning**", [&](size_t j) { return !pieces[j].source->sustained && pieces[j].source->tuning; }},
        {"**others, held out**", [&](size_t j) { return !pieces[j].source->sustained && !pieces[j].source->tuning; }},
    };
    for (const auto& g : groups) row(g.first, "", g.second, false);
    std::printf("\nGain of the median, dB, now - before\n| group |");
    for (const GapLength& g : kGapLengths) std::printf(" %s |", g.label);
    std::printf("\n|---|");
    for (size_t l = 0; l < std::size(kGapLengths); ++l) std::printf("---|");
    std::printf("\n");
    for (const auto& g : groups) {
        std::printf("| %s |", g.first);
        for (const double d : gains(groupMedians(before, g.second), groupMedians(now, g.second))) std::printf(" %+.1f |", d);
        std::printf("\n");
    }
    std::printf("Largest loss of a piece's median at one length: %.1f dB (%s).\n", -worst, worstAt.c_str());
    std::printf("Processor time per repair of 20 to 80 ms: %.1f ms before, %.1f ms now.\n", msBefore, msNow);
    std::fflush(stdout);
}

// The refinement's estimator and passes on the tuning half.
void refitSweep(const std::vector<GapPiece>& pieces, const GapClicks& clicks)
{
    std::vector<bool> tuning;
    for (const GapPiece& g : pieces) tuning.push_back(g.source->tuning);
    struct Choice {
        const char* name;
        repair::Refit refit;
        int passes;
        double settle;
        int order = 0;       // 0: paramsFor's
        int64_t context = 0; // 0: paramsFor's
        repair::Refit first = repair::Refit::Windowed;
    };
    const Choice choices[] = {
        {"windowed x1", repair::Refit::Windowed, 1, 0},
        {"Burg first, windowed x1", repair::Refit::Windowed, 1, 0, 0, 0, repair::Refit::Burg},
        {"Burg first, Burg x1", repair::Refit::Burg, 1, 0, 0, 0, repair::Refit::Burg},
        {"windowed then Burg", repair::Refit::WindowedThenBurg, 2, 0},
        {"Burg first, no refinement", repair::Refit::Windowed, 0, 0, 0, 0, repair::Refit::Burg},
        {"Burg x1, context 16384", repair::Refit::Burg, 1, 0, 0, 16384},
        {"windowed x1, context 16384", repair::Refit::Windowed, 1, 0, 0, 16384},
    };
    std::printf("\nRefinement on the tuning half: median SNR, dB, sustained / others; ms per 20-80 ms repair\n");
    std::printf("| refinement |");
    for (const GapLength& g : kGapLengths) std::printf(" %s |", g.label);
    std::printf(" ms |\n|---|");
    for (size_t l = 0; l <= std::size(kGapLengths); ++l) std::printf("---|");
    std::printf("\n");
    for (const Choice& c : choices) {
        double ms = 0;
        const auto snrs = runGaps(
            clicks,
            [&](int64_t n) {
                repair::RepairParams p = previousParams(n);
                if (n >= 8) {
                    p.refit = c.refit;
                    p.refinements = c.passes;
                    p.settle = c.settle;
                    if (c.order) p.order = c.order;
                    if (c.context) p.context = c.context;
                    p.firstFit = c.first;
                }
                return p;
            },
            tuning, &ms);
        const auto s = groupMedians(snrs, [&](size_t j) { return tuning[j] && pieces[j].source->sustained; });
        const auto o = groupMedians(snrs, [&](size_t j) { return tuning[j] && !pieces[j].source->sustained; });
        std::printf("| %s |", c.name);
        for (size_t l = 0; l < s.size(); ++l) std::printf(" %.1f / %.1f |", s[l], o[l]);
        std::printf(" %.1f |\n", ms);
        std::fflush(stdout);
    }
}

// The model check (RepairParams::rival): median SNR, dB, sustained / others,
// on the tuning half (where it was chosen) and on the held-out one; the
// largest loss of a piece's median at one length against the repair before
// the gap-wise refinement.
void checkSweep(const std::vector<GapPiece>& pieces, const GapClicks& clicks)
{
    const auto withoutRival = [](int64_t n) {
        repair::RepairParams p = repair::paramsFor(n);
        p.rival = {};
        return p;
    };
    const auto burgChecked = [](int64_t n) {
        repair::RepairParams p = repair::paramsFor(n);
        if (n >= 128 && n < 400) p.rival = {p.order, p.context, repair::Refit::Windowed};
        return p;
    };
    const auto quickTrial = [](int64_t n) {
        repair::RepairParams p = repair::paramsFor(n);
        p.rival.trialRefinements = 0;
        return p;
    };
    // Both models from 400 frames, their spans averaged.
    const Rebuild averaged = [&](const Click& c) {
        const repair::RepairParams p = withoutRival(c.count);
        std::vector<int16_t> a = repair::repairSpan(c.clickedChannel, kMargin, c.count, p).samples;
        if (c.count < 400) return a;
        const std::vector<int16_t> b = repair::repairSpan(c.clickedChannel, kMargin, c.count, previousParams(c.count)).samples;
        for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t((int(a[i]) + int(b[i])) / 2);
        return a;
    };
    const auto viaParams = [](std::function<repair::RepairParams(int64_t)> f) {
        return Rebuild([f](const Click& c) { return repair::repairSpan(c.clickedChannel, kMargin, c.count, f(c.count)).samples; });
    };
    const auto oneSide = [](int64_t n) {
        repair::RepairParams p = repair::paramsFor(n);
        p.rival.bothSides = false;
        return p;
    };
    // More refinements of the span and of both stand-ins from 400 frames.
    const auto passes = [](int n, double settle) {
        return [=](int64_t count) {
            repair::RepairParams p = repair::paramsFor(count);
            if (count >= 400) {
                p.refinements = n;
                p.settle = settle;
                p.rival.trialRefinements = n;
            }
            return p;
        };
    };
    const std::pair<const char*, Rebuild> choices[] = {
        {"gap-wise, no check", viaParams(withoutRival)},
        {"checked on both sides (now)", viaParams([](int64_t n) { return repair::paramsFor(n); })},
        {"checked on the side with more context", viaParams(oneSide)},
        {"checked from 128 frames", viaParams(burgChecked)},
        {"checked, trial unrefined", viaParams(quickTrial)},
        {"both averaged from 400 frames", averaged},
        {"two refinements", viaParams(passes(2, 0))},
        {"up to four refinements, settle 1e-3", viaParams(passes(4, 1e-3))},
    };
    std::vector<bool> use;
    for (const GapPiece& g : pieces) use.push_back(!gTuningOnly || g.source->tuning);
    double ms = 0;
    const auto base = runGaps(clicks, previousParams, use, &ms);
    std::printf("\nModel check: median SNR, dB, sustained / others; largest loss of a piece; ms per 20-80 ms repair (before: %.1f)\n", ms);
    std::printf("| model | half |");
    for (const GapLength& g : kGapLengths) std::printf(" %s |", g.label);
    std::printf(" loss | ms |\n|---|---|");
    for (size_t l = 0; l <= std::size(kGapLengths) + 1; ++l) std::printf("---|");
    std::printf("\n");
    const auto line = [&](const char* name, const std::vector<std::vector<std::vector<double>>>& snrs, bool tuning, double took) {
        const auto s = groupMedians(snrs, [&](size_t j) { return pieces[j].source->tuning == tuning && pieces[j].source->sustained; });
        const auto o = groupMedians(snrs, [&](size_t j) { return pieces[j].source->tuning == tuning && !pieces[j].source->sustained; });
        double worst = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].source->tuning != tuning) continue;
            const auto one = [&](size_t j) { return j == i; };
            for (const double d : gains(groupMedians(base, one), groupMedians(snrs, one))) worst = std::min(worst, d);
        }
        std::printf("| %s | %s |", name, tuning ? "tuning" : "held out");
        for (size_t l = 0; l < s.size(); ++l) std::printf(" %.1f / %.1f |", s[l], o[l]);
        std::printf(" %.1f | %.1f |\n", -worst, took);
    };
    line("before", base, true, ms);
    if (!gTuningOnly) line("before", base, false, ms);
    for (const auto& c : choices) {
        const auto snrs = runGaps(clicks, c.second, use, &ms);
        line(c.first, snrs, true, ms);
        if (!gTuningOnly) line(c.first, snrs, false, ms);
        std::fflush(stdout);
    }
}

// The speed rows: one channel of a real piece, the span at ten seconds;
// `before` with the model before the gap-wise refinement, for the ratio, and
// `unchecked` with today's without the model check.
enum class RowModel { Now, Before, Unchecked };
void repairWithJournal(benchmark::State& state, RowModel model)
{
    const MusicPiece& piece = (*gPieces)[2];
    std::vector<SampleFrame> frames = piece.frames;
    const int64_t count = state.range(0);
    const int64_t first = 10 * piece.rate;
    repair::RepairParams params = model == RowModel::Before ? previousParams(count) : repair::paramsFor(count);
    if (model == RowModel::Unchecked) params.rival = {};
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("undo.dat"));
    const auto span = std::span(frames).subspan(size_t(first), size_t(count));
    for (auto _ : state) {
        edit::JournalWriteFailure failure;
        if (!edit::writeJournal(journal, span, &failure)) state.SkipWithError(failure.reason.toStdString().c_str());
        const repair::RepairResult r = repair::repairFrames(std::span(frames), &SampleFrame::left, first, count, params);
        benchmark::DoNotOptimize(r.samples.data());
    }
    const repair::RepairResult r = repair::repairFrames(std::span(frames), &SampleFrame::left, first, count, params);
    // Each journal write leaves the one it replaced to the remover's thread:
    // the folder can go only once that is done.
    waitForRetiredFiles();
    state.SetLabel("order " + std::to_string(r.order) + ", context " + std::to_string(r.before) + "+" +
                   std::to_string(r.after) + (r.path == repair::RepairPath::Linear ? ", linear" : "") +
                   (count <= 512 ? ", limit 20 ms" : ", limit 500 ms"));
}
BENCHMARK_CAPTURE(repairWithJournal, now, RowModel::Now)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repairWithJournal, before, RowModel::Before)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(repairWithJournal, unchecked, RowModel::Unchecked)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bool doSweep = false, doRefit = false, doCheck = false, rowsOnly = false;
    int gaps = 40;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            gSmall = true;
        else if (std::strcmp(argv[i], "--sweep") == 0)
            doSweep = true;
        else if (std::strcmp(argv[i], "--refit") == 0)
            doRefit = true;
        else if (std::strcmp(argv[i], "--rows") == 0)
            rowsOnly = true;
        else if (std::strcmp(argv[i], "--check") == 0)
            doCheck = true;
        else if (std::strcmp(argv[i], "--tuning") == 0)
            gTuningOnly = true;
        else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc)
            gFrom = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--gaps") == 0 && i + 1 < argc)
            gaps = std::atoi(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    const double seconds = gSmall ? 12 : 30;
    const std::vector<MusicPiece> pieces = loadMusic(seconds);
    gPieces = &pieces;
    std::printf("Music: %s, the first %.0f s of each piece:", musicFolder().c_str(), seconds);
    for (const MusicPiece& p : pieces) std::printf(" %s;", p.name.c_str());
    std::printf("\n");
    const int perPiece = gSmall ? 2 : 16;
    const std::vector<GapPiece> gapPieces = rowsOnly ? std::vector<GapPiece>{} : loadGapPieces(seconds);
    const GapClicks gapClicks = plantGaps(gapPieces, gSmall ? 1 : gaps);
    if (doRefit) {
        refitSweep(gapPieces, gapClicks);
        return 0;
    }
    if (doCheck) {
        checkSweep(gapPieces, gapClicks);
        return 0;
    }
    if (!rowsOnly) {
        qualityTable(pieces, perPiece);
        if (doSweep) sweep(pieces, perPiece);
        gapTable(gapPieces, gapClicks);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
