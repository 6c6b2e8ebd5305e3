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
//   hushpad_bench_repair [--small] [--sweep] [benchmark options]
//
// --small plants fewer clicks in shorter pieces (a quick check that it runs);
// --sweep also prints the interpolation's SNR over a grid of model orders,
// context lengths and refinements, from which paramsFor was chosen.
#include "edit/erase.h"
#include "edit/journal.h"
#include "music.h"
#include "repair/repair.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace hush;
using namespace hush::bench;

namespace {

constexpr int64_t kSpans[] = {8, 32, 128, 512};
constexpr int64_t kMargin = 16384; // frames kept clear of a piece's ends around each click

bool gSmall = false;
const std::vector<MusicPiece>* gPieces = nullptr;
int gLinearFallbacks = 0; // spans where the interpolation took the straight line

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

// The speed rows: one channel of a real piece, the span at ten seconds.
void repairWithJournal(benchmark::State& state)
{
    const MusicPiece& piece = (*gPieces)[2];
    std::vector<SampleFrame> frames = piece.frames;
    const int64_t count = state.range(0);
    const int64_t first = 10 * piece.rate;
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("undo.dat"));
    const auto span = std::span(frames).subspan(size_t(first), size_t(count));
    for (auto _ : state) {
        edit::JournalWriteFailure failure;
        if (!edit::writeJournal(journal, span, &failure)) state.SkipWithError(failure.reason.toStdString().c_str());
        const repair::RepairResult r = repair::repairFrames(std::span(frames), &SampleFrame::left, first, count);
        benchmark::DoNotOptimize(r.samples.data());
    }
    const repair::RepairResult r = repair::repairFrames(std::span(frames), &SampleFrame::left, first, count);
    state.SetLabel("order " + std::to_string(r.order) + ", context " + std::to_string(r.before) + "+" +
                   std::to_string(r.after) + (r.path == repair::RepairPath::Linear ? ", linear" : "") +
                   (count <= 512 ? ", limit 20 ms" : ", limit 500 ms"));
}
BENCHMARK(repairWithJournal)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    bool doSweep = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            gSmall = true;
        else if (std::strcmp(argv[i], "--sweep") == 0)
            doSweep = true;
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
    qualityTable(pieces, perPiece);
    if (doSweep) sweep(pieces, perPiece);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
