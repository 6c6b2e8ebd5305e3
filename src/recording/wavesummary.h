#pragma once
// WaveSummary owns a min/max summary of a recording, so that a drawing of a
// long view need not visit every frame. Level 0 holds, for each channel, the
// smallest and the largest sample of every block of 256 frames; each level
// above joins 16 blocks of the level below, up to a level of one block. The
// last block of a level may be short. For an hour at 44100 frames a second
// (635 MB of frames) the levels take 5.3 MB, about 0.8 per cent.
//
// The summary is derived from the frames and does not keep them: it is built
// from them as a load reads them (or after) and must be told of every range
// of frames that changes in place, so that it stays exactly what a fresh
// build would give.

#include "base/frames.h"
#include "base/simd.h"

#include <cstdint>
#include <span>
#include <vector>

namespace hush {

class WaveSummary {
public:
    // Both powers of two, so that block arithmetic is shifts.
    static constexpr int kBlockShift = 8;
    static constexpr int kFanoutShift = 4;
    static constexpr int64_t kBlockFrames = int64_t(1) << kBlockShift;
    static constexpr int64_t kFanout = int64_t(1) << kFanoutShift;

    // Replaces the summary with one of these frames, in one pass over them.
    void build(std::span<const SampleFrame> frames);
    // The same build while the frames arrive in order, so that each block is
    // summarised while it is still in the cache: beginBuild(n) starts a
    // summary of n frames; each buildUpTo(frames, upto), once frames
    // [0, upto) are final, summarises the blocks they complete. The summary
    // is whole, and only then usable, when upto reaches n (complete()).
    void beginBuild(int64_t n);
    void buildUpTo(std::span<const SampleFrame> frames, int64_t upto);
    bool complete() const { return built_ == n_; }
    // Frames [first, first + count) changed in place: recomputes the level-0
    // blocks they touch from the frames and those blocks' parents from their
    // children. A recording of another length is summarised afresh.
    void update(std::span<const SampleFrame> frames, int64_t first, int64_t count);
    void clear();

    // The number of frames the summary was built from.
    int64_t frameCount() const { return n_; }
    int levelCount() const { return int(levels_.size()); }
    const std::vector<Extremes>& level(int l) const { return levels_[size_t(l)]; }
    // Frames in one block of level l: 256, 4096, 65536, ...
    static constexpr int blockShift(int l) { return kBlockShift + kFanoutShift * l; }
    static constexpr int64_t blockFrames(int l) { return int64_t(1) << blockShift(l); }
    size_t memoryBytes() const;

    // The extremes of blocks [first, last) of level l.
    Extremes join(int l, int64_t first, int64_t last) const;

    // The extremes of frames [begin, end), which lie within the recording
    // the summary describes: the coarsest whole blocks inside the range
    // first, then inward from both ends the whole blocks of each finer
    // level, and frames only for what is left at the ragged ends.
    Extremes range(std::span<const SampleFrame> frames, int64_t begin, int64_t end) const
    {
        return range(frames, begin, end, [](const Extremes&, const Extremes&, int) { return false; });
    }
    // The same, for a caller that needs the extremes only as far as they
    // change something of its own: the part still left at an end always
    // lies in one block, and when settled(extremes so far, that block's
    // extremes, its level) holds, nothing in that block could matter and
    // the part is left out.
    template <class Settled>
    Extremes range(std::span<const SampleFrame> frames, int64_t begin, int64_t end, Settled&& settled) const;

    friend bool operator==(const WaveSummary&, const WaveSummary&) = default;

private:
    void rebuildParents(int l, int64_t first, int64_t last);
    void buildLevelsAbove();

    int64_t n_ = 0;
    int64_t built_ = 0; // frames [0, built_) are summarised on level 0
    std::vector<std::vector<Extremes>> levels_;
};

template <class Settled>
Extremes WaveSummary::range(std::span<const SampleFrame> frames, int64_t begin, int64_t end,
                            Settled&& settled) const
{
    const auto shift = blockShift;
    const auto up = [](int64_t f, int sh) { return (f + (int64_t(1) << sh) - 1) >> sh; };
    // The coarsest level with a whole block inside the range.
    int top = -1;
    while (top + 1 < levelCount() && up(begin, shift(top + 1)) < end >> shift(top + 1)) ++top;
    if (top < 0) return scanFrames(frames.data() + begin, end - begin);
    // [begin, inner) and [outer, end) are still to be taken; each lies in
    // one block of the level being worked on.
    int64_t inner = up(begin, shift(top)) << shift(top);
    int64_t outer = end >> shift(top) << shift(top);
    Extremes e = join(top, inner >> shift(top), outer >> shift(top));
    for (int l = top; l >= 0 && (begin < inner || outer < end); --l) {
        const int sh = shift(l);
        const int finer = l > 0 ? shift(l - 1) : 0;
        if (begin < inner) {
            if (settled(e, levels_[size_t(l)][size_t((inner >> sh) - 1)], l)) {
                inner = begin;
            } else if (l == 0) {
                e.add(scanFrames(frames.data() + begin, inner - begin));
                inner = begin;
            } else {
                const int64_t first = up(begin, finer);
                e.add(join(l - 1, first, inner >> finer));
                inner = first << finer;
            }
        }
        if (outer < end) {
            if (settled(e, levels_[size_t(l)][size_t(outer >> sh)], l)) {
                outer = end;
            } else if (l == 0) {
                e.add(scanFrames(frames.data() + outer, end - outer));
                outer = end;
            } else {
                const int64_t last = end >> finer;
                e.add(join(l - 1, outer >> finer, last));
                outer = last << finer;
            }
        }
    }
    return e;
}

} // namespace hush
