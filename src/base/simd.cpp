#include "base/simd.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hush {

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
    for (; i < count; ++i) {
        e.minL = std::min(e.minL, p[i].left);
        e.maxL = std::max(e.maxL, p[i].left);
        e.minR = std::min(e.minR, p[i].right);
        e.maxR = std::max(e.maxR, p[i].right);
    }
    return e;
}

Extremes joinExtremes(const Extremes* p, int64_t count)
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
    for (; i < count; ++i) e.add(p[i]);
    return e;
}

} // namespace hush
