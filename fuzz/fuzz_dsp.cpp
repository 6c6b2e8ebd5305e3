// libFuzzer entry for the numerics of the repair and the click finder: each
// input becomes a short 16-bit stereo recording and a few spans, the spans
// are rebuilt with repair::repairFrames and the recording is searched with
// detectClicks and rescanClicks. Built with UBSan's float checks too, so a
// division by zero or a cast of a value outside int16_t's range aborts, and
// every result is checked on its own terms:
// - a refused span leaves every frame as it was, and only the refusals
//   checkSpan names happen;
// - a rebuilt span changes nothing outside itself nor in the other channel;
//   the context read is the model's own or, where the repair weighs a rival
//   model, the rival's; the interpolation's samples stay within twice the
//   peak of that context, the straight line's between its two neighbours;
// - the detector's candidates lie in the range asked for, inside the
//   recording, at least a frame long, in order of start, with finite scores.
//
// The input's layout (bytes, little-endian; missing bytes read as 0):
//   0     the audio: 0 raw bytes, 1 silence, 2 DC, 3 full-scale square,
//         4 single spikes over faint noise, 5 alternating -32768 and 32767,
//         6 pieces of all of these
//   1-2   frames: 1 + value % 12288
//   3-4   two parameters of the audio (level, period, spike spacing)
//   5     sensitivity of the detector (value % 4)
//   6-20  three spans, 5 bytes each: channel (bit 0), first (value % (frames
//         + 2) - 1, so one frame either side of the recording is tried too),
//         count (value % 64, a click's length; for the first span with the
//         top three bits set, (value & 0x1fff) % 4200, up to past the
//         repair's limit: one input in eight at most, with one long span, as
//         a span of 4096 frames takes a second to rebuild under the
//         sanitizers and would otherwise take most of the run)
//   21-28 the detector's range [from, to) and the rescan's changed frames
//         [a, b), each value % (frames + 1), each pair in order
//   29-   raw audio bytes (mode 0 and the raw pieces of mode 6), repeated
#include "detect/clickfinder.h"
#include "repair/repair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using hush::ClickCandidate;
using hush::SampleFrame;
namespace repair = hush::repair;

[[noreturn]] void failed(const char* what, int64_t at = -1)
{
    std::fprintf(stderr, "dsp check failed: %s (frame %lld)\n", what, static_cast<long long>(at));
    std::abort();
}

struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t byte(size_t i) const { return i < size ? data[i] : 0; }
    uint16_t u16(size_t i) const { return uint16_t(byte(i) | byte(i + 1) << 8); }
};

constexpr size_t kRawAt = 29;

// A small deterministic noise source, so that a mode's audio depends on the
// input only.
struct Noise {
    uint32_t state;
    int16_t next(int level)
    {
        state = state * 1664525u + 1013904223u;
        return int16_t(int(state >> 16) % (2 * level + 1) - level);
    }
};

int16_t sampleOf(const Input& in, int mode, int64_t i, int channel, Noise& noise)
{
    const int a = in.byte(3), b = in.byte(4);
    switch (mode) {
    case 0: {
        const size_t raw = in.size > kRawAt ? in.size - kRawAt : 0;
        if (raw < 2) return 0;
        const size_t at = (size_t(i) * 4 + size_t(channel) * 2) % (raw - 1);
        return int16_t(in.byte(kRawAt + at) | in.byte(kRawAt + at + 1) << 8);
    }
    case 1:
        return 0;
    case 2: { // any level, its complement on the right: -32768 on one side is 32767 on the other
        const int level = (a << 8 | b) - 32768;
        return int16_t(channel == 0 ? level : -1 - level);
    }
    case 3: {
        const int64_t period = 2 + b % 200;
        return (i / (period / 2 + 1)) % 2 == 0 ? int16_t(32767) : int16_t(-32768);
    }
    case 4: {
        const int64_t spacing = 1 + (a << 4 | b);
        const int16_t faint = noise.next(1 + a % 8);
        if ((i + channel * 37) % spacing == 0) return (i / spacing) % 2 == 0 ? int16_t(32767) : int16_t(-32768);
        return faint;
    }
    default:
        return (i + channel) % 2 == 0 ? int16_t(-32768) : int16_t(32767);
    }
}

std::vector<SampleFrame> audioOf(const Input& in, int64_t n)
{
    std::vector<SampleFrame> frames(static_cast<size_t>(n));
    const int mode = in.byte(0) % 7;
    Noise noise{uint32_t(in.u16(3)) * 2654435761u};
    int piece = mode;
    for (int64_t i = 0; i < n; ++i) {
        // Mode 6: pieces of 64 to 4096 frames, each of a mode the raw bytes pick.
        if (mode == 6 && i % 64 == 0 && (i == 0 || in.byte(kRawAt + size_t(i / 64) % 61) % 8 == 0))
            piece = in.byte(kRawAt + 1 + size_t(i / 64) % 59) % 6;
        frames[size_t(i)].left = sampleOf(in, piece, i, 0, noise);
        frames[size_t(i)].right = sampleOf(in, piece, i, 1, noise);
    }
    return frames;
}

