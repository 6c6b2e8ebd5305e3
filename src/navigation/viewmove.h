#pragma once
// The arithmetic of the wheel and the arrow keys on the waveform: moving the
// view along the recording, halving or doubling its width around the frame
// under the pointer, and turning a wheel's eighths of a degree into notches.
// Every result keeps the view inside the recording; the editor shows it.

#include "state/view.h"

#include <cstdint>
#include <optional>

namespace hush::nav {

// The narrowest view a zoom makes, in frames.
constexpr int32_t kNarrowestZoom = 16;

// A tenth of a width of `scale` frames, to the nearest frame (halves up) and
// at least one. Example: 44100 -> 4410; 1005 -> 101 (100.5 up); 16 -> 2
// (1.6); 14 -> 1 (1.4); 3 -> 1 (0.3, raised to one frame).
int64_t tenthOf(int32_t scale);

// The view of `scale` frames whose first frame is `first`, as minutes,
// seconds below 60 and an offset below the rate. Example at 44100: first
// 2,734,203 -> 1 min 2 s 3 frames.
View viewFrom(int64_t first, int32_t scale, int32_t rate);

// The view moved by `delta` frames (negative: earlier), its width kept and
// its first frame held between 0 and size - scale (0 when the view is at
// least as wide as the recording). A view that lay outside the recording
// comes back inside it. A delta far beyond the recording moves to its start
// or end. Nothing when there is no recording (rate or size 0 or less) or the
// width is 0 or less: such a view does not move.
std::optional<View> movedView(const View& v, int32_t rate, int64_t size, int64_t delta);

// The view after `steps` zoom steps around the frame under the pointer at x
// twips on a waveform `width` twips wide: each step in (steps > 0) halves the
// width, rounding down, each step out doubles it; never below 16 frames (or
// the recording, when it is shorter) nor beyond the whole recording, and
// never the other way (a typed width of 10 stays 10 when zoomed in; one wider
// than the recording stays when zoomed out, and becomes at most the whole
// recording when zoomed in). The frame under the pointer,
// taken as a press takes it (floor), stays under the same x: with the pointer
// at fraction p of the width, the new first frame is that frame less
// floor(p * new width), then held inside the recording as movedView holds it.
// Example, width 8415 twips, x 4207.5 (p = 0.5), view from frame 44100 of
// 1000 frames: the frame under the pointer is 44100 + floor(500.0) = 44600;
// one step in gives 500 frames from 44600 - floor(250.0) = 44350.
// Nothing as for movedView, or when the width of the waveform is 0 or less.
std::optional<View> zoomedView(const View& v, int32_t rate, int64_t size, double x, int width, int steps);

// A wheel's turns gathered into notches of 120 eighths of a degree, so that a
// touchpad's small steps add up to the steps of a wheel. A turn the other way
// drops what was gathered the first way. Example: 40, 40, 50 -> 0, 0, 1 with
// 10 left over; then -30 -> 0 with -30 left over.
class WheelTurns {
public:
    static constexpr int kNotch = 120;
    int take(int delta);
    void reset() { rest_ = 0; }

private:
    int rest_ = 0;
};

} // namespace hush::nav
