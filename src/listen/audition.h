#pragma once
// What an audition plays: the view with a stretch of the recording before and
// after it (the pre- and post-roll), in one of three channel arrangements, as
// the recording is now or with the last erase's span as it was before that
// erase. Plain functions over the recording; playing the result is the sound
// stream's business.

#include "base/channel.h"
#include "base/frames.h"

#include <cstdint>
#include <span>
#include <vector>

namespace hush::listen {

// Which of the recording's channels reach which ear.
enum class Ears {
    Both,  // left to the left ear, right to the right ear
    Left,  // the left channel to both ears
    Right, // the right channel to both ears
};

// A roll of `ms` milliseconds in frames at `rate`, rounded down:
// 500 ms at 11025 Hz is 5512.5 frames, so 5512.
int64_t rollFrames(int64_t rate, int64_t ms);

// The frames an audition plays and where the view lies among them.
struct Audition {
    FrameRange played;     // frames of the recording, absolute indices
    int64_t viewFirst = 0; // index into the played frames of the view's first frame
    int64_t viewEnd = 0;   // one past the view's last frame, same indices
};

// The view [viewStart, viewStart + scale) widened by `roll` frames on each
// side and clipped at both ends of a recording of n frames; the view itself is
// clipped too. Nothing is played (played is empty) when no frame of the view
// lies in the recording. Example: n = 10000, view [100, 1100), roll 500:
// played [0, 1600), view at [100, 1100) of it.
Audition auditionRange(int64_t viewStart, int64_t scale, int64_t roll, int64_t n);

// The frames `played` of the recording, arranged for `ears`.
std::vector<SampleFrame> auditionFrames(std::span<const SampleFrame> recording, FrameRange played, Ears ears);

// The same, but with channel `ch` of the frames from `erasedStart` on replaced
// by `erased`, the samples the last erase overwrote (read from the journal),
// as far as that span and `played` overlap. The other channel, and every
// frame outside the span, is as the recording is now.
std::vector<SampleFrame> auditionBeforeFrames(std::span<const SampleFrame> recording, FrameRange played, Ears ears,
                                              int64_t erasedStart, Channel ch,
                                              std::span<const int16_t> erased);

} // namespace hush::listen
