#include "display/waveform.h"

#include "display/wavesummary.h"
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

namespace {

// The pixel rows of one column from the extremes of its frames. Every stroke
// of a column joins the channel's centre line, and the row of a level falls
// monotonically as the sample rises (rises, for a negative magnification),
// so the union of a column's strokes runs between the rows of its two
// extreme samples and the centre row.
struct ColumnRows {
    double q;
    double half;
    double mag;
    int centreL;
    int centreR;

    ColumnRows(int H, double m)
        : q(H / 4.0), half(H / 2.0), mag(m), centreL(pixelOf(q)), centreR(pixelOf(q + half)) {}

    ColumnSpan span(int px, int16_t lo, int16_t hi, double offset, int centre) const
    {
        const int a = pixelOf(levelY(hi * mag, q) + offset);
        const int b = pixelOf(levelY(lo * mag, q) + offset);
        return {px, std::min({a, b, centre}), std::max({a, b, centre})};
    }
    ColumnSpan left(const Extremes& e, int px) const { return span(px, e.minL, e.maxL, 0.0, centreL); }
    ColumnSpan right(const Extremes& e, int px) const { return span(px, e.minR, e.maxR, half, centreR); }
    bool sameSpans(const Extremes& a, const Extremes& b) const
    {
        return left(a, 0) == left(b, 0) && right(a, 0) == right(b, 0);
    }
};

// The first frame after k, or `end`, whose stroke lies right of column px,
// the column of frame k. The column of a frame never falls as the frame
// rises, so a guess from exact arithmetic is corrected by galloping from it
// to a pair of neighbours that straddle the boundary, then halving the gap.
// Single-precision x strays from the exact boundary by a few frames, and by
// up to the spacing of floats (16 frames at 2^28) on long views.
int64_t columnEnd(int px, int64_t k, int64_t end, int32_t scale, int W)
{
    const auto past = [&](int64_t j) { return j >= end || pixelOf(strokeX(j, scale, W)) > px; };
    const double guess = std::ceil((double(px) + 1.0) * kTwipsPerPixel * double(scale) / double(W));
    const int64_t c = guess < double(end) ? std::max(k + 1, int64_t(guess)) : end;
    int64_t lo = 0;
    int64_t hi = 0;
    int64_t step = 1;
    if (past(c)) {
        hi = c;
        lo = c - 1;
        while (lo > k && past(lo)) {
            hi = lo;
            step *= 2;
            lo = std::max(k, hi - step);
        }
    } else {
        lo = c;
        hi = c + 1;
        while (!past(hi)) {
            lo = hi;
            step *= 2;
            hi = std::min(end, lo + step);
        }
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (past(mid) ? hi : lo) = mid;
    }
    return hi;
}

// The extremes of frames [a, b) as far as they decide the column's spans.
// Whole blocks come from the summary. The frames at each ragged end lie in
// one block whose extremes bound theirs; they are read only when that bound
// would widen a span.
Extremes columnExtremes(const std::vector<SampleFrame>& frames, const WaveSummary& summary,
                        const ColumnRows& rows, int64_t a, int64_t b)
{
    constexpr int64_t B = WaveSummary::kBlockFrames;
    const int64_t b0 = (a + B - 1) / B;
    const int64_t b1 = b / B;
    if (b0 >= b1) return scanFrames(frames.data() + a, b - a);
    Extremes e = summary.blocks(b0, b1);
    const auto ragged = [&](int64_t block, int64_t from, int64_t count) {
        if (count <= 0) return;
        const Extremes& bound = summary.level(0)[size_t(block)];
        if (e.covers(bound)) return;
        Extremes wider = e;
        wider.add(bound);
        if (rows.sameSpans(e, wider)) return;
        e.add(scanFrames(frames.data() + from, count));
    };
    ragged(b0 - 1, a, b0 * B - a);
    ragged(b1, b1 * B, b - b1 * B);
    return e;
}

} // namespace

WaveColumns computeWaveColumns(const std::vector<SampleFrame>& frames, const WaveSummary& summary,
                               int64_t d, int32_t scale, int W, int H, double mag)
{
    // Columns run right to left on a negative width; no surface has one.
    if (W < 0) return computeWaveColumns(frames, d, scale, W, H, mag);
    WaveColumns out;
    if (scale <= 0) return out;
    const FrameRange r = clampToRecording(d, scale, int64_t(frames.size()));
    if (r.empty()) return out;
    const ColumnRows rows(H, mag);
    const bool useSummary = summary.frameCount() == int64_t(frames.size());
    const int64_t end = r.end - d;
    for (int64_t k = r.begin - d; k < end;) {
        const int px = pixelOf(strokeX(k, scale, W));
        const int64_t next = columnEnd(px, k, end, scale, W);
        const Extremes e = useSummary ? columnExtremes(frames, summary, rows, d + k, d + next)
                                      : scanFrames(frames.data() + (d + k), next - k);
        out.left.push_back(rows.left(e, px));
        out.right.push_back(rows.right(e, px));
        k = next;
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
