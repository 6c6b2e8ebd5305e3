#pragma once
// The arithmetic of the waveform area and the time ruler: which pixels the
// strokes of a view cover, where the ruler's ticks and minute numbers go.
// Widget code only paints what these functions compute.

#include "base/frames.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hush {
class WaveSummary;
}

namespace hush::display {

// Drawing coordinates are twips; a logical pixel is 15 twips. A twip
// coordinate falls into the pixel that contains it: 0..14 -> 0, 15 -> 1,
// -1 -> -1.
constexpr int kTwipsPerPixel = 15;
inline int pixelOf(double twips) { return int(std::floor(twips / kTwipsPerPixel)); }

// x of the stroke of frame k of a view of `scale` frames on a surface W twips
// wide: k / scale * W, in single precision.
inline float strokeX(int64_t k, int32_t scale, int W)
{
    return float(k) / float(scale) * float(W);
}

// The level of a value on a channel half whose centre line is at q: 32767 at
// the top (0), 0 on the centre line, -32768 at the bottom (2q). Rounded to a
// whole twip, halves to even. Example: q = 693.75, v = 0 -> round(693.75) = 694.
double levelY(double v, double q);

// A run of pixel rows top..bottom (inclusive) in one pixel column.
struct ColumnSpan {
    int px = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// The pixels one frame's stroke covers: the stroke from (x, level) to (x, centre).
ColumnSpan strokeSpan(float x, double level, double centre);

struct WaveColumns {
    std::vector<ColumnSpan> left;
    std::vector<ColumnSpan> right;
};

// What wdraw paints for the view [d, d + scale) on a W x H twip surface at
// magnification mag. Every stroke of a pixel column passes through the
// channel's centre line, so the union of a column's strokes is the one span
// from its highest to its lowest level; one span per column and channel
// covers exactly the pixels of the per-frame strokes. Frames of the view that
// lie outside the recording are not drawn.
WaveColumns computeWaveColumns(std::span<const SampleFrame> frames, int64_t d,
                               int32_t scale, int W, int H, double mag);

// The same columns, at a cost that does not grow with the width of the view:
// for each pixel column the first frame is found by inverting the stroke
// arithmetic and checking the neighbours, and the column's extremes come from
// the summary's whole blocks, with frames read only at the column's ragged
// ends and only where they could change the column's span. A summary of
// another length than frames is not used; every frame is then read once.
WaveColumns computeWaveColumns(std::span<const SampleFrame> frames, const WaveSummary& summary,
                               int64_t d, int32_t scale, int W, int H, double mag);

struct RulerTick {
    int x = 0;
    int len = 0;
};
struct RulerLabel {
    int x = 0;
    QString text;
};
struct RulerLayout {
    std::vector<RulerTick> ticks;
    std::vector<RulerLabel> labels;
};

// The ruler of a recording of playmin:playsec on a ruler width x height twips:
// c = floor(width / T) twips a second, a tick every ten seconds (full height at
// each half minute, else round(height / 2)), a number " m " at c*m*60 - 90 for
// every minute. Nothing when the play time is 0.
std::optional<RulerLayout> computeRuler(int width, int height, int32_t playmin, int32_t playsec);

} // namespace hush::display
