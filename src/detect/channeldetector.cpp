#include "channeldetector.h"

#include "arkernels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace hush::detect {

namespace {

int64_t alignDown(int64_t v, int64_t step) { return v <= 0 ? 0 : v / step * step; }
int64_t alignUp(int64_t v, int64_t step) { return (v + step - 1) / step * step; }

// Samples at or beyond this magnitude are taken as clipped.
constexpr float kClipLevel = 32760.0f;
// Music whose level (see keepClicks) reaches this can clip by itself.
constexpr float kLoudMusic = 0.7f * kClipLevel;
// Pieces of the level window at the rail that make the music clipped
// throughout; a burst of clipped clicks reaches three at most.
constexpr int kRailedPieces = 5;
constexpr int kLevelPiece = 256;
// Which largest |error| of the other channel over a candidate speaks for it.
constexpr int kOtherRank = 4;
// Channels whose difference is this small against their level are one.
constexpr float kMonoRatio = 0.01f;
constexpr float kLevelRank = 0.75f;

} // namespace

// The frames one run works on. Everything is in frames of the recording:
// samples are read over [xLo, xHi), the model and its forward error cover
// [lo, hi), a multiple of whole blocks (but for the recording's end).
struct ChannelDetector::Stretch {
    const ClickDetectorParams& p;
    std::span<const SampleFrame> frames;
    Channel other;
    int64_t n;
    int64_t xLo, xHi;
    int64_t lo, hi;
    int64_t seedLo, seedHi; // the frames that seed candidates
};

namespace {

int64_t reachOf(const ClickDetectorParams& p) { return p.maxLength + p.gap + p.widen + p.lead + p.merge; }

} // namespace

ChannelDetector::Stretch ChannelDetector::stretch(std::span<const SampleFrame> frames, Channel channel, int64_t from,
                                                  int64_t to, const ClickDetectorParams& params)
{
    const int64_t n = int64_t(frames.size());
    const int64_t reach = reachOf(params);
    // Seeds as far out as the candidates that a kept one's level test leaves out.
    const int64_t seedLo = std::max<int64_t>(0, from - reach - params.levelWindow);
    const int64_t seedHi = std::min<int64_t>(n, to + reach + params.levelWindow);
    const int64_t lo = alignDown(seedLo - reach - params.scaleBlock, params.block);
    const int64_t hi = std::min<int64_t>(n, alignUp(seedHi + reach + params.scaleBlock, params.block));
    const int64_t margin = std::max(params.overlap, params.levelWindow) + params.order;
    return {params,
            frames,
            channel == Channel::Left ? Channel::Right : Channel::Left,
            n,
            std::max<int64_t>(0, lo - margin),
            std::min<int64_t>(n, hi + margin),
            lo,
            hi,
            seedLo,
            seedHi};
}

int64_t ChannelDetector::secondPassReach(const ClickDetectorParams& p)
{
    // What a stretch reads on each side of its range (see stretch()), plus
    // the longest candidate reaching in from beyond that.
    return 2 * reachOf(p) + p.levelWindow + p.scaleBlock + p.block + std::max(p.overlap, p.levelWindow) + p.order +
           reachOf(p);
}

