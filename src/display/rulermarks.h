#pragma once
// Where a frame of the recording lies on the time ruler, so that marks for
// single frames (the click candidates) line up with the ruler's ticks.

#include <cstdint>
#include <optional>

namespace hush::display {

// x in twips of frame f on a ruler `width` twips wide for a recording of
// playmin:playsec at `rate`: c * f / rate, with c = floor(width / T) the
// ticks' spacing per second (T the play time in seconds). So a mark at a
// whole second lies on that second's tick, and marks pile up at the left
// edge exactly where the ticks do (c = 0, recordings longer than the ruler
// has twips). Example: a 4-minute recording on 7095 twips gives c = 29; frame
// 441000 at 44100 (second 10) lies at x = 290, on the 10-second tick.
// Nothing when the ruler stands for no time or the rate is 0.
std::optional<double> rulerFrameX(int64_t f, int32_t rate, int width, int32_t playmin, int32_t playsec);

} // namespace hush::display
