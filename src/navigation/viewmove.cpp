#include "navigation/viewmove.h"

#include "navigation/navigation.h"

#include <algorithm>
#include <limits>

namespace hush::nav {

int64_t tenthOf(int32_t scale) { return std::max<int64_t>(1, (int64_t(scale) + 5) / 10); }

View viewFrom(int64_t first, int32_t scale, int32_t rate)
{
    const int64_t perMinute = int64_t(rate) * 60;
    return View{int32_t(first / perMinute), int32_t(first % perMinute / rate), int32_t(first % rate), scale};
}

namespace {

bool movable(const View& v, int32_t rate, int64_t size) { return rate > 0 && size > 0 && v.scale > 0; }

// The first frame held inside the recording for a view of `scale` frames.
int64_t heldFirst(int64_t first, int64_t scale, int64_t size)
{
    return std::clamp<int64_t>(first, 0, std::max<int64_t>(0, size - scale));
}

// first + delta without overflow: a delta that large leaves the recording anyway.
int64_t movedBy(int64_t first, int64_t delta)
{
    constexpr int64_t far = std::numeric_limits<int64_t>::max() / 4;
    return first + std::clamp(delta, -far, far);
}

} // namespace

std::optional<View> movedView(const View& v, int32_t rate, int64_t size, int64_t delta)
{
    if (!movable(v, rate, size)) return std::nullopt;
    const int64_t first = heldFirst(movedBy(viewstart(v, rate), delta), v.scale, size);
    return viewFrom(first, v.scale, rate);
}

std::optional<View> zoomedView(const View& v, int32_t rate, int64_t size, double x, int width, int steps)
{
    if (!movable(v, rate, size) || width <= 0) return std::nullopt;
    const int64_t narrowest = std::min<int64_t>(kNarrowestZoom, size);
    int64_t scale = v.scale;
    for (int i = 0; i < steps && scale > narrowest; ++i) scale = std::max(std::min(scale / 2, size), narrowest);
    for (int i = 0; i > steps && scale < size; --i) scale = std::min(scale * 2, size);
    // Neither bound reaches beyond 32 bits: size caps a doubling, v.scale a halving.
    const auto newScale = int32_t(std::min<int64_t>(scale, std::numeric_limits<int32_t>::max()));
    const int64_t under = viewstart(v, rate) + pressFrame(x, width, v.scale);
    const int64_t first = heldFirst(under - pressFrame(x, width, newScale), newScale, size);
    return viewFrom(first, newScale, rate);
}

int WheelTurns::take(int delta)
{
    if ((delta > 0 && rest_ < 0) || (delta < 0 && rest_ > 0)) rest_ = 0;
    rest_ += delta;
    const int notches = rest_ / kNotch;
    rest_ -= notches * kNotch;
    return notches;
}

} // namespace hush::nav
