#include "display/waveform.h"

#include "state/numbers.h"

#include <algorithm>

namespace hush::display {

double levelY(double v, double q)
{
    if (v >= 0) return roundHalfEven((32767.0 - v) / 32767.0 * q);
    return roundHalfEven(std::fabs(v) / 32768.0 * q + q);
}

ColumnSpan strokeSpan(float x, double level, double centre)
{
    int a = pixelOf(level);
    int b = pixelOf(centre);
    return {pixelOf(x), std::min(a, b), std::max(a, b)};
}

namespace {

void extend(std::vector<ColumnSpan>& spans, const ColumnSpan& s)
{
    if (!spans.empty() && spans.back().px == s.px) {
        spans.back().top = std::min(spans.back().top, s.top);
        spans.back().bottom = std::max(spans.back().bottom, s.bottom);
    } else {
        spans.push_back(s);
    }
}

} // namespace

WaveColumns computeWaveColumns(const std::vector<SampleFrame>& frames, int64_t d,
                               int32_t scale, int W, int H, double mag)
{
    WaveColumns out;
    if (scale <= 0) return out;
    const FrameRange r = clampToRecording(d, scale, int64_t(frames.size()));
    if (r.empty()) return out;
    const double q = H / 4.0;
    const double half = H / 2.0;
    for (int64_t i = r.begin; i < r.end; ++i) {
        const float x = strokeX(i - d, scale, W);
        const SampleFrame f = frames[size_t(i)];
        extend(out.left, strokeSpan(x, levelY(f.left * mag, q), q));
        extend(out.right, strokeSpan(x, levelY(f.right * mag, q) + half, q + half));
    }
    return out;
}

std::optional<RulerLayout> computeRuler(int width, int height, int32_t playmin, int32_t playsec)
{
    const int64_t T = int64_t(playmin) * 60 + playsec;
    if (T <= 0) return std::nullopt;
    const int64_t c = int64_t(std::floor(double(width) / double(T)));
    RulerLayout out;
    const int shortLen = int(roundHalfEven(height / 2.0));
    for (int64_t i = 0; i <= T; i += 10) {
        const int len = (i % 60 == 0 || i % 60 == 30) ? shortLen * 2 : shortLen;
        out.ticks.push_back({int(c * i), len});
    }
    for (int64_t m = 0; m <= playmin; ++m)
        out.labels.push_back({int(c * m * 60 - 90), QStringLiteral(" %1 ").arg(m)});
    return out;
}

} // namespace hush::display
