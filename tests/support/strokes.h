#pragma once
// The waveform as its drawing rule states it, one stroke per frame: the
// reference every drawing test compares the window's wdraw with.

#include "base/frames.h"

#include <QImage>
#include <QSize>
#include <cstdint>
#include <span>

namespace hush {
class Form4;
}

namespace hush::test {

// A fresh surface of `size` (its outer size in pixels) with the guide lines
// of Form4::lines, and for each frame i of the view [d, d + scale) inside the
// recording a line per channel at x = (i - d) / scale * W (single precision)
// from the sample's level, (32767 - v) / 32767 * q or |v| / 32768 * q + q
// rounded half to even with v the sample times mag, to the channel's centre.
QImage oneStrokePerFrame(QSize size, std::span<const SampleFrame> frames, int64_t d, int32_t scale, double mag);

// The same for what the window shows: its waveform's size, recording, view
// and magnification.
QImage oneStrokePerFrame(const Form4& w);

} // namespace hush::test
