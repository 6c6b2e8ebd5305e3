#pragma once
// The vector-unit work that scanning frames rests on: the extremes of a run
// of frames and the join of many extremes, SSE2 where the CPU has it, and
// the clearing of the upper vector registers that keeps that code fast.

#include "base/frames.h"

#include <cstdint>
#include <limits>

namespace hush {

// The smallest and the largest sample of each channel over a set of frames.
// An empty set has min above max.
struct Extremes {
    int16_t minL = std::numeric_limits<int16_t>::max();
    int16_t maxL = std::numeric_limits<int16_t>::min();
    int16_t minR = std::numeric_limits<int16_t>::max();
    int16_t maxR = std::numeric_limits<int16_t>::min();

    void add(const Extremes& e)
    {
        minL = e.minL < minL ? e.minL : minL;
        maxL = e.maxL > maxL ? e.maxL : maxL;
        minR = e.minR < minR ? e.minR : minR;
        maxR = e.maxR > maxR ? e.maxR : maxR;
    }
    // True when joining e would leave these extremes as they are.
    bool covers(const Extremes& e) const
    {
        return e.minL >= minL && e.maxL <= maxL && e.minR >= minR && e.maxR <= maxR;
    }
    friend bool operator==(const Extremes&, const Extremes&) = default;
};

// The extremes of count frames from p on.
Extremes scanFrames(const SampleFrame* p, int64_t count);

// The extremes of count consecutive extremes from p on.
Extremes joinExtremes(const Extremes* p, int64_t count);

// Clears the upper halves of the 256-bit vector registers where the CPU has
// them. Qt fills images with AVX code that can leave them in use; until they
// are cleared, every SSE instruction of ours (SIMD and scalar arithmetic
// alike) waits on them, and drawing runs about three times slower. Cheap;
// called on entry by the work that scans frames and after Qt's fills.
void releaseUpperVectorState();

} // namespace hush