void ChannelDetector::run(std::span<const SampleFrame> frames, Channel channel, int64_t from, int64_t to,
                          const ClickDetectorParams& params, std::vector<ClickCandidate>& out)
{
    const int64_t n = int64_t(frames.size());
    from = std::clamp<int64_t>(from, 0, n);
    to = std::clamp<int64_t>(to, from, n);
    if (from >= to) return;

    if (!params.secondPass) {
        const Stretch s = stretch(frames, channel, from, to, params);
        read(s, channel);
        pass(s, channel, from, to, out);
        return;
    }
    // The first pass over a range wide enough that its candidates cover
    // every frame the second pass reads; the second pass sees their spans
    // filled in.
    const int64_t wide = secondPassReach(params);
    const int64_t wideFrom = std::max<int64_t>(0, from - wide), wideTo = std::min(n, to + wide);
    const Stretch s1 = stretch(frames, channel, wideFrom, wideTo, params);
    read(s1, channel);
    std::vector<ClickCandidate> first;
    pass(s1, channel, wideFrom, wideTo, first);
    fill(s1, first);
    Stretch s2 = stretch(frames, channel, from, to, params);
    s2.xLo = s1.xLo;
    s2.xHi = s1.xHi;
    std::vector<ClickCandidate> second;
    pass(s2, channel, from, to, second);

    // Kept: the first pass's candidates in range and the second's that no
    // first one overlaps, in order of start.
    const auto inRange = [&](const ClickCandidate& c) { return c.start >= from && c.start < to; };
    std::vector<ClickCandidate> kept;
    kept.reserve(first.size() + second.size());
    auto f = first.begin();
    for (const ClickCandidate& c : second) {
        for (; f != first.end() && f->start <= c.start; ++f)
            if (inRange(*f)) kept.push_back(*f);
        const bool overlaps = std::any_of(first.begin(), first.end(), [&](const ClickCandidate& d) {
            return d.start < c.end() && c.start < d.end();
        });
        if (!overlaps) kept.push_back(c);
    }
    for (; f != first.end(); ++f)
        if (inRange(*f)) kept.push_back(*f);
    out.insert(out.end(), kept.begin(), kept.end());
}

void ChannelDetector::read(const Stretch& s, Channel channel)
{
    x_.resize(size_t(s.xHi - s.xLo));
    const SampleFrame* f = s.frames.data() + s.xLo;
    if (channel == Channel::Left)
        for (size_t i = 0; i < x_.size(); ++i) x_[i] = f[i].left;
    else
        for (size_t i = 0; i < x_.size(); ++i) x_[i] = f[i].right;
}

void ChannelDetector::pass(const Stretch& s, Channel channel, int64_t from, int64_t to,
                           std::vector<ClickCandidate>& out)
{
    model(s);
    deviations(s);
    std::vector<Pads> music;
    std::vector<ClickCandidate> found = grow(s, s.seedLo, s.seedHi, music);
    for (ClickCandidate& c : found) c.channel = channel;
    keepClicks(s, found, music, from, to, out);
}

// Each candidate's frames predicted from the music on both sides with its
// block's model, forwards from the left and backwards from the right, the
// two blended linearly across the span: not a repair, only music the model
// of a second pass can be estimated on.
void ChannelDetector::fill(const Stretch& s, const std::vector<ClickCandidate>& found)
{
    const ClickDetectorParams& p = s.p;
    std::vector<float>& fwd = windowed_;
    for (const ClickCandidate& c : found) {
        const int64_t a = c.start, b = c.end();
        if (a - p.order < s.xLo || b + p.order > s.xHi || a < s.lo || b > s.hi) continue;
        const float* coef = coef_.data() + ((a - s.lo) / p.block) * p.order;
        float* x = x_.data() + (a - s.xLo);
        const int m = int(b - a);
        fwd.resize(size_t(m));
        for (int i = 0; i < m; ++i) {
            float v = 0;
            for (int k = 0; k < p.order; ++k) v += coef[k] * (i - 1 - k >= 0 ? fwd[size_t(i - 1 - k)] : x[i - 1 - k]);
            fwd[size_t(i)] = v;
        }
        // Backwards in place: each prediction is read by the frames before it.
        for (int i = m - 1; i >= 0; --i) {
            float v = 0;
            for (int k = 0; k < p.order; ++k) v += coef[k] * x[i + 1 + k];
            x[i] = v;
        }
        for (int i = 0; i < m; ++i) {
            const float w = float(i + 1) / float(m + 1);
            x[i] = (1 - w) * fwd[size_t(i)] + w * x[i];
        }
    }
}

