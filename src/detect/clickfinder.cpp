#include "clickfinder.h"

#include "channeldetector.h"

#include "base/threads.h"

#include <algorithm>
#include <thread>

namespace hush {

namespace {

// Frames per piece of a whole scan: both channels of a piece are one unit of
// work, progress and cancellation.
constexpr int64_t kPiece = int64_t(1) << 18;

bool byStart(const ClickCandidate& a, const ClickCandidate& b)
{
    return a.start != b.start ? a.start < b.start : a.channel < b.channel;
}

// Frames around a range whose candidates of either channel can seed a twin
// in the range: the longest candidate, on both sides of the one it twins.
int64_t twinReach(const ClickDetectorParams& p) { return 2 * (p.maxLength + p.merge + p.widen + p.lead + p.gap); }

bool overlap(const ClickCandidate& a, const ClickCandidate& b) { return a.start < b.end() && b.start < a.end(); }

// The candidates of both channels that start in [from, to), sorted. A
// candidate with nothing over its frames in the other channel has those
// frames of the other channel seeded again at twinRatio times the seed: a
// scratch crosses both walls of the groove, and its twin is often the
// weaker. Crackle (short or marked) is left alone: it is cut into one wall.
std::vector<ClickCandidate> bothChannels(detect::ChannelDetector& detector, std::span<const SampleFrame> frames,
                                         int64_t from, int64_t to, const ClickDetectorParams& params)
{
    const int64_t n = int64_t(frames.size());
    const bool twins = params.twinRatio > 0;
    const int64_t reach = twins ? twinReach(params) : 0;
    std::vector<ClickCandidate> own[2];
    detector.run(frames, Channel::Left, std::max<int64_t>(0, from - reach), std::min(n, to + reach), params, own[0]);
    detector.run(frames, Channel::Right, std::max<int64_t>(0, from - reach), std::min(n, to + reach), params, own[1]);
    std::vector<ClickCandidate> found;
    const auto inRange = [&](const ClickCandidate& c) { return c.start >= from && c.start < to; };
    for (const auto& list : own)
        for (const ClickCandidate& c : list)
            if (inRange(c)) found.push_back(c);
    if (twins) {
        ClickDetectorParams twin = params;
        twin.seed = params.seed * params.twinRatio;
        twin.secondPass = false;
        std::vector<ClickCandidate> seen;
        for (int k = 0; k < 2; ++k) {
            const std::vector<ClickCandidate>& theirs = own[1 - k];
            const Channel other = k == 0 ? Channel::Right : Channel::Left;
            for (const ClickCandidate& c : own[k]) {
                if (c.crackle || c.length <= params.crackleLength) continue;
                if (c.end() + params.maxLength < from || c.start - params.maxLength >= to) continue;
                if (std::any_of(theirs.begin(), theirs.end(), [&](const ClickCandidate& d) { return overlap(c, d); }))
                    continue;
                seen.clear();
                detector.run(frames, other, std::max<int64_t>(0, c.start - 2), c.end(), twin, seen);
                for (const ClickCandidate& d : seen) {
                    if (!overlap(c, d) || !inRange(d)) continue;
                    if (std::any_of(theirs.begin(), theirs.end(), [&](const ClickCandidate& e) { return overlap(d, e); }))
                        continue;
                    if (std::find(found.begin(), found.end(), d) == found.end()) found.push_back(d);
                }
            }
        }
    }
    std::sort(found.begin(), found.end(), byStart);
    return found;
}

} // namespace

// The levels differ in the seed threshold only; mid is the default.
// Crackle seeds a little lower than mid, takes quiet candidates of up to 7
// frames, and looks only 64 frames past a candidate's first end for its
// true end, so that the next impulse of dense crackle is not drawn into it.
// A quiet candidate longer than 7 frames is split into the short pieces it
// falls into without a tail search or merging; a short one is an attack
// only when the music after it is 8 times as loud as before it; and a
// second pass looks again with the first pass's spans filled in. A
// candidate under twice the music's level (a click stands out further) is
// parted into its crackle when every piece passes and they stand 16 frames
// apart, or else marked as crackle when it is short, so that crackle seldom
// pays for the repair's order-1024 model. It keeps a candidate in both
// channels only when the music goes on after it, however far it stands
// above the music: seeded lower, it finds more of the music's own bursts.
// What each level finds, and the figures behind each choice, are in
// docs/benchmarks.md.
ClickDetectorParams ClickDetectorParams::forSensitivity(ClickSensitivity s)
{
    ClickDetectorParams p;
    switch (s) {
    case ClickSensitivity::Low:
        p.seed = 14.0f;
        break;
    case ClickSensitivity::Mid:
        p.seed = 10.0f;
        break;
    case ClickSensitivity::High:
        p.seed = 7.0f;
        break;
    case ClickSensitivity::Crackle:
        p.seed = 8.0f;
        p.crackleLength = 7;
        p.tailSearch = 64;
        p.attackRatio = 8.0f;
        p.secondPass = true;
        p.clearLevel = 0.0f;
        break;
    }
    return p;
}

int64_t ClickDetectorParams::context() const
{
    // A block's model sees `overlap` frames beyond it; the deviation of a
    // scale block is shared with its neighbours; a candidate reaches up to
    // maxLength plus its growth and merging; the level test looks
    // levelWindow frames away; a second pass depends on the first one's
    // candidates that much further out again.
    // Twins: the candidates of the other channel that far out again.
    const int64_t own = block + overlap + 2 * scaleBlock + order + 2 * (maxLength + gap + widen + lead + merge) +
                        std::max(levelWindow, attackWindow) +
                        (secondPass ? detect::ChannelDetector::secondPassReach(*this) : 0);
    return twinRatio > 0 ? 2 * own + twinReach(*this) : own;
}

std::vector<ClickCandidate> detectClicks(std::span<const SampleFrame> frames, Channel channel, int64_t from,
                                         int64_t to, const ClickDetectorParams& params)
{
    detect::ChannelDetector detector;
    std::vector<ClickCandidate> found;
    detector.run(frames, channel, from, to, params, found);
    return found;
}

namespace {

// The candidates of both channels that start in [from, to), sorted, found
// piece by piece on the calling thread and `control.threads - 1` helpers.
// Every thread asks for the cancel before it takes a piece, so a cancel
// waits for at most one piece of work per thread. False, with `out`
// empty, when cancelled.
bool scanRange(std::span<const SampleFrame> frames, int64_t from, int64_t to, const ClickDetectorParams& params,
               const ClickScanControl& control, std::vector<ClickCandidate>& out)
{
    out.clear();
    const int64_t pieces = (to - from + kPiece - 1) / kPiece;
    std::vector<std::vector<ClickCandidate>> results(static_cast<size_t>(pieces));
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    const auto cancelled = [&] { return control.cancel && control.cancel->load(std::memory_order_relaxed); };
    // Each piece's slot is written by the one thread that took the piece.
    const auto work = [&](bool reporting) {
        detect::ChannelDetector detector;
        int lastPercent = -1;
        for (int64_t i; !cancelled() && (i = next.fetch_add(1)) < pieces;) {
            const int64_t a = from + i * kPiece;
            results[size_t(i)] = bothChannels(detector, frames, a, std::min(to, a + kPiece), params);
            const int64_t d = done.fetch_add(1) + 1;
            const int percent = int(d * 100 / pieces);
            if (reporting && control.progress && percent != lastPercent) {
                control.progress(percent);
                lastPercent = percent;
            }
        }
    };
    {
        // Joined however this block is left: the helpers use its locals.
        struct Helpers {
            std::vector<std::thread> threads;
            ~Helpers()
            {
                for (std::thread& t : threads) t.join();
            }
        } helpers;
        // A helper the system refuses leaves its pieces to the threads that
        // did start, this one at least; the helpers keep the caller's name.
        const int64_t extra = std::min<int64_t>(std::max(control.threads, 1) - 1, std::max<int64_t>(pieces - 1, 0));
        for (int64_t t = 0; t < extra; ++t) {
            std::thread helper;
            if (!startThread(helper, nullptr, [&work] { work(false); })) break;
            helpers.threads.push_back(std::move(helper));
        }
        work(true);
    }
    if (cancelled()) return false;
    if (control.progress) control.progress(100);
    size_t total = 0;
    for (const auto& r : results) total += r.size();
    out.reserve(total);
    for (const auto& r : results) out.insert(out.end(), r.begin(), r.end());
    return true;
}

// The stretch whose candidates change when frames [a, b) change, scanned.
std::optional<ClickRescan> rescanStretch(std::span<const SampleFrame> frames, int64_t a, int64_t b,
                                         const ClickDetectorParams& params, const ClickScanControl& control)
{
    const int64_t n = int64_t(frames.size());
    ClickRescan r;
    r.from = std::clamp<int64_t>(a - params.context(), 0, n);
    r.to = std::clamp<int64_t>(b + params.context(), r.from, n);
    if (!scanRange(frames, r.from, r.to, params, control, r.found)) return std::nullopt;
    return r;
}

} // namespace

bool scanClicks(std::span<const SampleFrame> frames, const ClickDetectorParams& params,
                const ClickScanControl& control, std::vector<ClickCandidate>& out)
{
    return scanRange(frames, 0, int64_t(frames.size()), params, control, out);
}

std::optional<ClickRescan> rescanClicks(std::span<const SampleFrame> frames, int64_t a, int64_t b,
                                        const ClickDetectorParams& params, const std::atomic<bool>* cancel)
{
    ClickScanControl control;
    control.cancel = cancel;
    return rescanStretch(frames, a, b, params, control);
}

void ClickFinder::setSensitivity(ClickSensitivity s)
{
    sensitivity_ = s;
    candidates_.clear();
}

void ClickFinder::apply(const ClickRescan& rescan)
{
    const auto first = std::lower_bound(candidates_.begin(), candidates_.end(), rescan.from,
                                        [](const ClickCandidate& c, int64_t f) { return c.start < f; });
    const auto last = std::lower_bound(first, candidates_.end(), rescan.to,
                                       [](const ClickCandidate& c, int64_t f) { return c.start < f; });
    const auto at = candidates_.erase(first, last);
    candidates_.insert(at, rescan.found.begin(), rescan.found.end());
}

void ClickFinder::rescan(std::span<const SampleFrame> frames, int64_t a, int64_t b)
{
    // Short stretches, on the caller's thread alone: nothing to cancel.
    ClickScanControl control;
    control.threads = 1;
    apply(*rescanStretch(frames, a, b, params(), control));
}

} // namespace hush
