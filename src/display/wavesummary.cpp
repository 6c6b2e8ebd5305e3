#include "display/wavesummary.h"

#include <algorithm>
#include <cstring>

namespace hush::display {

void Extremes::add(const Extremes& e)
{
    minL = std::min(minL, e.minL);
    maxL = std::max(maxL, e.maxL);
    minR = std::min(minR, e.minR);
    maxR = std::max(maxR, e.maxR);
}

Extremes scanFrames(const SampleFrame* p, int64_t count)
{
    // Eight frames a step with the channels interleaved in the lanes (even
    // lanes left, odd lanes right), so that the loop compiles to packed
    // minima and maxima.
    constexpr int kLanes = 16;
    int16_t lo[kLanes];
    int16_t hi[kLanes];
    std::fill(lo, lo + kLanes, std::numeric_limits<int16_t>::max());
    std::fill(hi, hi + kLanes, std::numeric_limits<int16_t>::min());
    int64_t i = 0;
    for (; i + kLanes / 2 <= count; i += kLanes / 2) {
        int16_t v[kLanes];
        std::memcpy(v, p + i, sizeof v);
        for (int j = 0; j < kLanes; ++j) {
            lo[j] = std::min(lo[j], v[j]);
            hi[j] = std::max(hi[j], v[j]);
        }
    }
    Extremes e;
    for (int j = 0; j < kLanes; j += 2) {
        e.minL = std::min(e.minL, lo[j]);
        e.maxL = std::max(e.maxL, hi[j]);
        e.minR = std::min(e.minR, lo[j + 1]);
        e.maxR = std::max(e.maxR, hi[j + 1]);
    }
    for (; i < count; ++i) {
        e.minL = std::min(e.minL, p[i].left);
        e.maxL = std::max(e.maxL, p[i].left);
        e.minR = std::min(e.minR, p[i].right);
        e.maxR = std::max(e.maxR, p[i].right);
    }
    return e;
}

int64_t WaveSummary::blockFrames(int l)
{
    int64_t f = kBlockFrames;
    for (int i = 0; i < l; ++i) f *= kFanout;
    return f;
}

size_t WaveSummary::memoryBytes() const
{
    size_t b = 0;
    for (const auto& l : levels_) b += l.size() * sizeof(Extremes);
    return b;
}

void WaveSummary::clear()
{
    n_ = 0;
    levels_.clear();
}

void WaveSummary::build(const std::vector<SampleFrame>& frames)
{
    clear();
    n_ = int64_t(frames.size());
    if (n_ == 0) return;
    std::vector<Extremes> base(size_t((n_ + kBlockFrames - 1) / kBlockFrames));
    for (size_t b = 0; b < base.size(); ++b) {
        const int64_t first = int64_t(b) * kBlockFrames;
        base[b] = scanFrames(frames.data() + first, std::min(kBlockFrames, n_ - first));
    }
    levels_.push_back(std::move(base));
    while (levels_.back().size() > 1) {
        const auto& below = levels_.back();
        std::vector<Extremes> up((below.size() + kFanout - 1) / kFanout);
        for (size_t i = 0; i < below.size(); ++i) up[i / kFanout].add(below[i]);
        levels_.push_back(std::move(up));
    }
}

// Recomputes blocks [first, last] of level l + 1 and of every level above
// from their children on level l.
void WaveSummary::rebuildParents(int l, int64_t first, int64_t last)
{
    for (; l + 1 < levelCount(); ++l) {
        first /= kFanout;
        last /= kFanout;
        const auto& below = levels_[size_t(l)];
        auto& up = levels_[size_t(l) + 1];
        for (int64_t p = first; p <= last; ++p) {
            Extremes e;
            const int64_t end = std::min<int64_t>((p + 1) * kFanout, int64_t(below.size()));
            for (int64_t c = p * kFanout; c < end; ++c) e.add(below[size_t(c)]);
            up[size_t(p)] = e;
        }
    }
}

void WaveSummary::update(const std::vector<SampleFrame>& frames, int64_t first, int64_t count)
{
    if (int64_t(frames.size()) != n_) {
        build(frames);
        return;
    }
    const FrameRange r = clampToRecording(first, count, n_);
    if (r.empty()) return;
    const int64_t b0 = r.begin / kBlockFrames;
    const int64_t b1 = (r.end - 1) / kBlockFrames;
    auto& base = levels_[0];
    for (int64_t b = b0; b <= b1; ++b) {
        const int64_t f = b * kBlockFrames;
        base[size_t(b)] = scanFrames(frames.data() + f, std::min(kBlockFrames, n_ - f));
    }
    rebuildParents(0, b0, b1);
}

Extremes WaveSummary::blocks(int64_t first, int64_t last) const
{
    // Climb while whole parents fit inside the range, taking the children
    // left over at both ends on the way up.
    Extremes e;
    int l = 0;
    while (first < last) {
        const auto& lv = levels_[size_t(l)];
        const int64_t upFirst = (first + kFanout - 1) / kFanout * kFanout;
        const int64_t upLast = last / kFanout * kFanout;
        if (l + 1 < levelCount() && upFirst < upLast) {
            for (int64_t i = first; i < upFirst; ++i) e.add(lv[size_t(i)]);
            for (int64_t i = upLast; i < last; ++i) e.add(lv[size_t(i)]);
            first = upFirst / kFanout;
            last = upLast / kFanout;
            ++l;
            continue;
        }
        for (int64_t i = first; i < last; ++i) e.add(lv[size_t(i)]);
        break;
    }
    return e;
}

Extremes WaveSummary::range(const std::vector<SampleFrame>& frames, int64_t begin, int64_t end) const
{
    const int64_t b0 = (begin + kBlockFrames - 1) / kBlockFrames;
    const int64_t b1 = end / kBlockFrames;
    if (b0 >= b1) return scanFrames(frames.data() + begin, end - begin);
    Extremes e = blocks(b0, b1);
    e.add(scanFrames(frames.data() + begin, b0 * kBlockFrames - begin));
    e.add(scanFrames(frames.data() + b1 * kBlockFrames, end - b1 * kBlockFrames));
    return e;
}

} // namespace hush::display