// Per block: coefficients from the Hann-windowed block and its overlap on
// both sides, then the forward error over the block. The first `order`
// frames of the recording have no past to be predicted from: their error
// is left at zero.
void ChannelDetector::model(const Stretch& s)
{
    const ClickDetectorParams& p = s.p;
    const int span = p.block + 2 * p.overlap;
    if (int(hann_.size()) != span) {
        hann_.resize(size_t(span));
        for (int i = 0; i < span; ++i)
            hann_[size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / span));
    }
    windowed_.resize(size_t(span));
    corr_.resize(size_t(p.order + 1));
    forward_.resize(size_t(s.hi - s.lo));
    std::fill(forward_.begin(), forward_.begin() + std::clamp<int64_t>(p.order - s.lo, 0, s.hi - s.lo), 0.0f);
    const int64_t blocks = (s.hi - s.lo + p.block - 1) / p.block;
    coef_.assign(size_t(blocks * p.order), 0.0f);

    for (int64_t j = 0; j < blocks; ++j) {
        const int64_t bs = s.lo + j * p.block;
        const int64_t be = std::min(s.hi, bs + p.block);
        const int64_t ws = std::max<int64_t>(0, bs - p.overlap);
        const int64_t we = std::min(s.n, be + p.overlap);
        const float* xs = x_.data() + (ws - s.xLo);
        const float* h = hann_.data() + (ws - (bs - p.overlap));
        const int len = int(we - ws);
        for (int i = 0; i < len; ++i) windowed_[size_t(i)] = xs[i] * h[i];
        // Samples far above the block's own level (a click, a ring) are left
        // out of the estimate: a model that learned them would predict them.
        if (p.modelGate > 0) {
            const float gate = p.modelGate * medianMagnitude(xs, len, 2);
            if (gate > p.minDeviation)
                for (int i = 0; i < len; ++i)
                    if (std::abs(xs[i]) > gate) windowed_[size_t(i)] = 0;
        }
        autocorrelate(windowed_.data(), len, p.order, corr_.data());
        float* a = coef_.data() + j * p.order;
        levinson(corr_.data(), p.order, a);

        const int64_t first = std::max<int64_t>(bs, p.order);
        if (first < be)
            residual(x_.data() + (first - s.xLo), int(be - first), a, p.order, -1,
                     forward_.data() + (first - s.lo));
    }
}

// The robust deviation of the forward error per scale block: the median of
// |e| over every second frame, / 0.6745, at least minDeviation; then each
// block takes the largest of itself and its neighbours. Also each scale
// block's peak |e|, so that quiet blocks are passed over when seeding.
void ChannelDetector::deviations(const Stretch& s)
{
    const ClickDetectorParams& p = s.p;
    const int64_t count = (s.hi - s.lo + p.scaleBlock - 1) / p.scaleBlock;
    std::vector<float>& own = windowed_; // free again once the model is built
    own.resize(size_t(count));
    peak_.resize(size_t(count));
    railed_.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const int64_t b0 = i * p.scaleBlock;
        const int64_t b1 = std::min(s.hi - s.lo, b0 + p.scaleBlock);
        own[size_t(i)] = std::max(medianMagnitude(forward_.data() + b0, int(b1 - b0), 2) / 0.6745f, p.minDeviation);
        peak_[size_t(i)] = peakMagnitude(forward_.data() + b0, int(b1 - b0));
        railed_[size_t(i)] = peakMagnitude(x_.data() + (s.lo + b0 - s.xLo), int(b1 - b0)) >= kClipLevel;
    }
    dev_.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        float d = own[size_t(i)];
        if (i > 0) d = std::max(d, own[size_t(i - 1)]);
        if (i + 1 < count) d = std::max(d, own[size_t(i + 1)]);
        dev_[size_t(i)] = d;
    }
}

