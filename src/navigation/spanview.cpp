#include "navigation/spanview.h"

#include "navigation/navigation.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace hush::nav {

View viewAround(int64_t start, int64_t length, int64_t size, int32_t rate)
{
    const int64_t width = std::max<int64_t>(256, 8 * length);
    int64_t first = start + length / 2 - width / 2;
    first = std::max<int64_t>(0, std::min(first, size - width));
    if (rate <= 0) return {0, 0, int32_t(first), int32_t(width)};
    const int64_t seconds = first / rate;
    return {int32_t(seconds / 60), int32_t(seconds % 60), int32_t(first % rate), int32_t(width)};
}

namespace {

// The smallest x on the grid of `step` around the frame's span where
// frameAt(x) == frame and x rounds to a non-zero twip.
std::optional<double> firstOnGrid(int32_t frame, int width, int32_t scale, double step,
                                  const std::function<int32_t(double)>& frameAt)
{
    const double perFrame = double(width) / double(scale);
    const int64_t lo = int64_t(std::floor((double(frame) - 1) * perFrame / step)) - 1;
    const int64_t hi = int64_t(std::ceil((double(frame) + 1) * perFrame / step)) + 1;
    for (int64_t k = std::max<int64_t>(lo, 0); k <= hi; ++k) {
        const double x = double(k) * step;
        if (roundedX(x) != 0 && frameAt(x) == frame) return x;
    }
    return std::nullopt;
}

std::optional<double> firstPosition(int32_t frame, int width, int32_t scale, double step,
                                    const std::function<int32_t(double)>& frameAt)
{
    if (const auto x = firstOnGrid(frame, width, scale, step, frameAt)) return x;
    return firstOnGrid(frame, width, scale, 1.0, frameAt);
}

} // namespace

std::optional<DragPositions> dragOver(int32_t first, int32_t last, int width, int32_t scale, double step)
{
    if (width <= 0 || scale <= 0 || step <= 0) return std::nullopt;
    const auto x1 = firstPosition(first, width, scale, step, [&](double x) { return pressFrame(x, width, scale); });
    const auto x2 = firstPosition(last, width, scale, step, [&](double x) { return pointerFrame(x, width, scale); });
    if (!x1 || !x2) return std::nullopt;
    return DragPositions{*x1, *x2};
}

} // namespace hush::nav
