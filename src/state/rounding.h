#pragma once
// Rounding halves to even, without Qt, for every piece of the core that turns
// a computed value into a sample or a count.

#include <cmath>

namespace hush {

// Nearest integer, halves to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
// std::nearbyint follows the current rounding mode, which is to-nearest-even
// unless something changed it; we do not rely on that and round explicitly.
inline double roundHalfEven(double v)
{
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1.0;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

} // namespace hush