// The backward error over frames [from, to] into backward_[t - first], each
// frame with its own block's coefficients; frames without `order` frames
// after them in the recording get zero.
void ChannelDetector::backward(const Stretch& s, int64_t first, int64_t from, int64_t to)
{
    const ClickDetectorParams& p = s.p;
    if (backward_.size() < size_t(to - first + 1)) backward_.resize(size_t(to - first + 1));
    std::fill(backward_.begin() + (from - first), backward_.begin() + (to - first + 1), 0.0f);
    const int64_t stop = std::min(to + 1, s.n - p.order);
    for (int64_t t = from; t < stop;) {
        const int64_t j = (t - s.lo) / p.block;
        const int64_t pieceEnd = std::min(stop, s.lo + (j + 1) * p.block);
        residual(x_.data() + (t - s.xLo), int(pieceEnd - t), coef_.data() + j * p.order, p.order, +1,
                 backward_.data() + (t - first));
        t = pieceEnd;
    }
}

// Seeds in [seedLo, seedHi), each grown into a candidate with its lead and
// widening; merged. `music` gets, for each candidate, the padded frames
// that the music outside it predicts.
std::vector<ClickCandidate> ChannelDetector::grow(const Stretch& s, int64_t seedLo, int64_t seedHi,
                                                  std::vector<Pads>& music)
{
    const ClickDetectorParams& p = s.p;
    const auto dev = [&](int64_t t) { return dev_[size_t((t - s.lo) / p.scaleBlock)]; };
    const auto fwd = [&](int64_t t) { return std::abs(forward_[size_t(t - s.lo)]); };
    // A sample at the rail is a click's flat top: its own prediction error
    // is small, the run itself is the evidence.
    const auto rail = [&](int64_t t) { return std::abs(x_[size_t(t - s.xLo)]) >= kClipLevel; };
    const auto loud = [&](int64_t t) { return fwd(t) > p.grow * dev(t) || rail(t); };

    std::vector<ClickCandidate> found;
    music.clear();
    const int64_t lastSeed = std::min(seedHi, s.n - p.order);
    for (int64_t t = std::max<int64_t>(seedLo, p.order); t < lastSeed; ++t) {
        const size_t block = size_t((t - s.lo) / p.scaleBlock);
        if (peak_[block] <= p.seed * dev_[block] && !railed_[block]) {
            t = s.lo + int64_t(block + 1) * p.scaleBlock - 1;
            continue;
        }
        if (fwd(t) <= p.seed * dev(t) && !rail(t)) continue;
        // The forward error's disturbance: it starts where the click does.
        int64_t fs = t;
        for (int64_t u = t - 1; u >= std::max<int64_t>(s.lo, p.order) && fs - u <= p.gap && t - u < p.maxLength; --u)
            if (loud(u)) fs = u;
        int64_t fe = t;
        for (int64_t u = t + 1; u < s.hi && u - fe <= p.gap && u - fs < p.maxLength; ++u)
            if (loud(u)) fe = u;
        const int64_t seed = t;
        t = fe;
        if (fe - fs + 1 >= p.maxLength) continue;

        // The backward error's disturbance ends where the click does.
        // Taken 64 frames at a time as the growth reads it: most candidates
        // end long before `last`.
        const int64_t last = std::min(fs + p.maxLength - 1, s.hi - 1);
        int64_t bwdEnd = fs - 1;
        const auto bwd = [&](int64_t u) {
            if (u > bwdEnd) {
                const int64_t to = std::min(last, std::max(u, bwdEnd + 64));
                backward(s, fs, bwdEnd + 1, to);
                bwdEnd = to;
            }
            return std::abs(backward_[size_t(u - fs)]);
        };
        int64_t peak = fs;
        for (int64_t u = fs; u <= fe; ++u)
            if (bwd(u) > bwd(peak)) peak = u;
        int64_t lastRail = -1;
        for (int64_t u = fs; u <= fe; ++u)
            if (rail(u)) lastRail = u;
        const bool clipped = lastRail >= 0;
        if (bwd(peak) <= p.seed * dev(peak) && !clipped) continue;
        int64_t be = std::max(peak, lastRail);
        for (int64_t u = peak + 1; u <= last && u - be <= p.gap; ++u)
            if (bwd(u) > p.grow * dev(u)) be = u;
        // A click whose middle the model can predict (a ringing, a flat top)
        // is quiet in both errors there; its end still shows as a strong
        // backward error. One further on, before the forward error marks a
        // new onset, is this click's end: its tail is repaired with it.
        int64_t fwdLoud = fe;
        for (int64_t u = be + 1; u <= last && u - be <= p.tailSearch; ++u) {
            if (fwd(u) > p.seed * dev(u) && u - fwdLoud > p.gap) break;
            if (fwd(u) > p.grow * dev(u)) fwdLoud = u;
            if (bwd(u) > p.seed * dev(u)) be = u;
        }
        for (int64_t u = be + 1; u <= last && u - be <= p.gap; ++u)
            if (bwd(u) > p.grow * dev(u)) be = u;

        float fmax = 0, bmax = 0;
        for (int64_t u = fs; u <= be; ++u) {
            fmax = std::max(fmax, fwd(u));
            bmax = std::max(bmax, bwd(u));
        }
        t = std::max(fe, be);
        float score = std::min(fmax, bmax) / dev(seed);
        if (clipped) score = std::max(score, p.seed + 1);
        if (score <= p.seed) continue;

        const int64_t start = std::max<int64_t>(0, fs - p.lead);
        const int64_t end = std::min(s.n, be + 1 + p.widen);
        if (!found.empty() && start - found.back().end() < p.merge) {
            ClickCandidate& prev = found.back();
            prev.length = int32_t(std::max(prev.end(), end) - prev.start);
            prev.score = std::max(prev.score, score);
            music.back() = {};
            continue;
        }
        found.push_back({Channel::Left, start, int32_t(end - start), score});
        // A short candidate's pads are judged by the music outside it: a
        // frame that the clean frames before it (forwards) or after it
        // (backwards) predict within `padLevel` deviations is music, and
        // rebuilding it would cost a short click's repair much of its worth.
        // Only the pads nearer the click than the first such frame stay. A
        // longer or merged candidate keeps its pads: its repair leans on the
        // frames next to it, and a tail left there can throw it off.
        Pads pads;
        if (p.padLevel > 0 && be - fs + 1 < p.padShort) {
            int64_t kept = fs;
            while (kept > start && kept - 1 >= std::max<int64_t>(s.lo, p.order) &&
                   fwd(kept - 1) > p.padLevel * dev(kept - 1))
                --kept;
            pads.lead = int32_t(kept - start);
            kept = be + 1;
            while (kept < end && kept <= last && bwd(kept) > p.padLevel * dev(kept)) ++kept;
            pads.tail = int32_t(end - kept);
        }
        music.push_back(pads);
    }
    return found;
}

