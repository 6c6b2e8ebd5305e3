#pragma once
// Where N and B go among the click candidates, and where the one shown stands
// among them: plain functions over the sorted candidates, so that the walk
// can be checked without an editor.

#include "base/frames.h"
#include "detect/clickfinder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hush {

// Where a step starts. While the view is still the one shown for a
// candidate, from that candidate (whether or not it is still one): the next
// is the first after it in position order, the previous the last before it.
// When frames near it changed since (`touched`: a repair, an Undo, a revert),
// the next is first any candidate within kNearFrames of those frames (before
// the shown one only in its channel), so
// that what a rescan left beside a repair or an Undo brought back is visited
// too. Without a candidate shown, from the view's first frame.
struct StepFrom {
    std::optional<ClickCandidate> shown;
    std::optional<FrameRange> touched;
    int64_t viewStart = 0;
};
inline constexpr int64_t kNearFrames = 256;

// The index of the candidate to show, passing by those `skip` says to; nothing
// at either end.
std::optional<size_t> stepClickFrom(const std::vector<ClickCandidate>& sorted, const StepFrom& from, bool forward,
                                    const std::function<bool(const ClickCandidate&)>& skip);

} // namespace hush
