#include "display/waveform.h"

#include "base/simd.h"
#include "recording/wavesummary.h"
#include "state/numbers.h"

#include <algorithm>
#include <bit>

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

WaveColumns computeWaveColumns(std::span<const SampleFrame> frames, int64_t d,
                               int32_t scale, int W, int H, double mag)
{
    WaveColumns out;
    if (scale <= 0) return out;
    const FrameRange r = clampToRecording(d, scale, int64_t(frames.size()));
    if (r.empty()) return out;
    releaseUpperVectorState();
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

// The pixel rows of the four extreme samples of a column.
struct ExtremeRows {
    int maxL;
    int minL;
    int maxR;
    int minR;
};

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

    int rowL(int16_t v) const { return pixelOf(levelY(v * mag, q)); }
    int rowR(int16_t v) const { return pixelOf(levelY(v * mag, q) + half); }
    ExtremeRows rows(const Extremes& e) const { return {rowL(e.maxL), rowL(e.minL), rowR(e.maxR), rowR(e.minR)}; }
    // The rows of `to`, given those of `from`: only the samples that differ
    // are looked up again.
    ExtremeRows rows(const Extremes& to, const Extremes& from, const ExtremeRows& r) const
    {
        return {to.maxL == from.maxL ? r.maxL : rowL(to.maxL), to.minL == from.minL ? r.minL : rowL(to.minL),
                to.maxR == from.maxR ? r.maxR : rowR(to.maxR), to.minR == from.minR ? r.minR : rowR(to.minR)};
    }
    ColumnSpan left(const ExtremeRows& r, int px) const
    {
        return {px, std::min({r.maxL, r.minL, centreL}), std::max({r.maxL, r.minL, centreL})};
    }
    ColumnSpan right(const ExtremeRows& r, int px) const
    {
        return {px, std::min({r.maxR, r.minR, centreR}), std::max({r.maxR, r.minR, centreR})};
    }
    bool sameSpans(const ExtremeRows& a, const ExtremeRows& b) const
    {
        return left(a, 0) == left(b, 0) && right(a, 0) == right(b, 0);
    }
};

// float(k) takes integer values only. These are the next such values above
// and below F (F >= 1): every integer up to 2^24, every float beyond, which
// for positive floats is the next bit pattern.
float intAbove(float F)
{
    return F < 16777216.0f ? F + 1.0f : std::bit_cast<float>(std::bit_cast<uint32_t>(F) + 1);
}
float intBelow(float F)
{
    return F <= 16777216.0f ? F - 1.0f : std::bit_cast<float>(std::bit_cast<uint32_t>(F) - 1);
}

// The first frame k with float(k) >= F, for F one of those values. Above
// 2^24 neighbouring values are even, so the integer halfway between F and
// the value below is exact; it rounds to F unless it is a tie that rounds to
// the even value below.
int64_t firstFrameOf(float F)
{
    if (F <= 16777216.0f) return int64_t(F);
    int64_t k = (int64_t(intBelow(F)) + int64_t(F)) / 2;
    if (float(k) < F) ++k;
    return k;
}

// The first frame after k, or `end`, whose stroke lies right of column px,
// the column of frame k. A stroke lies right of px exactly when x >= 15 (px
// + 1): no float just below that multiple of 15 divides up to it in double
// precision. x depends on the frame only through float(frame), and never
// falls as it rises; so the search runs over the values float(frame) can
// take, from a guess by exact arithmetic to the adjacent pair that straddles
// the boundary, and then maps back to the first frame of the upper value.
// Example: px 0 of a 1-second view 8415 twips wide: the boundary x = 15 is
// reached at frame 44100 * 15 / 8415 = 78.6, so frame 79 starts column 1.
int64_t columnEnd(int px, int64_t k, int64_t end, int32_t scale, int W)
{
    const float S = float(scale);
    const float Wf = float(W);
    const double D = double(kTwipsPerPixel) * (double(px) + 1.0);
    const auto past = [&](float F) { return double(F / S * Wf) >= D; };
    const float Fend = float(end);
    const double guess = D * double(S) / double(Wf);
    const float F = guess < double(end) ? float(std::max(k + 1, int64_t(guess) + 1)) : Fend;
    float upper = F;
    if (past(F)) {
        // float(k) is not past, so the walk down stops at it at the latest.
        for (float below = intBelow(F); past(below); below = intBelow(below)) upper = below;
    } else {
        for (float below = F;; below = upper) {
            if (below >= Fend) return end;
            upper = intAbove(below);
            if (past(upper)) break;
        }
    }
    return std::min(end, firstFrameOf(upper));
}

// The rows of the extremes of frames [a, b), as far as they decide the
// column's spans. A part left at a ragged end lies in one block whose
// extremes bound its own; it is left out when they lie within the extremes
// found so far, and, for a block of 256 frames, also when joining them would
// not change the spans. (Above that, taking the finer blocks costs less than
// looking up rows.) The rows of the extremes found so far are kept, and only
// those of samples that change are looked up again.
ExtremeRows columnRows(std::span<const SampleFrame> frames, const WaveSummary& summary,
                       const ColumnRows& rows, int64_t a, int64_t b)
{
    Extremes known;
    ExtremeRows knownRows{};
    bool haveRows = false;
    const auto rowsOf = [&](const Extremes& e) {
        if (!haveRows)
            knownRows = rows.rows(e);
        else if (!(e == known))
            knownRows = rows.rows(e, known, knownRows);
        haveRows = true;
        known = e;
        return knownRows;
    };
    const auto settled = [&](const Extremes& e, const Extremes& bound, int level) {
        if (e.covers(bound)) return true;
        if (level > 0) return false;
        Extremes wider = e;
        wider.add(bound);
        const ExtremeRows r = rowsOf(e);
        return rows.sameSpans(r, rows.rows(wider, e, r));
    };
    return rowsOf(summary.range(frames, a, b, settled));
}

} // namespace

WaveColumns computeWaveColumns(std::span<const SampleFrame> frames, const WaveSummary& summary,
                               int64_t d, int32_t scale, int W, int H, double mag)
{
    // Columns run right to left on a negative width; no surface has one.
    if (W < 0) return computeWaveColumns(frames, d, scale, W, H, mag);
    WaveColumns out;
    if (scale <= 0) return out;
    const FrameRange r = clampToRecording(d, scale, int64_t(frames.size()));
    if (r.empty()) return out;
    releaseUpperVectorState();
    const ColumnRows rows(H, mag);
    const bool useSummary = summary.frameCount() == int64_t(frames.size());
    const int64_t end = r.end - d;
    for (int64_t k = r.begin - d; k < end;) {
        const int px = pixelOf(strokeX(k, scale, W));
        const int64_t next = columnEnd(px, k, end, scale, W);
        const ExtremeRows ink = useSummary ? columnRows(frames, summary, rows, d + k, d + next)
                                           : rows.rows(scanFrames(frames.data() + (d + k), next - k));
        out.left.push_back(rows.left(ink, px));
        out.right.push_back(rows.right(ink, px));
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