// A short candidate in crackle mode that the music does not grow louder
// after: the energy over attackWindow frames after it against as many
// before it.
bool ChannelDetector::crackle(const Stretch& s, const ClickCandidate& c) const
{
    const ClickDetectorParams& p = s.p;
    if (c.length > p.crackleLength) return false;
    const auto energy = [&](int64_t a, int64_t b) {
        a = std::max(a, s.xLo);
        b = std::min(b, s.xHi);
        double e = 0;
        for (int64_t t = a; t < b; ++t) e += double(x_[size_t(t - s.xLo)]) * x_[size_t(t - s.xLo)];
        return e;
    };
    return energy(c.end(), c.end() + p.attackWindow) <= p.attackRatio * energy(c.start - p.attackWindow, c.start);
}

// Dense crackle draws an impulse's neighbours (and the music's own bursts of
// error around it) into one candidate too long to pass as crackle. Its frames
// are seeded again with growth that neither looks for a tail nor merges.
// A quiet candidate (`whole` false) keeps the short pieces that pass as
// crackle and sound in one channel only. One at crackle's level (`whole`)
// becomes its pieces only when every one of them passes and stands
// crackleApart frames from the one before, bridging gaps of crackleGap
// frames: otherwise it stays as it was (a piece repaired with its neighbour
// still in the model's context comes out worse than the two repaired as
// one). True when pieces were taken; each is marked as crackle.
bool ChannelDetector::splitCrackle(const Stretch& s, const ClickCandidate& c, bool whole,
                                   std::vector<ClickCandidate>& out)
{
    ClickDetectorParams strict = s.p;
    strict.tailSearch = 0;
    strict.merge = 0;
    if (whole) strict.gap = s.p.crackleGap;
    const Stretch pieces{strict, s.frames, s.other, s.n, s.xLo, s.xHi, s.lo, s.hi, s.seedLo, s.seedHi};
    const size_t before = out.size();
    std::vector<Pads> music;
    std::vector<ClickCandidate> found = grow(pieces, c.start, c.end(), music);
    int64_t lastEnd = 0; // the last piece taken, as grown
    for (size_t i = 0; i < found.size(); ++i) {
        ClickCandidate& f = found[i];
        f.channel = c.channel;
        f.crackle = true;
        const bool farEnough = !whole || out.size() == before || f.start - lastEnd >= s.p.crackleApart;
        if (farEnough && f.start >= c.start && crackle(s, f) && otherChannelError(s, f) < s.p.stereoRatio * f.score) {
            lastEnd = f.end();
            out.push_back(trimmed(f, music[i]));
        } else if (whole) {
            out.resize(before);
            return false;
        }
    }
    return out.size() > before;
}

