#include "support/clickedmusic.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace hush::test {

FrameArray clickedMusic(int seconds, const std::vector<Planted>& clicks, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 15.0);
    FrameArray f(size_t(seconds) * 44100);
    for (size_t t = 0; t < f.size(); ++t) {
        const double s = double(t) / 44100.0;
        const double l = 2500 * std::sin(2 * M_PI * 247 * s) + 900 * std::sin(2 * M_PI * 618 * s + 1);
        const double r = 2100 * std::sin(2 * M_PI * 165 * s + 2) + 1100 * std::sin(2 * M_PI * 523 * s);
        f[t] = {int16_t(std::lround(l + noise(rng))), int16_t(std::lround(r + noise(rng)))};
    }
    for (const Planted& c : clicks)
        for (int i = 0; i < c.length; ++i) {
            int16_t& v = sampleOf(f[size_t(c.start + i)], c.channel);
            v = int16_t(std::clamp(v + (i % 2 ? -12000 : 12000), -32768, 32767));
        }
    return f;
}

} // namespace hush::test
