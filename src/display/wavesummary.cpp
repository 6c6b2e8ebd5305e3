/*
 * Builds and keeps up the min/max levels of a WaveSummary. Level 0 is filled block by block with
 * scanFrames, either at once through build or in steps through beginBuild and buildUpTo. Once its
 * last block is done, buildLevelsAbove joins each group of kFanout entries into the level above
 * until one entry remains. update rescans only the level-0 blocks a changed range touches, and
 * rebuildParents walks their ancestors upward. Both scanners have SSE2 paths whose results equal
 * the scalar loops that finish their tails.
 */
#include "display/wavesummary.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hush::display {

// Issues vzeroupper when the CPU has AVX, so the SSE2 loops that follow avoid the AVX-to-SSE
// transition cost; the CPU check runs once and is kept in the static.
void releaseUpperVectorState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper");
#endif
}

Extremes scanFrames(const SampleFrame* p, int64_t count)
{
    Extremes e;
    int64_t i = 0;
#if defined(__SSE2__)
    // Eight frames a step in two registers of interleaved channels (even
    // lanes left, odd lanes right), folded to one frame's worth at the end.
    if (count >= 8) {
        __m128i lo0 = _mm_set1_epi16(std::numeric_limits<int16_t>::max());
        __m128i hi0 = _mm_set1_epi16(std::numeric_limits<int16_t>::min());
        __m128i lo1 = lo0;
        __m128i hi1 = hi0;
        for (; i + 8 <= count; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4));
            lo0 = _mm_min_epi16(lo0, a);
            hi0 = _mm_max_epi16(hi0, a);
            lo1 = _mm_min_epi16(lo1, b);
            hi1 = _mm_max_epi16(hi1, b);
        }
        lo0 = _mm_min_epi16(lo0, lo1);
        hi0 = _mm_max_epi16(hi0, hi1);
        // The shift by 8 bytes joins frames 0-1 of the register with frames 2-3, then the shift by
        // 4 joins frame 0 with frame 1, leaving lane 0 as left and lane 1 as right.
        lo0 = _mm_min_epi16(lo0, _mm_srli_si128(lo0, 8));
        hi0 = _mm_max_epi16(hi0, _mm_srli_si128(hi0, 8));
        lo0 = _mm_min_epi16(lo0, _mm_srli_si128(lo0, 4));
        hi0 = _mm_max_epi16(hi0, _mm_srli_si128(hi0, 4));
        e.minL = int16_t(_mm_extract_epi16(lo0, 0));
        e.minR = int16_t(_mm_extract_epi16(lo0, 1));
        e.maxL = int16_t(_mm_extract_epi16(hi0, 0));
        e.maxR = int16_t(_mm_extract_epi16(hi0, 1));
    }
#endif
    // Finishes the count mod 8 frames left after the vector steps, starting from the vector
    // result, or scans all frames when count is under 8.
    for (; i < count; ++i) {
        e.minL = std::min(e.minL, p[i].left);
        e.maxL = std::max(e.maxL, p[i].left);
        e.minR = std::min(e.minR, p[i].right);
        e.maxR = std::max(e.maxR, p[i].right);
    }
    return e;
}

namespace {

// The extremes of count consecutive entries of a level.
Extremes joinBlocks(const Extremes* p, int64_t count)
{
    Extremes e;
    int64_t i = 0;
#if defined(__SSE2__)
    // Two entries a step. Each 32-bit lane holds a minimum in its low half
    // and a maximum in its high half; both are taken and the mask keeps the
    // one that belongs.
    static_assert(sizeof(Extremes) == 8);
    if (count >= 2) {
        const __m128i maxima = _mm_set1_epi32(int32_t(0xFFFF0000u));
        const auto join = [&](__m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(maxima, _mm_max_epi16(a, b)),
                                _mm_andnot_si128(maxima, _mm_min_epi16(a, b)));
        };
        __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        for (i = 2; i + 2 <= count; i += 2) acc = join(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        acc = join(acc, _mm_srli_si128(acc, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&e), acc);
    }
#endif
    // Joins the entry the pairs did not cover when count is odd; with count 0 the result stays
    // empty.
    for (; i < count; ++i) e.add(p[i]);
    return e;
}

} // namespace