// The other channel's forward error over the candidate's frames, in its own
// robust deviations (the median over the candidate's block), with that
// block's coefficients of the other channel: its fourth largest magnitude,
// so that an impulse of a frame or three there (crackle) does not count.
// A musical attack sounds in both channels at once, over many frames; a
// click is cut into one.
float ChannelDetector::otherChannelError(const Stretch& s, const ClickCandidate& c)
{
    const ClickDetectorParams& p = s.p;
    const int64_t blocks = (s.hi - s.lo + p.block - 1) / p.block;
    const int64_t j = std::clamp<int64_t>((c.start - s.lo) / p.block, 0, blocks - 1);
    const int64_t bs = s.lo + j * p.block;
    const int64_t be = std::min(s.hi, bs + p.block);
    const auto read = [&](int64_t a, int64_t b) {
        otherX_.resize(size_t(b - a));
        for (int64_t t = a; t < b; ++t) otherX_[size_t(t - a)] = float(sampleOf(s.frames[size_t(t)], s.other));
    };
    float* a = otherCoef_.data() + j * p.order;
    if (otherDev_[size_t(j)] == 0) {
        const int64_t ws = std::max<int64_t>(0, bs - p.overlap);
        const int64_t we = std::min(s.n, be + p.overlap);
        read(ws, we);
        const float* h = hann_.data() + (ws - (bs - p.overlap));
        windowed_.resize(size_t(we - ws));
        for (int64_t i = 0; i < we - ws; ++i) windowed_[size_t(i)] = otherX_[size_t(i)] * h[i];
        autocorrelate(windowed_.data(), int(we - ws), p.order, corr_.data());
        levinson(corr_.data(), p.order, a);
        const int64_t first = std::max<int64_t>(bs, p.order);
        float dev = p.minDeviation;
        if (first < be) {
            otherError_.resize(size_t(be - first));
            residual(otherX_.data() + (first - ws), int(be - first), a, p.order, -1, otherError_.data());
            dev = std::max(dev, medianMagnitude(otherError_.data(), int(be - first), 2) / 0.6745f);
        }
        // Two channels that carry the same music (a mono record) say
        // nothing of each other: the test is left out there.
        const float level = medianMagnitude(x_.data() + (bs - s.xLo), int(be - bs), 2);
        for (int64_t t = bs; t < be; ++t) otherX_[size_t(t - bs)] = otherX_[size_t(t - ws)] - x_[size_t(t - s.xLo)];
        if (medianMagnitude(otherX_.data(), int(be - bs), 2) <= kMonoRatio * level) dev = HUGE_VALF;
        otherDev_[size_t(j)] = dev;
    }
    if (std::isinf(otherDev_[size_t(j)])) return 0;
    const int64_t first = std::max<int64_t>(c.start, p.order);
    const int64_t last = std::min(c.end(), s.n);
    if (first >= last) return 0;
    read(first - p.order, last);
    otherError_.resize(size_t(last - first));
    residual(otherX_.data() + p.order, int(last - first), a, p.order, -1, otherError_.data());
    for (float& v : otherError_) v = std::abs(v);
    const int64_t rank = std::min<int64_t>(kOtherRank, last - first) - 1;
    std::nth_element(otherError_.begin(), otherError_.begin() + rank, otherError_.end(), std::greater<float>());
    return otherError_[size_t(rank)] / otherDev_[size_t(j)];
}

