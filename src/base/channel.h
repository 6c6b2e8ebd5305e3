#pragma once
// The two channels of a stereo recording, and which sample of a frame
// belongs to each: one type for the erase, the journal, the click finder and
// both front ends.

#include "base/frames.h"

#include <cstdint>

namespace hush {

enum class Channel { Left, Right };

inline int16_t& sampleOf(SampleFrame& f, Channel ch) { return ch == Channel::Left ? f.left : f.right; }
inline int16_t sampleOf(const SampleFrame& f, Channel ch) { return ch == Channel::Left ? f.left : f.right; }

inline Channel otherChannel(Channel ch) { return ch == Channel::Left ? Channel::Right : Channel::Left; }

} // namespace hush
