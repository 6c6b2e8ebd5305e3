// hushpad-cli on archive masters: the benchmark music (bench/music.h) as it
// is, 44.1 kHz / 16-bit stereo, and raised to 96 kHz / 24-bit stereo by a
// windowed-sinc interpolator. Prints one table:
// - the repair's SNR against the clean music for spans of 0.18, 0.73, 2.9
//   and 11.6 ms (8, 32, 128 and 512 frames at 44.1 kHz; 17, 70, 279 and
//   1115 at 96 kHz) at the same moments of the same pieces, through the
//   program's own repair of each format (cli::repairSpan), median and 10th
//   percentile;
// - the finder on those pieces with clicks planted at the same moments: the
//   clicks it finds and its candidates elsewhere;
// - an hour of each (the pieces one after another, a click planted every
//   second at the same moments), written as WAV and repaired by the built
//   hushpad-cli in a process of its own: its time, its peak memory (the
//   child's maximum resident set) and that memory against the decoded
//   samples (4 bytes a sample at 24 bits, 2 at 16).
// --quick: a minute instead of an hour and fewer spans (the smoke run);
// --hour: the hour alone. HUSHPAD_ARCHIVE_EVERY: seconds between the hour's
// clicks (1; 4 gives 900 clicks); HUSHPAD_ARCHIVE_BESIDE: another
// hushpad-cli (a build of an earlier commit) timed on the same files, the
// two run by turns three times and the least time of each kept.
#include "cli/engine.h"
#include "music.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sndfile.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace hush;
using namespace hush::bench;