// Whether the music after the candidate goes on as it was before it, as it
// does after a click (however many channels it is in) and not after an
// attack, which brings something new. A model fitted on `continueWindow`
// frames before the candidate predicts the frames after it (from `order`
// frames past its end, so that none of its own frames is read), and one
// fitted after it predicts the frames before it backwards: each must do so
// with a median error within `continueRatio` times the median error of the
// other side's own model on its own side. Medians, so that another click in
// a window counts for little. False when either window is too short to
// judge.
bool ChannelDetector::continues(const Stretch& s, const ClickCandidate& c)
{
    const ClickDetectorParams& p = s.p;
    const int64_t w = p.continueWindow;
    const int64_t b0 = std::max(s.xLo, c.start - w), b1 = c.start;
    const int64_t a0 = c.end(), a1 = std::min(s.xHi, c.end() + w);
    if (b1 - b0 < 4 * p.order || a1 - a0 < 4 * p.order) return false;
    const auto fit = [&](int64_t from, int64_t to, float* a) {
        const int len = int(to - from);
        windowed_.resize(size_t(len));
        const float* xs = x_.data() + (from - s.xLo);
        const float gate = p.modelGate > 0 ? p.modelGate * medianMagnitude(xs, len, 1) : HUGE_VALF;
        for (int i = 0; i < len; ++i)
            windowed_[size_t(i)] = std::abs(xs[i]) > gate && gate > p.minDeviation
                                       ? 0.0f
                                       : xs[i] * float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / len));
        autocorrelate(windowed_.data(), len, p.order, corr_.data());
        levinson(corr_.data(), p.order, a);
    };
    continueCoef_.resize(size_t(2 * p.order));
    float* before = continueCoef_.data();
    float* after = before + p.order;
    fit(b0, b1, before);
    fit(a0, a1, after);
    // Median |error| of the frames [from + order, to) forwards, or
    // [from, to - order) backwards, with coefficients a.
    const auto error = [&](int64_t from, int64_t to, const float* a, int direction) {
        const int count = int(to - from - p.order);
        otherError_.resize(size_t(count));
        const int64_t first = direction < 0 ? from + p.order : from;
        residual(x_.data() + (first - s.xLo), count, a, p.order, direction, otherError_.data());
        return std::max(medianMagnitude(otherError_.data(), count, 1), p.minDeviation);
    };
    const float beforeOwn = error(b0, b1, before, -1), afterOwn = error(a0, a1, after, +1);
    return error(a0, a1, before, -1) <= p.continueRatio * beforeOwn &&
           error(b0, b1, after, +1) <= p.continueRatio * afterOwn;
}

