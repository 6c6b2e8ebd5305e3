#include "arkernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

// The hot loops are also built for AVX2 + FMA and picked at run time; not
// under ThreadSanitizer, whose instrumented resolver would run before the
// sanitizer's runtime has started.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define HUSH_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define HUSH_VECTOR_CLONES
#endif

namespace hush::detect {

namespace {

// 32 lanes: four independent AVX2 accumulators, enough to hide the
// latency of a multiply-add.
constexpr int kLanes = 32;

HUSH_VECTOR_CLONES
double dot(const float* __restrict a, const float* __restrict b, int n)
{
    float acc[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l) acc[l] += a[i + l] * b[i + l];
    double sum = 0;
    for (; i < n; ++i) sum += double(a[i]) * b[i];
    for (float v : acc) sum += v;
    return sum;
}

} // namespace

void autocorrelate(const float* w, int n, int order, double* r)
{
    for (int k = 0; k <= order; ++k) r[k] = k < n ? dot(w, w + k, n - k) : 0.0;
}

HUSH_VECTOR_CLONES
float peakMagnitude(const float* __restrict v, int n)
{
    float acc[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int l = 0; l < kLanes; ++l) acc[l] = std::max(acc[l], std::abs(v[i + l]));
    float m = 0;
    for (; i < n; ++i) m = std::max(m, std::abs(v[i]));
    for (float a : acc) m = std::max(m, a);
    return m;
}

namespace {

// A positive float's bits, shifted right by 19, keep its exponent and the
// top 4 bits of its mantissa: 16 steps per octave, in order.
constexpr uint32_t kFirstBin = std::bit_cast<uint32_t>(0.25f) >> 19;
constexpr uint32_t kLastBin = std::bit_cast<uint32_t>(65536.0f) >> 19;
constexpr int kBins = int(kLastBin - kFirstBin + 1);

// The bin of |v|, values outside the range counting as its ends.
inline uint16_t binOf(float v)
{
    const uint32_t b = (std::bit_cast<uint32_t>(v) & 0x7fffffffu) >> 19;
    return uint16_t(std::min(std::max(b, kFirstBin), kLastBin) - kFirstBin);
}

// The bins of |v[k * Stride]| for k < count, apart from the counting: with
// the stride a constant this part runs on vectors.
template <int Stride>
HUSH_VECTOR_CLONES void binsOf(const float* __restrict v, int count, uint16_t* __restrict bin)
{
    for (int k = 0; k < count; ++k) bin[k] = binOf(v[k * Stride]);
}

} // namespace

float medianMagnitude(const float* v, int n, int stride)
{
    const int count = n > 0 ? (n - 1) / stride + 1 : 0;
    if (count == 0) return 0;
    // Two histograms, of the even and the odd picks, so that neighbouring
    // samples in one bin do not wait on each other's count.
    uint32_t bins[2][kBins] = {};
    constexpr int kChunk = 512;
    uint16_t bin[kChunk];
    for (int done = 0; done < count;) {
        const int m = std::min(kChunk, count - done);
        if (stride == 2) {
            binsOf<2>(v + 2 * done, m, bin);
        } else {
            for (int k = 0; k < m; ++k) bin[k] = binOf(v[(done + k) * stride]);
        }
        int k = 0;
        for (; k + 1 < m; k += 2) {
            ++bins[0][bin[k]];
            ++bins[1][bin[k + 1]];
        }
        if (k < m) ++bins[0][bin[k]];
        done += m;
    }
    const double middle = count / 2.0;
    double below = 0;
    for (int b = 0; b < kBins; ++b) {
        const uint32_t here = bins[0][b] + bins[1][b];
        if (below + here >= middle) {
            const float lo = std::bit_cast<float>((uint32_t(b) + kFirstBin) << 19);
            const float hi = std::bit_cast<float>((uint32_t(b) + kFirstBin + 1) << 19);
            return float(lo + (hi - lo) * (middle - below) / here);
        }
        below += here;
    }
    return 65536.0f;
}

void levinson(const double* r, int order, float* a)
{
    std::fill(a, a + order, 0.0f);
    double err = r[0] * (1.0 + 1e-7);
    if (!(err > 0)) return;
    std::vector<double> c(size_t(order), 0.0), next(size_t(order), 0.0);
    for (int i = 0; i < order; ++i) {
        double acc = r[i + 1];
        for (int j = 0; j < i; ++j) acc -= c[j] * r[i - j];
        const double k = acc / err;
        if (!(std::abs(k) < 1.0)) break;
        for (int j = 0; j < i; ++j) next[j] = c[j] - k * c[i - 1 - j];
        next[i] = k;
        std::copy(next.begin(), next.begin() + i + 1, c.begin());
        err *= 1.0 - k * k;
    }
    for (int j = 0; j < order; ++j) a[j] = float(c[j]);
}

HUSH_VECTOR_CLONES
void residual(const float* __restrict x, int count, const float* __restrict a, int order, int direction,
              float* __restrict e)
{
    // Lag k reads x[i - 1 - k] forwards in time, x[i + 1 + k] backwards.
    const auto lagged = [&](int i, int k) { return x + i + direction * (1 + k); };
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        float acc[kLanes];
        for (int l = 0; l < kLanes; ++l) acc[l] = x[i + l];
        for (int k = 0; k < order; ++k) {
            const float ak = a[k];
            const float* y = lagged(i, k);
            for (int l = 0; l < kLanes; ++l) acc[l] -= ak * y[l];
        }
        for (int l = 0; l < kLanes; ++l) e[i + l] = acc[l];
    }
    for (; i < count; ++i) {
        float acc = x[i];
        for (int k = 0; k < order; ++k) acc -= a[k] * *lagged(i, k);
        e[i] = acc;
    }
}

} // namespace hush::detect
