#pragma once
// A recording with clicks planted at known places, for the click finder.

#include "base/channel.h"
#include "base/frames.h"

#include <cstdint>
#include <vector>

namespace hush::test {

struct Planted {
    Channel channel;
    int64_t start;
    int32_t length;
};

// `seconds` of two chords with a little noise at 44100, and a click of
// `length` frames at each planted place: alternating spikes of 12000.
FrameArray clickedMusic(int seconds, const std::vector<Planted>& clicks, uint32_t seed = 3);

} // namespace hush::test