size_t WaveSummary::memoryBytes() const
{
    size_t b = 0;
    for (const auto& l : levels_) b += l.size() * sizeof(Extremes);
    return b;
}

void WaveSummary::clear()
{
    n_ = 0;
    built_ = 0;
    levels_.clear();
}

void WaveSummary::build(std::span<const SampleFrame> frames)
{
    beginBuild(int64_t(frames.size()));
    buildUpTo(frames, int64_t(frames.size()));
}

void WaveSummary::beginBuild(int64_t n)
{
    clear();
    // A negative n counts as 0 and leaves no levels at all; otherwise level 0 gets ceil(n / 256)
    // blocks, so 1000 frames give 4.
    n_ = std::max<int64_t>(n, 0);
    if (n_ > 0) levels_.emplace_back(size_t((n_ + kBlockFrames - 1) / kBlockFrames));
}

void WaveSummary::buildUpTo(std::span<const SampleFrame> frames, int64_t upto)
{
    upto = std::min(upto, n_);
    if (upto <= built_) return;
    releaseUpperVectorState();
    // built_ is a whole number of blocks until the last, short one is done.
    auto& base = levels_[0];
    // Example: n_ = 1000 has 4 blocks. upto = 600 scans blocks 0 and 1 and sets built_ to 512.
    // upto = 1000 also scans blocks 2 and 3, the last only 232 frames, and built_ becomes 1000.
    const int64_t whole = upto == n_ ? int64_t(base.size()) : upto / kBlockFrames;
    for (int64_t b = built_ / kBlockFrames; b < whole; ++b) {
        const int64_t first = b * kBlockFrames;
        base[size_t(b)] = scanFrames(frames.data() + first, std::min(kBlockFrames, n_ - first));
    }
    built_ = std::min(whole * kBlockFrames, n_);
    if (complete()) buildLevelsAbove();
}

void WaveSummary::buildLevelsAbove()
{
    // Stops once the top level has a single entry; 4 level-0 blocks give one level above with one
    // entry.
    while (levels_.back().size() > 1) {
        const auto& below = levels_.back();
        std::vector<Extremes> up((below.size() + kFanout - 1) / kFanout);
        for (size_t p = 0; p < up.size(); ++p) {
            const size_t first = p * kFanout;
            up[p] = joinBlocks(below.data() + first, int64_t(std::min<size_t>(kFanout, below.size() - first)));
        }
        levels_.push_back(std::move(up));
    }
}

// Recomputes blocks [first, last] of level l + 1 and of every level above
// from their children on level l.
void WaveSummary::rebuildParents(int l, int64_t first, int64_t last)
{
    for (; l + 1 < levelCount(); ++l) {
        // Each step up divides the range by the fanout, so level-0 blocks 30..40 have parents
        // 1..2.
        first /= kFanout;
        last /= kFanout;
        const auto& below = levels_[size_t(l)];
        auto& up = levels_[size_t(l) + 1];
        for (int64_t p = first; p <= last; ++p) {
            const int64_t c = p * kFanout;
            up[size_t(p)] = joinBlocks(below.data() + c, std::min<int64_t>(kFanout, int64_t(below.size()) - c));
        }
    }
}

void WaveSummary::update(std::span<const SampleFrame> frames, int64_t first, int64_t count)
{
    if (int64_t(frames.size()) != n_) {
        build(frames);
        return;
    }
    // Only the blocks the clipped range touches are rescanned, the last one cut short at the
    // recording's end; an empty range changes nothing.
    const FrameRange r = clampToRecording(first, count, n_);
    if (r.empty()) return;
    releaseUpperVectorState();
    const int64_t b0 = r.begin / kBlockFrames;
    const int64_t b1 = (r.end - 1) / kBlockFrames;
    auto& base = levels_[0];
    for (int64_t b = b0; b <= b1; ++b) {
        const int64_t f = b * kBlockFrames;
        base[size_t(b)] = scanFrames(frames.data() + f, std::min(kBlockFrames, n_ - f));
    }
    rebuildParents(0, b0, b1);
}

Extremes WaveSummary::join(int l, int64_t first, int64_t last) const
{
    // last is exclusive, so last - first entries are joined.
    return joinBlocks(levels_[size_t(l)].data() + first, last - first);
}

} // namespace hush::display
