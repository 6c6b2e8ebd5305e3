#pragma once
// Showing a short stretch of the recording (a click candidate) the way a user
// would: a view around it, and the pointer positions of a drag that selects
// exactly its frames, so that a narrowing then shows the stretch alone.

#include "state/view.h"

#include <cstdint>
#include <optional>

namespace hush::nav {

// The view of width max(256, 8 * length) frames centred on frames
// [start, start + length) of a recording of `size` frames at `rate`, kept
// inside the recording where it fits (a stretch near either end is then off
// centre, never out of view). The start is split into minutes, seconds and
// an offset below the rate. Example at 44100: start 100000, length 10 ->
// width 256, first frame 100000 + 5 - 128 = 99877 = 0 min 2 s 11677.
View viewAround(int64_t start, int64_t length, int64_t size, int32_t rate);

// The press and release x (twips) of a drag over a view of `scale` frames on
// a surface `width` twips wide that selects frames first..last of the view:
// pressFrame(x1) == first and pointerFrame(x2) == last, each the smallest
// such x that is a multiple of `step` (the surface's pixel, so that the mark
// equals that of a drag by hand), or else of one twip. x1 is never 0, which
// would stand for no selection. Nothing when no such positions exist (a view
// of more frames than the surface has twips).
struct DragPositions {
    double x1 = 0;
    double x2 = 0;
};
std::optional<DragPositions> dragOver(int32_t first, int32_t last, int width, int32_t scale, double step);

} // namespace hush::nav
