#pragma once
// The arithmetic behind moving and narrowing the view: which frame of the
// view lies under the pointer on the waveform, which second a click on the
// time ruler names, and where a narrowing to the selection puts the view.
// The window only reads the pointer and shows the results.

#include "state/view.h"

#include <cstdint>
#include <optional>

namespace hush::nav {

// Frame of a view of `scale` frames under the pointer at x twips on a surface
// `width` twips wide (its outer width, so x / width never quite reaches 1
// inside the drawing). The press takes the frame by floor, the move and the
// release by rounding halves to even. The product x * scale is formed first:
// it is exact in double for every pointer position, so a pointer exactly on
// a frame boundary gets that frame and not its neighbour by one ulp.
// Example, width 8415: x = 4207.5 with scale 3 is 1.5 frames, so the press
// gives 1 and the release 2; with scale 5 it is 2.5, press 2, release 2
// (half to even). Results beyond 32 bits are held at the 32-bit limits; a
// width of 0 or less gives 0.
int32_t pressFrame(double x, int width, int32_t scale);
int32_t pointerFrame(double x, int width, int32_t scale);

// A pointer x rounded to whole twips, halves to even (2.5 -> 2), held at the
// 32-bit limits.
int32_t roundedX(double x);

// The whole second a click at x twips names on a ruler `width` twips wide for
// a recording of playmin:playsec: floor(x * T / width) with T the play time in
// seconds. Example: a 4-minute recording on the 7095-twip ruler, x = 5325
// (one pixel past three quarters): 5325 * 240 / 7095 = 180.1 -> second 180.
// Nothing when the play time or the width is 0 or less: the ruler then stands
// for no time at all.
std::optional<int64_t> rulerSecond(double x, int width, int32_t playmin, int32_t playsec);

// A second as the start fields: minutes by floor and the seconds within the
// minute, so that min * 60 + sec is s again (-1 -> -1 min 59 s).
struct MinSec {
    int32_t min = 0;
    int32_t sec = 0;
};
MinSec splitSecond(int64_t s);

// The view narrowed to the selection selidx1..selidx2 (frames from the start
// of the old view): the offset moves on by selidx1 and the width becomes
// selidx2 - selidx1 + 1; the minutes stay. An offset that now exceeds the
// rate carries one second into stsec, once only; the start formula is
// linear, so an offset still at or above the rate names the right frame.
// Example at 44100: stoff 40000 + selidx1 10000 = 50000 > 44100 -> stsec + 1,
// stoff 5900. Nothing when a new field would not fit 32 bits; the view then
// stays.
std::optional<View> narrowView(const View& v, int32_t rate, int32_t selidx1, int32_t selidx2);

} // namespace hush::nav