namespace {

constexpr int kHighRate = 96000;

// Stereo samples of a piece at 96 kHz in 16-bit units (not yet rounded): a
// Blackman-windowed sinc of 16 zero crossings a side, the input's band kept.
std::vector<double> upsample(const std::vector<SampleFrame>& in, int fromRate)
{
    constexpr int kZeros = 16;
    const int64_t n = int64_t(in.size());
    const int64_t outFrames = n * kHighRate / fromRate;
    std::vector<double> out(size_t(outFrames * 2));
    for (int64_t o = 0; o < outFrames; ++o) {
        const double t = double(o) * fromRate / kHighRate;
        const int64_t centre = int64_t(std::floor(t));
        double l = 0, r = 0;
        for (int64_t k = centre - kZeros + 1; k <= centre + kZeros; ++k) {
            if (k < 0 || k >= n) continue;
            const double x = t - double(k);
            const double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double u = (x + kZeros) / (2.0 * kZeros);
            const double w = 0.42 - 0.5 * std::cos(2 * M_PI * u) + 0.08 * std::cos(4 * M_PI * u);
            l += in[size_t(k)].left * sinc * w;
            r += in[size_t(k)].right * sinc * w;
        }
        out[size_t(2 * o)] = l;
        out[size_t(2 * o + 1)] = r;
    }
    return out;
}

cli::Sound sound16(const MusicPiece& p)
{
    cli::Sound s;
    s.rate = p.rate;
    s.channels = 2;
    s.frames = int64_t(p.frames.size());
    s.format = cli::SampleFormat::Pcm16;
    cli::SampleArray<int16_t> v(p.frames.size() * 2);
    std::memcpy(v.data(), p.frames.data(), v.size() * sizeof(int16_t));
    s.samples = std::move(v);
    return s;
}

cli::Sound sound24(const std::vector<double>& up)
{
    cli::Sound s;
    s.rate = kHighRate;
    s.channels = 2;
    s.frames = int64_t(up.size() / 2);
    s.format = cli::SampleFormat::Pcm24;
    cli::SampleArray<int32_t> v(up.size());
    for (size_t i = 0; i < up.size(); ++i) v[i] = int32_t(std::clamp(std::lround(up[i] * 256), -8388608L, 8388607L)) * 256;
    s.samples = std::move(v);
    return s;
}

// The SNR of a repair of `count` frames from `first` in one channel, the
// sound restored afterwards; nothing for a span too quiet to say anything
// (RMS under 100 16-bit steps).
std::optional<double> repairSnr(cli::Sound& s, int channel, int64_t first, int64_t count)
{
    std::vector<double> clean(static_cast<size_t>(count));
    double signal = 0;
    for (int64_t i = 0; i < count; ++i) {
        clean[size_t(i)] = s.sample(first + i, channel);
        signal += clean[size_t(i)] * clean[size_t(i)];
    }
    const double step = s.fullScale() / 32768.0;
    if (std::sqrt(signal / double(count)) < 100 * step) return std::nullopt;
    // A burst over the span first, as a click leaves it.
    for (int64_t i = 0; i < count; ++i) s.setSample(first + i, channel, (i % 2 ? 0.7 : -0.7) * s.fullScale());
    cli::repairSpan(s, {channel ? Channel::Right : Channel::Left, first, int32_t(count), 0}, cli::RepairMethod::Interp,
                    0, nullptr);
    double noise = 0;
    for (int64_t i = 0; i < count; ++i) {
        const double d = s.sample(first + i, channel) - clean[size_t(i)];
        noise += d * d;
        s.setSample(first + i, channel, clean[size_t(i)]);
    }
    return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

std::pair<double, double> medianAndP10(std::vector<double> v)
{
    if (v.empty()) return {0, 0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() / 10]};
}

// Writes `seconds` of the pieces one after another (repeated as needed) as
// a WAV file at their rate or at 96 kHz / 24-bit, with a click every
// `every` seconds at 0.37 s past the second, in the left and right channel
// by turns, 8, 32, 128 or 512 frames of 44.1 kHz long by turns.
bool writeHour(const std::string& path, const std::vector<MusicPiece>& pieces,
               const std::vector<std::vector<double>>& raised, bool high, int seconds, int every)
{
    const int rate = high ? kHighRate : pieces[0].rate;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (high ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const int64_t total = int64_t(seconds) * rate;
    std::vector<int32_t> block;
    int64_t done = 0;
    for (size_t k = 0; done < total; k = (k + 1) % pieces.size()) {
        const int64_t frames = high ? int64_t(raised[k].size() / 2) : int64_t(pieces[k].frames.size());
        const int64_t take = std::min(frames, total - done);
        block.resize(size_t(take * 2));
        for (int64_t i = 0; i < take * 2; ++i) {
            const double v = high ? raised[k][size_t(i)] * 256 : double((&pieces[k].frames[0].left)[i]);
            const double top = high ? 8388607 : 32767;
            block[size_t(i)] = int32_t(std::clamp(std::round(v), -top - 1, top)) << (high ? 8 : 16);
        }
        for (int64_t k = done / rate / every; k * every * rate < done + take; ++k) {
            const int64_t at = k * every * rate + rate * 37 / 100;
            const int64_t len = int64_t(std::lround((8 << (2 * (k % 4))) * double(rate) / 44100.0));
            for (int64_t i = at; i < at + len; ++i)
                if (i >= done && i < done + take) block[size_t((i - done) * 2 + k % 2)] = (i % 2 ? 1 : -1) * (INT32_MAX / 5 * 4);
        }
        if (sf_writef_int(f, block.data(), take) != take) {
            sf_close(f);
            return false;
        }
        done += take;
    }
    return sf_close(f) == 0;
}

struct ChildRun {
    double seconds = 0;
    double cpu = 0; // user and system time of the child
    long peakKiB = 0;
    int status = -1;
};

ChildRun runCli(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout); // or the child's exit writes the table's lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildRun r;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKiB = usage.ru_maxrss;
    r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The repair's SNR and the finder's table.
void tables(const std::vector<MusicPiece>& pieces, const std::vector<std::vector<double>>& raised, bool quick)
{
    std::printf("Repaired span's SNR against the clean music, dB: median / 10th percentile\n\n");
    std::printf("| span | 44.1 kHz / 16-bit | 96 kHz / 24-bit |\n| --- | --- | --- |\n");
    const int perPiece = quick ? 8 : 64;
    for (const int count44 : {8, 32, 128, 512}) {
        std::vector<double> low, high;
        std::mt19937 rng(static_cast<uint32_t>(count44));
        for (size_t k = 0; k < pieces.size(); ++k) {
            cli::Sound a = sound16(pieces[k]), b = sound24(raised[k]);
            const double seconds = double(a.frames) / a.rate;
            std::uniform_real_distribution<double> when(0.5, seconds - 0.5);
            const int64_t count96 = std::lround(count44 * double(kHighRate) / a.rate);
            for (int made = 0; made < perPiece; ++made) {
                const double t = when(rng);
                const int channel = int(rng() & 1);
                const auto x = repairSnr(a, channel, std::llround(t * a.rate), count44);
                const auto y = repairSnr(b, channel, std::llround(t * kHighRate), count96);
                if (!x || !y) continue;
                low.push_back(*x);
                high.push_back(*y);
            }
        }
        const auto [m1, p1] = medianAndP10(low);
        const auto [m2, p2] = medianAndP10(high);
        std::printf("| %.2f ms (%d / %lld frames) | %.1f / %.1f | %.1f / %.1f |\n", count44 * 1000.0 / pieces[0].rate,
                    count44, static_cast<long long>(std::lround(count44 * double(kHighRate) / pieces[0].rate)), m1, p1,
                    m2, p2);
    }

    std::printf("\nThe finder (mid) on the same pieces with the same clicks planted at the same moments\n\n");
    std::printf("| file | clicks found | candidates elsewhere |\n| --- | --- | --- |\n");
    for (const bool high : {false, true}) {
        int planted = 0, found = 0, elsewhere = 0;
        std::mt19937 rng(7);
        for (size_t k = 0; k < pieces.size(); ++k) {
            cli::Sound s = high ? sound24(raised[k]) : sound16(pieces[k]);
            const double seconds = double(s.frames) / s.rate;
            // A click every 0.25 s, 2 to 128 frames of 44.1 kHz long, in
            // either channel, a decaying burst of half full scale.
            struct Planted {
                int channel;
                int64_t first, end;
                bool found = false;
            };
            std::vector<Planted> clicks;
            for (double t = 0.3; t < seconds - 0.3; t += 0.25) {
                const int channel = int(rng() & 1);
                const int64_t length = std::lround((2 << (2 * (rng() % 4))) * double(s.rate) / 44100.0);
                const int64_t first = std::llround(t * s.rate);
                for (int64_t i = 0; i < length; ++i)
                    s.setSample(first + i, channel, (i % 2 ? 0.5 : -0.5) * s.fullScale() * std::exp(-3.0 * double(i) / double(length)));
                clicks.push_back({channel, first, first + length});
            }
            for (const ClickCandidate& c : cli::detectClicks(s, cli::Sensitivity::Mid)) {
                bool hit = false;
                for (Planted& p : clicks)
                    if (p.channel == (c.channel == Channel::Left ? 0 : 1) && c.start < p.end && p.first < c.end())
                        hit = p.found = true;
                elsewhere += !hit;
            }
            planted += int(clicks.size());
            for (const Planted& p : clicks) found += p.found;
        }
        std::printf("| %s | %d of %d | %d |\n", high ? "96 kHz / 24-bit" : "44.1 kHz / 16-bit", found, planted, elsewhere);
    }

}

// The hour of each file through the built hushpad-cli (and the one beside
// it, when asked), one row each.
int timeHours(const std::vector<MusicPiece>& pieces, const std::vector<std::vector<double>>& raised, bool quick,
              const char* keep)
{
    const char* asked = std::getenv("HUSHPAD_ARCHIVE_SECONDS"); // the length of the timed files
    const int seconds = asked ? std::atoi(asked) : quick ? 60 : 3600;
    const char* everyAsked = std::getenv("HUSHPAD_ARCHIVE_EVERY");
    const int every = std::max(1, everyAsked ? std::atoi(everyAsked) : 1);
    const char* beside = std::getenv("HUSHPAD_ARCHIVE_BESIDE");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hushpad-archive-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("\n`hushpad-cli repair` of %d s of the music, a click every %d s\n\n", seconds, every);
    std::printf("| file | time | processor time | peak memory | decoded samples | memory / samples |\n"
                "| --- | --- | --- | --- | --- | --- |\n");
    double lowTime = 0, lowCpu = 0;
    for (const bool high : {false, true}) {
        const std::string in = (dir / (high ? "master96.wav" : "take44.wav")).string();
        const std::string out = (dir / "out.wav").string();
        if (!writeHour(in, pieces, raised, high, seconds, every)) {
            std::fprintf(stderr, "cannot write %s\n", in.c_str());
            return 1;
        }
        const double samples = double(seconds) * (high ? kHighRate : pieces[0].rate) * 2 * (high ? 4 : 2) / 1048576.0;
        const char* name = high ? "96 kHz / 24-bit" : "44.1 kHz / 16-bit";
        const auto row = [&](const char* label, const ChildRun& r, double baseTime, double baseCpu) {
            const auto times = [&](double v, double base) { return base > 0 ? " (" + std::to_string(v / base).substr(0, 4) + " x)" : std::string(); };
            std::printf("| %s%s | %.2f s%s | %.2f s%s | %.0f MiB | %.0f MiB | %.2f |\n", name, label, r.seconds,
                        times(r.seconds, baseTime).c_str(), r.cpu, times(r.cpu, baseCpu).c_str(), r.peakKiB / 1024.0,
                        samples, r.peakKiB / 1024.0 / samples);
            if (r.status != 0) std::fprintf(stderr, "hushpad-cli ended with %d\n", r.status);
        };
        const auto least = [](ChildRun& best, const ChildRun& r) {
            if (best.status != 0 || r.seconds < best.seconds) best = r;
        };
        ChildRun now;
        if (!beside) {
            now = runCli({HUSHPAD_CLI, "repair", in, out});
            row("", now, high ? lowTime : 0, high ? lowCpu : 0);
        } else {
            ChildRun other;
            for (int turn = 0; turn < 3; ++turn) {
                least(other, runCli({beside, "repair", in, out}));
                least(now, runCli({HUSHPAD_CLI, "repair", in, out}));
            }
            row(", beside", other, 0, 0);
            row("", now, other.seconds, other.cpu);
        }
        lowTime = now.seconds;
        lowCpu = now.cpu;
        if (keep) {
            std::filesystem::rename(in, std::filesystem::path(keep) / std::filesystem::path(in).filename());
        } else {
            std::filesystem::remove(in);
        }
        std::filesystem::remove(out);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool hourOnly = argc > 1 && std::strcmp(argv[1], "--hour") == 0;
    const char* keep = std::getenv("HUSHPAD_ARCHIVE_KEEP"); // a folder to leave the generated files in
    const std::vector<MusicPiece> pieces = loadMusic(quick ? 8 : 30);
    std::vector<std::vector<double>> raised;
    for (const MusicPiece& p : pieces) raised.push_back(upsample(p.frames, p.rate));

    if (!hourOnly) tables(pieces, raised, quick);
    return timeHours(pieces, raised, quick, keep);
}
