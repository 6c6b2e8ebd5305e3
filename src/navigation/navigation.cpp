#include "navigation/navigation.h"

#include "state/numbers.h"

#include <cmath>
#include <limits>

namespace hush::nav {

namespace {

constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// An integral double held at the 32-bit limits; NaN gives 0.
int32_t held(double v)
{
    if (std::isnan(v)) return 0;
    if (v <= double(kMin32)) return kMin32;
    if (v >= double(kMax32)) return kMax32;
    return int32_t(v);
}

bool fits32(int64_t v) { return v >= kMin32 && v <= kMax32; }

} // namespace

int32_t pressFrame(double x, int width, int32_t scale)
{
    if (width <= 0) return 0;
    return held(std::floor(x * double(scale) / double(width)));
}

int32_t pointerFrame(double x, int width, int32_t scale)
{
    if (width <= 0) return 0;
    return held(roundHalfEven(x * double(scale) / double(width)));
}

int32_t roundedX(double x) { return held(roundHalfEven(x)); }

std::optional<int64_t> rulerSecond(double x, int width, int32_t playmin, int32_t playsec)
{
    const int64_t T = int64_t(playmin) * 60 + playsec;
    if (T <= 0 || width <= 0) return std::nullopt;
    const double s = std::floor(x * double(T) / double(width));
    if (!std::isfinite(s)) return std::nullopt;
    // Far beyond any second a 32-bit minute field can hold.
    const double limit = double(kMax32) * 60.0;
    if (s > limit) return int64_t(limit);
    if (s < -limit) return -int64_t(limit);
    return int64_t(s);
}

MinSec splitSecond(int64_t s)
{
    int64_t m = s / 60;
    int64_t r = s % 60;
    if (r < 0) {
        r += 60;
        --m;
    }
    return {held(double(m)), int32_t(r)};
}

std::optional<View> narrowView(const View& v, int32_t rate, int32_t selidx1, int32_t selidx2)
{
    int64_t off = int64_t(v.stoff) + selidx1;
    int64_t sec = v.stsec;
    const int64_t width = int64_t(selidx2) - selidx1 + 1;
    if (off > rate) {
        sec += 1;
        off -= rate;
    }
    if (!fits32(off) || !fits32(sec) || !fits32(width)) return std::nullopt;
    return View{v.stmin, int32_t(sec), int32_t(off), int32_t(width)};
}

} // namespace hush::nav
