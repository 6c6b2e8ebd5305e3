#include "display/rulermarks.h"

#include <cmath>

namespace hush::display {

std::optional<double> rulerFrameX(int64_t f, int32_t rate, int width, int32_t playmin, int32_t playsec)
{
    const int64_t T = int64_t(playmin) * 60 + playsec;
    if (T <= 0 || rate <= 0) return std::nullopt;
    const double c = std::floor(double(width) / double(T));
    return c * double(f) / double(rate);
}

} // namespace hush::display