void checkRepair(std::vector<SampleFrame>& frames, int channel, int64_t first, int64_t count)
{
    const int64_t n = int64_t(frames.size());
    const std::vector<SampleFrame> before = frames;
    int16_t SampleFrame::*member = channel == 0 ? &SampleFrame::left : &SampleFrame::right;
    int16_t SampleFrame::*other = channel == 0 ? &SampleFrame::right : &SampleFrame::left;
    const repair::RepairResult r = repair::repairFrames(std::span(frames), member, first, count);

    repair::RepairStatus expected = repair::RepairStatus::Repaired;
    if (count < 1 || first < 0 || first + count > n) expected = repair::RepairStatus::OutOfRange;
    else if (count > repair::kMaxRepairFrames) expected = repair::RepairStatus::TooLong;
    else if (count == n) expected = repair::RepairStatus::NoContext;
    if (r.status != expected) failed("the span's status is not the one its bounds call for", first);

    const bool ok = r.ok();
    for (int64_t i = 0; i < n; ++i) {
        const bool inside = ok && i >= first && i < first + count;
        if (frames[size_t(i)].*other != before[size_t(i)].*other) failed("the other channel changed", i);
        if (!inside && frames[size_t(i)].*member != before[size_t(i)].*member) failed("a frame outside the span changed", i);
    }
    if (!ok) return;
    if (int64_t(r.samples.size()) != count) failed("not one sample per frame of the span", first);
    for (int64_t i = 0; i < count; ++i)
        if (frames[size_t(first + i)].*member != r.samples[size_t(i)]) failed("the span holds other samples", first + i);

    if (r.path == repair::RepairPath::Linear) {
        // Between the neighbours; a missing neighbour is the other one held.
        const int left = first > 0 ? before[size_t(first - 1)].*member : before[size_t(first + count)].*member;
        const int right = first + count < n ? before[size_t(first + count)].*member : left;
        for (int64_t i = 0; i < count; ++i) {
            const int s = r.samples[size_t(i)];
            if (s < std::min(left, right) || s > std::max(left, right))
                failed("the straight line leaves its neighbours' range", first + i);
        }
        return;
    }
    // The context of the model the repair took: its own, or its rival's
    // when the rival rebuilt the stand-ins better.
    const repair::RepairParams params = repair::paramsFor(count);
    const auto contextIs = [&](int64_t context) {
        return r.before == std::min(first, context) && r.after == std::min(n - first - count, context);
    };
    if (!contextIs(params.context) && !(params.rival.order != 0 && contextIs(params.rival.context)))
        failed("the context is not the one asked for", first);
    const int64_t lo = first - r.before;
    const int64_t hi = first + count + r.after;
    int peak = 0;
    for (int64_t i = lo; i < hi; ++i)
        if (i < first || i >= first + count) peak = std::max(peak, std::abs(int(before[size_t(i)].*member)));
    for (int64_t i = 0; i < count; ++i)
        if (std::abs(int(r.samples[size_t(i)])) > 2 * peak)
            failed("the interpolation peaks above twice its context's peak", first + i);
}

void checkCandidates(const std::vector<ClickCandidate>& found, int64_t n, int64_t from, int64_t to,
                     std::optional<hush::Channel> channel)
{
    for (size_t i = 0; i < found.size(); ++i) {
        const ClickCandidate& c = found[i];
        if (channel ? c.channel != *channel : (c.channel != hush::Channel::Left && c.channel != hush::Channel::Right))
            failed("a candidate of another channel", c.start);
        if (c.start < from || c.start >= to) failed("a candidate outside the range", c.start);
        if (c.length < 1 || c.end() > n) failed("a candidate's length out of range", c.start);
        if (!std::isfinite(c.score)) failed("a score that is not finite", c.start);
        if (i > 0) {
            const ClickCandidate& p = found[i - 1];
            if (p.start > c.start || (p.start == c.start && p.channel >= c.channel))
                failed("candidates out of order", c.start);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input in{data, size};
    const int64_t n = 1 + in.u16(1) % 12288;
    std::vector<SampleFrame> frames = audioOf(in, n);

    for (size_t k = 0; k < 3; ++k) {
        const size_t at = 6 + 5 * k;
        const int64_t first = int64_t(in.u16(at + 1) % (n + 2)) - 1;
        const uint16_t c = in.u16(at + 3);
        const int64_t count = k == 0 && (c & 0xe000) == 0xe000 ? (c & 0x1fff) % 4200 : c % 64;
        checkRepair(frames, in.byte(at) & 1, first, count);
    }

    const auto params = hush::ClickDetectorParams::forSensitivity(hush::ClickSensitivity(in.byte(5) % 4));
    const auto range = [&](size_t at) {
        const int64_t a = in.u16(at) % (n + 1), b = in.u16(at + 2) % (n + 1);
        return std::pair(std::min(a, b), std::max(a, b));
    };
    const auto [from, to] = range(21);
    for (const hush::Channel channel : {hush::Channel::Left, hush::Channel::Right})
        checkCandidates(hush::detectClicks(frames, channel, from, to, params), n, from, to, channel);

    const auto [a, b] = range(25);
    const hush::ClickRescan r = hush::rescanClicks(frames, a, b, params).value();
    if (r.from < 0 || r.from > a || r.to < b || r.to > n)
        failed("the rescan's range does not cover the changed frames", a);
    checkCandidates(r.found, n, r.from, r.to, std::nullopt);
    return 0;
}
