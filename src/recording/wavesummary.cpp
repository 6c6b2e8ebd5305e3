#include "recording/wavesummary.h"

#include "base/simd.h"

#include <algorithm>

namespace hush {

size_t WaveSummary::memoryBytes() const
{
    size_t b = 0;
    for (const auto& l : levels_) b += l.size() * sizeof(Extremes);
    return b;
}

void WaveSummary::clear()
{
    n_ = 0;
    built_ = 0;
    levels_.clear();
}

void WaveSummary::build(std::span<const SampleFrame> frames)
{
    beginBuild(int64_t(frames.size()));
    buildUpTo(frames, int64_t(frames.size()));
}

void WaveSummary::beginBuild(int64_t n)
{
    clear();
    n_ = std::max<int64_t>(n, 0);
    if (n_ > 0) levels_.emplace_back(size_t((n_ + kBlockFrames - 1) / kBlockFrames));
}

void WaveSummary::buildUpTo(std::span<const SampleFrame> frames, int64_t upto)
{
    upto = std::min(upto, n_);
    if (upto <= built_) return;
    releaseUpperVectorState();
    // built_ is a whole number of blocks until the last, short one is done.
    auto& base = levels_[0];
    const int64_t whole = upto == n_ ? int64_t(base.size()) : upto / kBlockFrames;
    for (int64_t b = built_ / kBlockFrames; b < whole; ++b) {
        const int64_t first = b * kBlockFrames;
        base[size_t(b)] = scanFrames(frames.data() + first, std::min(kBlockFrames, n_ - first));
    }
    built_ = std::min(whole * kBlockFrames, n_);
    if (complete()) buildLevelsAbove();
}

void WaveSummary::buildLevelsAbove()
{
    while (levels_.back().size() > 1) {
        const auto& below = levels_.back();
        std::vector<Extremes> up((below.size() + kFanout - 1) / kFanout);
        for (size_t p = 0; p < up.size(); ++p) {
            const size_t first = p * kFanout;
            up[p] = joinExtremes(below.data() + first, int64_t(std::min<size_t>(kFanout, below.size() - first)));
        }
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
            const int64_t c = p * kFanout;
            up[size_t(p)] = joinExtremes(below.data() + c, std::min<int64_t>(kFanout, int64_t(below.size()) - c));
        }
    }
}

void WaveSummary::update(std::span<const SampleFrame> frames, int64_t first, int64_t count)
{
    if (int64_t(frames.size()) != n_) {
        build(frames);
        return;
    }
    const FrameRange r = clampToRecording(first, count, n_);
    if (r.empty()) return;
    releaseUpperVectorState();
    const int64_t b0 = r.begin / kBlockFrames;
    const int64_t b1 = (r.end - 1) / kBlockFrames;
    auto& base = levels_[0];
    for (int64_t b = b0; b <= b1; ++b) {
        const int64_t f = b * kBlockFrames;
        base[size_t(b)] = scanFrames(frames.data() + f, std::min(kBlockFrames, n_ - f));
    }
    rebuildParents(0, b0, b1);
}

Extremes WaveSummary::join(int l, int64_t first, int64_t last) const
{
    return joinExtremes(levels_[size_t(l)].data() + first, last - first);
}

} // namespace hush