// Drops what the music explains (attacks no louder than the music around
// them, clipping in music that clips anyway) and keeps the candidates that
// start in [from, to).
void ChannelDetector::keepClicks(const Stretch& s, std::vector<ClickCandidate>& found, const std::vector<Pads>& music,
                                 int64_t from, int64_t to, std::vector<ClickCandidate>& out)
{
    const ClickDetectorParams& p = s.p;
    const int64_t blocks = (s.hi - s.lo + p.block - 1) / p.block;
    otherCoef_.assign(size_t(blocks * p.order), 0.0f);
    otherDev_.assign(size_t(blocks), 0.0f);
    taken_.assign(x_.size(), 0);
    for (const ClickCandidate& c : found)
        std::fill(taken_.begin() + (c.start - s.xLo), taken_.begin() + (c.end() - s.xLo), uint8_t(1));
    const auto peakOf = [&](int64_t a, int64_t b, bool freeOnly) {
        a = std::max(a, s.xLo);
        b = std::min(b, s.xHi);
        float m = 0;
        for (int64_t t = a; t < b; ++t)
            if (!freeOnly || !taken_[size_t(t - s.xLo)]) m = std::max(m, std::abs(x_[size_t(t - s.xLo)]));
        return m;
    };
    for (size_t i = 0; i < found.size(); ++i) {
        const ClickCandidate& c = found[i];
        if (c.start < from || c.start >= to) continue;
        const bool atRail = peakOf(c.start - p.order, c.end() + p.order, false) >= kClipLevel;
        // Strong candidates and crackle need no level but at the rail.
        const bool passes = c.score >= p.strongScore || crackle(s, c);
        bool small = false;
        bool clipped = false; // a click at the rail where the music is far below it
        float standout = HUGE_VALF; // the candidate's peak over the music's level, when measured
        if (atRail || !passes) {
            const float inside = peakOf(c.start, c.end(), false);
            // The music's level: the peaks of 256-frame pieces on both sides
            // (the pieces' upper quartile), so that the tail of another click
            // that its candidate does not cover is passed over. An attack is
            // followed by music as loud as itself; a click stands out.
            float pieces[64];
            int count = 0, railed = 0;
            for (int64_t a = c.start - p.levelWindow; a < c.start && count < 64; a += kLevelPiece) {
                pieces[count++] = peakOf(a, std::min(a + kLevelPiece, c.start), true);
                if (atRail) railed += peakOf(a, std::min(a + kLevelPiece, c.start), false) >= kClipLevel;
            }
            for (int64_t a = c.end(); a < c.end() + p.levelWindow && count < 64; a += kLevelPiece) {
                pieces[count++] = peakOf(a, a + kLevelPiece, true);
                if (atRail) railed += peakOf(a, a + kLevelPiece, false) >= kClipLevel;
            }
            std::sort(pieces, pieces + count);
            const float around = count ? pieces[std::min(count - 1, int(count * kLevelRank))] : 0.0f;
            clipped = atRail && around < kLoudMusic;
            standout = inside / std::max(around, 1.0f);
            // Music mastered to the rail clips by itself: a candidate at the rail
            // is the music's own clipping (which disturbs the model over the flat
            // run and `order` frames on either side of it) when the music around
            // is loud enough to reach the rail and does so nearby, or when the
            // rail runs are spread over the passage. In quieter music a run at the
            // rail is a clipped click, and so are those of a burst around it.
            if (atRail &&
                (railed >= kRailedPieces ||
                 (around >= kLoudMusic && std::max(peakOf(c.start - p.levelWindow, c.start - p.order, false),
                                                   peakOf(c.end() + p.order, c.end() + p.levelWindow, false)) >=
                                              kClipLevel)))
                continue;
            if (!passes && inside < p.levelRatio * around) {
                if (p.crackleLength > 0 && c.length > p.crackleLength) splitCrackle(s, c, false, out);
                continue;
            }
            // Louder than the music, but no louder than crackle gets: impulses
            // drawn into one candidate with the music between them. Their
            // pieces, or the candidate marked as crackle when it is short.
            if (!passes && p.crackleLength > 0 && inside < p.crackleLevel * around) {
                if (splitCrackle(s, c, true, out)) continue;
                small = c.length <= p.smallCrackle;
            }
        }
        // Music far below the rail does not reach it by itself: such a
        // candidate is a click in however many channels it is.
        if (c.score < p.strongScore && !clipped && otherChannelError(s, c) >= p.stereoRatio * c.score &&
            (standout < p.bothLevel || ((p.clearLevel <= 0 || standout < p.clearLevel) && !continues(s, c))))
            continue;
        // Crackle marked by its length as grown keeps that length: the mark
        // is what gives it the small model.
        out.push_back(small ? c : trimmed(c, music[i]));
        out.back().crackle = small;
    }
}

} // namespace hush::detect
