#pragma once
// WaveSummary owns a min/max summary of a recording, so that a drawing of a
// long view need not visit every frame. Level 0 holds, for each channel, the
// smallest and the largest sample of every block of 256 frames; each level
// above joins 16 blocks of the level below, up to a level of one block. The
// last block of a level may be short. For an hour at 44100 frames a second
// (635 MB of frames) the levels take 5.3 MB, about 0.8 per cent.
//
// The summary is derived from the frames and does not keep them: it is built
// from them after a load and must be told of every range of frames that
// changes in place, so that it stays exactly what a fresh build would give.

#include "state/editorstate.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace hush::display {

// The smallest and the largest sample of each channel over a set of frames.
// An empty set has min above max.
struct Extremes {
    int16_t minL = std::numeric_limits<int16_t>::max();
    int16_t maxL = std::numeric_limits<int16_t>::min();
    int16_t minR = std::numeric_limits<int16_t>::max();
    int16_t maxR = std::numeric_limits<int16_t>::min();

    bool empty() const { return minL > maxL; }
    void add(const Extremes& e);
    // True when joining e would leave these extremes as they are.
    bool covers(const Extremes& e) const
    {
        return e.minL >= minL && e.maxL <= maxL && e.minR >= minR && e.maxR <= maxR;
    }
    friend bool operator==(const Extremes&, const Extremes&) = default;
};

// The extremes of count frames from p on.
Extremes scanFrames(const SampleFrame* p, int64_t count);

class WaveSummary {
public:
    static constexpr int64_t kBlockFrames = 256;
    static constexpr int64_t kFanout = 16;

    // Replaces the summary with one of these frames, in one pass over them.
    void build(const std::vector<SampleFrame>& frames);
    // Frames [first, first + count) changed in place: recomputes the level-0
    // blocks they touch from the frames and those blocks' parents from their
    // children. A recording of another length is summarised afresh.
    void update(const std::vector<SampleFrame>& frames, int64_t first, int64_t count);
    void clear();

    // The number of frames the summary was built from.
    int64_t frameCount() const { return n_; }
    int levelCount() const { return int(levels_.size()); }
    const std::vector<Extremes>& level(int l) const { return levels_[size_t(l)]; }
    // Frames in one block of level l: 256, 4096, 65536, ...
    static int64_t blockFrames(int l);
    size_t memoryBytes() const;

    // The extremes of level-0 blocks [first, last), taken from the coarsest
    // levels that cover whole parts of the range.
    Extremes blocks(int64_t first, int64_t last) const;
    // The extremes of frames [begin, end), which lie within the recording
    // the summary describes: frames at the ragged ends, whole blocks between.
    Extremes range(const std::vector<SampleFrame>& frames, int64_t begin, int64_t end) const;

    friend bool operator==(const WaveSummary&, const WaveSummary&) = default;

private:
    void rebuildParents(int l, int64_t first, int64_t last);

    int64_t n_ = 0;
    std::vector<std::vector<Extremes>> levels_;
};

} // namespace hush::display
