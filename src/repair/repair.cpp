#include "repair/repair.h"

#include "state/rounding.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace hush::repair {

namespace {

// Built twice, for AVX2 and for the base set, the loader choosing one as the
// program starts; not under ThreadSanitizer, whose runtime is not up yet
// when the loader asks.
#if defined(__SANITIZE_THREAD__)
#define HUSHPAD_AVX2_CLONE
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HUSHPAD_AVX2_CLONE
#endif
#endif
#ifndef HUSHPAD_AVX2_CLONE
#define HUSHPAD_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif

// Four partial sums, so that the compiler can overlap the additions; this is
// the inner loop of the correlations and of the banded solve. With AVX2 the
// four sums sit in one register; the additions are the same, so is every
// result.
HUSHPAD_AVX2_CLONE double dot(const double* a, const double* b, int64_t n)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i) s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

// From this order on (and blocks at least this long) the correlations are
// taken through the Fourier transform: O(n log n) instead of O(n p).
constexpr int64_t kFftOrder = 128;

// An in-place radix-2 transform of a.size() (a power of two) complex
// values, forwards (e^{-i...}). The twiddles are kept per thread, stage by
// stage: those of the stage that joins halves of h values are
// e^{-i pi k / h} for k < h, at [h, 2h), the same for every size, so a
// table made for the largest size met serves every smaller one.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    thread_local std::vector<std::complex<double>> twiddle;
    if (twiddle.size() < n) {
        const size_t from = std::max<size_t>(1, twiddle.size());
        twiddle.resize(std::max<size_t>(n, 2));
        for (size_t h = from; h < n; h <<= 1)
            for (size_t k = 0; k < h; ++k) twiddle[h + k] = std::polar(1.0, -std::numbers::pi * double(k) / double(h));
    }
    std::complex<double>* x = a.data();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t i = 0; i + 1 < n; i += 2) { // the first stage's twiddle is 1
        const std::complex<double> u = x[i], v = x[i + 1];
        x[i] = u + v;
        x[i + 1] = u - v;
    }
    for (size_t h = 2; h < n; h <<= 1) {
        const std::complex<double>* tw = twiddle.data() + h;
        for (size_t i = 0; i < n; i += 2 * h) {
            std::complex<double>* lo = x + i;
            std::complex<double>* hi = x + i + h;
            for (size_t k = 0; k < h; ++k) {
                // Written out: the operator would check for infinities on every product.
                const double br = hi[k].real(), bi = hi[k].imag(), tr = tw[k].real(), ti = tw[k].imag();
                const double vr = br * tr - bi * ti, vi = br * ti + bi * tr;
                const double ur = lo[k].real(), ui = lo[k].imag();
                lo[k] = {ur + vr, ui + vi};
                hi[k] = {ur - vr, ui - vi};
            }
        }
    }
}

// r[k] += sum w[t] w[t + k] for k = 0..p through the power spectrum of w
// padded with zeros past n + p, so that no lag wraps round.
void addCorrelationFft(const std::vector<double>& w, std::vector<double>& r)
{
    const size_t n = w.size(), p = r.size() - 1;
    size_t size = 1;
    while (size < n + p + 1) size <<= 1;
    std::vector<std::complex<double>> a(size);
    for (size_t t = 0; t < n; ++t) a[t] = w[t];
    fft(a);
    for (auto& v : a) v = v.real() * v.real() + v.imag() * v.imag();
    // The power spectrum is real and even: its forward transform is its inverse times size.
    fft(a);
    for (size_t k = 0; k <= std::min(p, n - 1); ++k) r[k] += a[k].real() / double(size);
}

// The linear convolution of a and b (a.size() + b.size() - 1 values), by
// one transform of a + i b and one back: with Z = F(a + i b), F(a)[k] is
// (Z[k] + conj Z[-k]) / 2 and F(b)[k] is (Z[k] - conj Z[-k]) / 2i; their
// product goes back as conj F(conj X) / size.
std::vector<double> convolveFft(std::span<const double> a, std::span<const double> b)
{
    const size_t n = a.size() + b.size() - 1;
    size_t size = 1;
    while (size < n) size <<= 1;
    std::vector<std::complex<double>> z(size);
    for (size_t t = 0; t < a.size(); ++t) z[t].real(a[t]);
    for (size_t t = 0; t < b.size(); ++t) z[t].imag(b[t]);
    fft(z);
    std::vector<std::complex<double>> x(size);
    for (size_t k = 0; k < size; ++k) {
        const std::complex<double> zk = z[k], zm = std::conj(z[(size - k) & (size - 1)]);
        const std::complex<double> fa = (zk + zm) * 0.5;
        const std::complex<double> fb = (zk - zm) * std::complex<double>(0, -0.5);
        const std::complex<double> prod(fa.real() * fb.real() - fa.imag() * fb.imag(),
                                        fa.real() * fb.imag() + fa.imag() * fb.real());
        x[k] = std::conj(prod);
    }
    fft(x);
    std::vector<double> out(n);
    for (size_t t = 0; t < n; ++t) out[t] = x[t].real() / double(size);
    return out;
}

// Adds the autocorrelation r[0..p] of a Hann-windowed block into r. The
// window sin^2(pi (t + 1/2) / n) is nonzero at every sample, so that even a
// block of one or two frames says something.
void addCorrelation(std::span<const double> block, std::vector<double>& r)
{
    const int64_t n = int64_t(block.size());
    if (n == 0) return;
    // The sines of the last length asked for on this thread: dense crackle
    // asks for blocks of one length thousands of times.
    thread_local std::vector<double> sines;
    if (sines.size() != size_t(n)) {
        sines.resize(size_t(n));
        for (int64_t t = 0; t < n; ++t) sines[size_t(t)] = std::sin(std::numbers::pi * (double(t) + 0.5) / double(n));
    }
    std::vector<double> w(static_cast<size_t>(n));
    for (int64_t t = 0; t < n; ++t) w[size_t(t)] = block[size_t(t)] * sines[size_t(t)] * sines[size_t(t)];
    const int64_t p = int64_t(r.size()) - 1;
    if (p >= kFftOrder && n >= kFftOrder) {
        addCorrelationFft(w, r);
        return;
    }
    for (int64_t k = 0; k <= std::min(p, n - 1); ++k) r[size_t(k)] += dot(w.data(), w.data() + k, n - k);
}

// The prediction-error filter c[0..p] (c[0] = 1, e[t] = sum c[k] x[t-k]) of
// the correlations r, by the Levinson-Durbin recursion. r[0] gets a ridge of
// 1e-9 of itself so that a pure tone or DC does not make the system singular;
// silence gives the filter 1 (predict zero). Should rounding bring a
// reflection coefficient to 1, the recursion stops at the order before it:
// the filter stays minimum-phase, so extrapolating with it cannot grow.
std::vector<double> errorFilter(std::vector<double> r)
{
    const int p = int(r.size()) - 1;
    std::vector<double> c(size_t(p) + 1, 0.0);
    c[0] = 1.0;
    if (!(r[0] > 0) || !std::isfinite(r[0])) return c;
    r[0] *= 1.0 + 1e-9;
    double err = r[0];
    // r read backwards, so that sum c[j] r[i-j] over j is a forward dot:
    // reversed[p - i + j] = r[i - j].
    const std::vector<double> reversed(r.rbegin(), r.rend());
    std::vector<double> old(size_t(p) + 1);
    for (int i = 1; i <= p; ++i) {
        const double acc = r[size_t(i)] + dot(&c[1], &reversed[size_t(p - i + 1)], i - 1);
        const double k = -acc / err;
        if (!(std::abs(k) < 1.0)) break;
        // c[j] += k c[i-j] for 0 < j < i, from a copy of the old values, so
        // that the loop has no pairs to keep apart and runs on vectors.
        std::copy(c.begin() + 1, c.begin() + i, old.begin() + 1);
        const double* o = old.data();
        double* cc = c.data();
        for (int j = 1; j < i; ++j) cc[j] = o[j] + k * o[i - j];
        c[size_t(i)] = k;
        err *= 1.0 - k * k;
        if (!(err > 0)) break;
    }
    return c;
}

// One order of Burg's recursion on a block's errors (see burgFilter), in one
// pass: the next order's errors from this one's with the reflection
// coefficient k, f[j] = f[j + 1] + k b[j + 1] and b[j] = b[j] + k f[j] for
// j < n - 1, returning the sum of their products, which the next order's
// coefficient needs.
HUSHPAD_AVX2_CLONE double burgStage(double* f, double* b, int64_t n, double k)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int64_t j = 0;
    for (; j + 4 < n; j += 4) {
        const double f0 = f[j], f1 = f[j + 1], f2 = f[j + 2], f3 = f[j + 3], f4 = f[j + 4];
        const double b0 = b[j], b1 = b[j + 1], b2 = b[j + 2], b3 = b[j + 3], b4 = b[j + 4];
        f[j] = f1 + k * b1;
        f[j + 1] = f2 + k * b2;
        f[j + 2] = f3 + k * b3;
        f[j + 3] = f4 + k * b4;
        b[j] = b0 + k * f0;
        b[j + 1] = b1 + k * f1;
        b[j + 2] = b2 + k * f2;
        b[j + 3] = b3 + k * f3;
        s0 += f[j] * b[j];
        s1 += f[j + 1] * b[j + 1];
        s2 += f[j + 2] * b[j + 2];
        s3 += f[j + 3] * b[j + 3];
    }
    for (; j + 1 < n; ++j) {
        const double f0 = f[j], b0 = b[j];
        f[j] = f[j + 1] + k * b[j + 1];
        b[j] = b0 + k * f0;
        s0 += f[j] * b[j];
    }
    return (s0 + s1) + (s2 + s3);
}

// The prediction-error filter c[0..p] of the blocks by Burg's method: at
// each order the reflection coefficient that minimises the sum of the
// forward and the backward errors' energy, pooled over the blocks, with no
// window (the errors run over each block's own samples only). Unlike the
// windowed autocorrelation it does not damp what rings through the whole
// block. O(n p) for n samples in all, one pass over them per order; the
// filter is minimum-phase like errorFilter's, and silence gives the filter 1.
std::vector<double> burgFilter(std::span<const std::span<const double>> blocks, int p)
{
    std::vector<double> c(size_t(p) + 1, 0.0);
    c[0] = 1.0;
    // Before order m, f[j] holds the forward error of order m - 1 at the
    // block's sample j + m and b[j] the backward error at sample j + m - 1,
    // for j < size - m + 1: the pair that order m joins sits at one index.
    struct Errors {
        std::vector<double> f, b;
        double num = 0, den = 0; // sum f[j] b[j] and sum f[j]^2 + b[j]^2 over those j
    };
    std::vector<Errors> blocksErrors;
    double energy = 0;
    for (const std::span<const double> x : blocks) {
        if (x.size() < 2) continue;
        Errors e{{x.begin() + 1, x.end()}, {x.begin(), x.end() - 1}};
        const int64_t n = int64_t(e.f.size());
        e.num = dot(e.f.data(), e.b.data(), n);
        e.den = dot(e.f.data(), e.f.data(), n) + dot(e.b.data(), e.b.data(), n);
        energy += e.den;
        blocksErrors.push_back(std::move(e));
    }
    if (!(energy > 0) || !std::isfinite(energy)) return c;
    std::vector<double> old(size_t(p) + 1);
    for (int m = 1; m <= p; ++m) {
        double num = 0, den = 0;
        for (const Errors& e : blocksErrors)
            if (int64_t(e.f.size()) - (m - 1) > 0) num += e.num, den += e.den;
        if (!(den > 1e-12 * energy)) break;
        // The same ridge as errorFilter's, so that a pure tone keeps |k| < 1.
        const double k = -2.0 * num / (den * (1.0 + 1e-9));
        if (!(std::abs(k) < 1.0)) break;
        std::copy(c.begin() + 1, c.begin() + m, old.begin() + 1);
        for (int j = 1; j < m; ++j) c[size_t(j)] = old[size_t(j)] + k * old[size_t(m - j)];
        c[size_t(m)] = k;
        for (Errors& e : blocksErrors) {
            const int64_t n = int64_t(e.f.size()) - (m - 1);
            if (n <= 0) continue;
            // Over the same samples, order m's errors have the energy
            // (1 + k^2) den + 4 k num; the next order leaves out the first
            // forward and the last backward error.
            const double first = e.f[0] + k * e.b[0], last = e.b[size_t(n - 1)] + k * e.f[size_t(n - 1)];
            e.den = (1 + k * k) * e.den + 4 * k * e.num - first * first - last * last;
            e.num = burgStage(e.f.data(), e.b.data(), n, k);
        }
    }
    return c;
}

// Solves M x = b in place for a symmetric positive definite band matrix of
// half-bandwidth p given by its upper band, band[i (p+1) + d] = M[i][i+d].
// Cholesky M = L L^T with row i of L stored as L(i, i-p .. i) in
// l[i (p+1) .. i (p+1) + p]: O(m p^2) for the factor, O(m p) for the two
// substitutions. False when the matrix is not numerically positive definite.
bool solveBand(const std::vector<double>& band, int64_t m, int p, std::vector<double>& b)
{
    const int64_t w = p + 1;
    std::vector<double> l(size_t(m * w), 0.0);
    for (int64_t i = 0; i < m; ++i) {
        const int64_t jlo = std::max<int64_t>(0, i - p);
        double* li = &l[size_t(i * w)];
        for (int64_t j = jlo; j <= i; ++j) {
            const double* lj = &l[size_t(j * w)];
            double s = band[size_t(j * w + (i - j))] - dot(li + (jlo - i + p), lj + (jlo - j + p), j - jlo);
            if (j < i) {
                li[j - i + p] = s / lj[p];
            } else {
                if (!(s > 0)) return false;
                li[p] = std::sqrt(s);
            }
        }
    }
    for (int64_t i = 0; i < m; ++i) { // L y = b
        const int64_t jlo = std::max<int64_t>(0, i - p);
        const double* li = &l[size_t(i * w)];
        b[size_t(i)] = (b[size_t(i)] - dot(li + (jlo - i + p), &b[size_t(jlo)], i - jlo)) / li[p];
    }
    for (int64_t i = m - 1; i >= 0; --i) { // L^T x = y, a column of L^T at a time
        const int64_t jlo = std::max<int64_t>(0, i - p);
        const double* li = &l[size_t(i * w)];
        const double xi = b[size_t(i)] / li[p];
        b[size_t(i)] = xi;
        for (int64_t j = jlo; j < i; ++j) b[size_t(j)] -= li[j - i + p] * xi;
    }
    return true;
}

// Solves T x = b in place for the symmetric positive definite Toeplitz
// matrix T with first column t[0..p] (zero beyond p), by Levinson's
// recursion: O(m p) for the inner products, O(m^2) for the updates, whatever
// the order. False when the recursion breaks down (a reflection coefficient
// of magnitude 1, which rounding can cause on a near-singular matrix).
bool solveToeplitz(const std::vector<double>& t, int64_t m, std::vector<double>& b)
{
    const int64_t p = int64_t(t.size()) - 1;
    auto r = [&](int64_t i) { return i <= p ? t[size_t(i)] / t[0] : 0.0; };
    std::vector<double> x(static_cast<size_t>(m)), y(static_cast<size_t>(m));
    x[0] = b[0] / t[0];
    y[0] = -r(1);
    double alpha = -r(1), beta = 1.0;
    for (int64_t k = 1; k < m; ++k) {
        beta *= (1.0 - alpha) * (1.0 + alpha);
        if (!(beta > 0)) return false;
        double acc = b[size_t(k)] / t[0];
        for (int64_t i = 1; i <= std::min(k, p); ++i) acc -= r(i) * x[size_t(k - i)];
        const double mu = acc / beta;
        for (int64_t i = 0; i < k; ++i) x[size_t(i)] += mu * y[size_t(k - 1 - i)];
        x[size_t(k)] = mu;
        if (k + 1 == m) break;
        acc = -r(k + 1);
        for (int64_t i = 1; i <= std::min(k, p); ++i) acc -= r(i) * y[size_t(k - i)];
        alpha = acc / beta;
        if (!(std::abs(alpha) < 1.0)) return false;
        for (int64_t i = 0, j = k - 1; i < j; ++i, --j) {
            const double yi = y[size_t(i)], yj = y[size_t(j)];
            y[size_t(i)] = yi + alpha * yj;
            y[size_t(j)] = yj + alpha * yi;
        }
        if (k % 2 == 1) y[size_t(k / 2)] *= 1.0 + alpha;
        y[size_t(k)] = alpha;
    }
    b.swap(x);
    return true;
}

// The least-squares span: x holds the context with the span at [s, s + m)
// (its values there are ignored), s >= p. The prediction errors e[t] for t
// in [s, min(s + m + p, n)) are those that involve a span sample; each is
// e = Au xu + Ak xk, and xu minimises |e|^2: (Au^T Au) xu = -Au^T Ak xk.
// Column i of Au holds c[0..p] from row s + i on, so Au^T Au is banded:
// M[i][i+d] = sum_{k=d}^{K_i} c[k] c[k-d], K_i = min(p, last row - s - i).
// With p frames after the span every K_i is p and M is Toeplitz, solved by
// Levinson's recursion; a shorter after-context cuts rows off the last
// columns, and the banded Cholesky solves that.
bool solveSpan(std::span<const double> x, int64_t s, int64_t m, const std::vector<double>& c, std::vector<double>& xu)
{
    const int p = int(c.size()) - 1;
    const int64_t n = int64_t(x.size());
    const int64_t rowsEnd = std::min(s + m + p, n);
    auto lastK = [&](int64_t i) { return int(std::min<int64_t>(p, rowsEnd - 1 - s - i)); };
    auto corr = [&](int d, int kmax) { return kmax < d ? 0.0 : dot(&c[size_t(d)], &c[0], kmax - d + 1); };

    // The errors with the span set to zero, then the right-hand side. From
    // order kFftOrder on, the three sums of products over the filter are
    // convolutions taken through the transform: O((m + p) log) instead of
    // O((m + p) p), which is most of a long span's time at 96 kHz.
    const bool viaFft = p >= kFftOrder;
    std::vector<double> known(x.begin(), x.end());
    std::fill(known.begin() + s, known.begin() + s + m, 0.0);
    std::vector<double> creversed(c.rbegin(), c.rend());
    std::vector<double> e(size_t(rowsEnd - s));
    xu.assign(size_t(m), 0.0);
    std::vector<double> full(size_t(p) + 1);
    if (viaFft) {
        // e[t - s] = sum_k c[k] known[t - k]: the convolution of c with
        // known[s - p, rowsEnd) at t - s + p.
        const std::vector<double> ce = convolveFft(c, std::span(known).subspan(size_t(s - p), size_t(rowsEnd - s + p)));
        for (int64_t t = 0; t < rowsEnd - s; ++t) e[size_t(t)] = ce[size_t(t + p)];
        // xu[i] = -sum_k c[k] e[i + k] (e zero past rowsEnd): c reversed
        // convolved with e, at p + i.
        const std::vector<double> re = convolveFft(creversed, e);
        for (int64_t i = 0; i < m; ++i) xu[size_t(i)] = -re[size_t(p + i)];
        // full[d] = sum_k c[k] c[k + d]: the filter's own autocorrelation.
        addCorrelationFft(c, full);
    } else {
        for (int64_t t = s; t < rowsEnd; ++t) e[size_t(t - s)] = dot(creversed.data(), &known[size_t(t - p)], p + 1);
        for (int64_t i = 0; i < m; ++i) xu[size_t(i)] = -dot(c.data(), &e[size_t(i)], lastK(i) + 1);
        for (int d = 0; d <= p; ++d) full[size_t(d)] = corr(d, p);
    }
    full[0] *= 1.0 + 1e-12;
    if (rowsEnd == s + m + p) {
        const std::vector<double> rhs = xu;
        if (!solveToeplitz(full, m, xu)) return false;
        // Levinson's recursion is only weakly stable: keep its answer when it
        // solves the system about as well as a Cholesky factor would.
        std::vector<double> product(static_cast<size_t>(m));
        if (viaFft) {
            // (T xu)[i] = sum_d full[|d|] xu[i - d]: full mirrored about its
            // first value convolved with xu, at p + i.
            std::vector<double> mirrored(size_t(2 * p + 1));
            for (int d = 0; d <= p; ++d) mirrored[size_t(p + d)] = mirrored[size_t(p - d)] = full[size_t(d)];
            const std::vector<double> tx = convolveFft(mirrored, xu);
            for (int64_t i = 0; i < m; ++i) product[size_t(i)] = tx[size_t(p + i)];
        } else {
            for (int64_t i = 0; i < m; ++i) {
                double mx = full[0] * xu[size_t(i)];
                for (int64_t d = 1; d <= std::min<int64_t>(p, i); ++d) mx += full[size_t(d)] * xu[size_t(i - d)];
                for (int64_t d = 1; d <= std::min<int64_t>(p, m - 1 - i); ++d) mx += full[size_t(d)] * xu[size_t(i + d)];
                product[size_t(i)] = mx;
            }
        }
        double residual = 0, scale = 0;
        for (int64_t i = 0; i < m; ++i) {
            residual += (product[size_t(i)] - rhs[size_t(i)]) * (product[size_t(i)] - rhs[size_t(i)]);
            scale += rhs[size_t(i)] * rhs[size_t(i)];
        }
        return residual <= 1e-12 * scale;
    }
    const int64_t w = p + 1;
    std::vector<double> band(size_t(m * w), 0.0);
    for (int64_t i = 0; i < m; ++i) {
        const int kmax = lastK(i);
        for (int d = 0; d <= p && i + d < m; ++d) band[size_t(i * w + d)] = kmax == p ? full[size_t(d)] : corr(d, kmax);
    }
    return solveBand(band, m, p, xu);
}

int16_t toSample(double v) { return int16_t(std::clamp(roundHalfEven(v), -32768.0, 32767.0)); }

constexpr int64_t kSmallSpan = 8;

// The spans whose refinement re-estimates the model by Burg's method, and
// those that take the order kLongOrder.
constexpr int64_t kBurgFrom = 128, kLongFrom = 400;
constexpr int kLongOrder = 2048;
constexpr int64_t kLongContext = 16384;

} // namespace

// The order pays most, up to about 1024 at every length, and Levinson's
// recursion makes it nearly free for the solve; long spans want more
// context than short ones; one refinement pays for its time; Burg's refit
// pays from 128 frames and order 2048 with twice the context from 400,
// where the music a long way off can mislead it: there the model of order
// 1024 with the windowed refit is weighed against it on stand-in spans.
// Spans under 8 frames and those the finder marks as crackle (crackle and a
// few frames of the music's own error, up to 15 frames) take a small model,
// so that dense crackle costs about what its detection does. The figures
// each choice was made on (bench_repair --sweep and --refit, the
// restoration benchmark) are in docs/benchmarks.md.
RepairParams paramsFor(int64_t count, bool crackle, bool gapWise)
{
    RepairParams params;
    if (count < kSmallSpan || crackle) {
        params.order = 64;
        params.context = 384;
        return params;
    }
    params.order = 1024;
    params.context = std::clamp<int64_t>(8 * count, 2048, 8192);
    params.refinements = 1;
    if (!gapWise) return params;
    const Rival windowed{params.order, params.context, Refit::Windowed};
    if (count >= kLongFrom) {
        params.order = kLongOrder;
        params.context = kLongContext;
        params.rival = windowed;
    }
    else if (count >= kBurgFrom)
        params.refit = Refit::Burg;
    return params;
}

RepairStatus checkSpan(int64_t size, int64_t first, int64_t count)
{
    if (count < 1 || first < 0 || first > size - count) return RepairStatus::OutOfRange;
    if (count > kMaxRepairFrames) return RepairStatus::TooLong;
    if (count == size) return RepairStatus::NoContext;
    return RepairStatus::Repaired;
}

std::vector<int16_t> linearInterpolate(std::span<const int16_t> channel, int64_t first, int64_t count)
{
    const int64_t n = int64_t(channel.size());
    const bool hasLeft = first >= 1 && first - 1 < n;
    const bool hasRight = first + count >= 0 && first + count < n;
    const double a = hasLeft ? channel[size_t(first - 1)] : hasRight ? channel[size_t(first + count)] : 0.0;
    const double b = hasRight ? channel[size_t(first + count)] : a;
    std::vector<int16_t> out(size_t(std::max<int64_t>(count, 0)));
    for (int64_t i = 0; i < count; ++i) out[size_t(i)] = toSample(a + (b - a) * double(i + 1) / double(count + 1));
    return out;
}

RepairResult repairSpan(std::span<const int16_t> channel, int64_t first, int64_t count)
{
    return repairSpan(channel, first, count, paramsFor(count));
}

namespace {

// The least-squares rebuild of channel[first, first + count) on samples of any
// scale, filling r's status and context; the span's values in time order, or
// nothing when r's path is the straight line.
template <class Sample>
std::optional<std::vector<double>> fitSpan(std::span<const Sample> channel, int64_t first, int64_t count,
                                           const RepairParams& params, RepairResult& r)
{
    r.status = checkSpan(int64_t(channel.size()), first, count);
    if (!r.ok()) return std::nullopt;
    const int64_t n = int64_t(channel.size());
    r.before = std::min(first, params.context);
    r.after = std::min(n - first - count, params.context);

    // The longer side comes first, so that a one-sided span is predicted
    // forwards from it; the AR model is the same read backwards.
    const bool reversed = r.after > r.before;
    const int64_t lead = std::max(r.before, r.after);
    const int64_t trail = std::min(r.before, r.after);
    const int64_t lo = first - r.before;
    const int64_t len = r.before + count + r.after;
    std::vector<double> x(static_cast<size_t>(len));
    double contextPeak = 0;
    for (int64_t i = 0; i < len; ++i) {
        const double v = double(channel[size_t(reversed ? lo + len - 1 - i : lo + i)]);
        x[size_t(i)] = v;
        if (i < lead || i >= lead + count) contextPeak = std::max(contextPeak, std::abs(v));
    }

    int p = int(std::min<int64_t>({params.order, lead, (lead + trail) / 2}));
    r.oneSided = trail < p || trail == 0;
    // Too short an after-context leaves the banded Cholesky, O(m p^2), to
    // solve: its order is held to about 2^26 multiply-adds.
    if (trail < p) p = std::min<int>(p, std::max<int>(int(trail), int(std::sqrt(double(1 << 26) / double(count)))));
    bool solved = false;
    std::vector<double> xu;
    if (p >= 1) {
        std::vector<double> corr(size_t(p) + 1, 0.0);
        if (params.firstFit == Refit::Burg) {
            const std::span<const double> sides[] = {std::span(x).first(size_t(lead)), std::span(x).last(size_t(trail))};
            solved = solveSpan(x, lead, count, burgFilter(sides, p), xu);
        } else {
            addCorrelation(std::span(x).first(size_t(lead)), corr);
            addCorrelation(std::span(x).last(size_t(trail)), corr);
            solved = solveSpan(x, lead, count, errorFilter(corr), xu);
        }
        for (int pass = 0; solved && pass < params.refinements; ++pass) {
            std::copy(xu.begin(), xu.end(), x.begin() + lead);
            std::vector<double> filter;
            if (params.refit == Refit::Burg || (params.refit == Refit::WindowedThenBurg && pass > 0)) {
                const std::span<const double> whole(x);
                filter = burgFilter(std::span(&whole, 1), p);
            } else {
                std::fill(corr.begin(), corr.end(), 0.0);
                addCorrelation(x, corr);
                filter = errorFilter(corr);
            }
            std::vector<double> again;
            if (!solveSpan(x, lead, count, filter, again)) break;
            double change = 0, energy = 0;
            for (int64_t i = 0; i < count; ++i) {
                change += (again[size_t(i)] - xu[size_t(i)]) * (again[size_t(i)] - xu[size_t(i)]);
                energy += xu[size_t(i)] * xu[size_t(i)];
            }
            xu.swap(again);
            if (change <= params.settle * energy) break;
        }
    }
    double peak = 0;
    for (double v : xu) peak = std::isfinite(v) ? std::max(peak, std::abs(v)) : HUGE_VAL;
    if (!solved || peak > 2 * contextPeak) {
        r.path = RepairPath::Linear;
        return std::nullopt;
    }
    r.path = RepairPath::Interpolated;
    r.order = p;
    if (reversed) std::reverse(xu.begin(), xu.end());
    return xu;
}

// The frames between a span and its stand-in: the larger model's order, so
// that the stand-in keeps that much context on the span's side.
int64_t standInGap(const RepairParams& params) { return std::max(params.order, params.rival.order); }

// params, or its rival when the rival rebuilds the stand-ins (see
// RepairParams::rival) with less squared error; without a rival, or without
// room for a stand-in, params. Either way without the rival.
template <class Sample>
RepairParams chooseModel(std::span<const Sample> channel, int64_t first, int64_t count, const RepairParams& params)
{
    RepairParams own = params;
    own.rival = {};
    if (params.rival.order == 0 || checkSpan(int64_t(channel.size()), first, count) != RepairStatus::Repaired)
        return own;
    RepairParams other = own;
    other.order = params.rival.order;
    other.context = params.rival.context;
    other.refit = params.rival.refit;
    const int64_t gap = standInGap(params);
    // Each side cut off at the span; what lies past framesAround is not
    // looked at, so that a caller that copies more gets the same answer.
    const int64_t reach = framesAround(params, count);
    const int64_t left = std::min(first, reach), right = std::min(int64_t(channel.size()) - first - count, reach);
    const auto miss = [&](RepairParams p, bool before) {
        const std::span<const Sample> side = before ? channel.subspan(size_t(first - left), size_t(left))
                                                    : channel.subspan(size_t(first + count), size_t(right));
        const int64_t at = before ? left - gap - count : gap;
        p.refinements = params.rival.trialRefinements;
        RepairResult r;
        const std::optional<std::vector<double>> v = fitSpan(side, at, count, p, r);
        if (!v) return HUGE_VAL;
        double e = 0;
        for (int64_t i = 0; i < count; ++i) {
            const double d = (*v)[size_t(i)] - double(side[size_t(at + i)]);
            e += d * d;
        }
        return e;
    };
    // A side has room for a stand-in with `gap` frames of context on each of its sides.
    const auto room = [&](int64_t size) { return size - gap - count >= gap; };
    // The side with more context first, then the other where asked.
    const bool firstBefore = left >= right;
    std::vector<bool> sides;
    if (room(firstBefore ? left : right)) sides.push_back(firstBefore);
    if (params.rival.bothSides && room(firstBefore ? right : left)) sides.push_back(!firstBefore);
    // Each stand-in weighs the same, however loud: the mean of the log
    // ratios of the two models' squared errors.
    double logRatio = 0;
    for (const bool before : sides) logRatio += std::log((miss(own, before) + 1e-9) / (miss(other, before) + 1e-9));
    return logRatio > 0 ? other : own;
}

} // namespace

int64_t framesAround(const RepairParams& params, int64_t count)
{
    if (params.rival.order == 0) return params.context;
    return std::max(params.context, params.rival.context) + standInGap(params) + count;
}

RepairResult repairSpan(std::span<const int16_t> channel, int64_t first, int64_t count, const RepairParams& params)
{
    RepairResult r;
    const std::optional<std::vector<double>> values =
        fitSpan(channel, first, count, chooseModel(channel, first, count, params), r);
    if (!r.ok()) return r;
    if (!values) {
        r.samples = linearInterpolate(channel, first, count);
        return r;
    }
    r.samples.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) r.samples[size_t(i)] = toSample((*values)[size_t(i)]);
    return r;
}

RepairValues repairValues(std::span<const double> channel, int64_t first, int64_t count, const RepairParams& params)
{
    RepairResult r;
    std::optional<std::vector<double>> values =
        fitSpan(channel, first, count, chooseModel(channel, first, count, params), r);
    RepairValues out;
    out.status = r.status;
    out.path = r.path;
    out.order = r.order;
    if (!r.ok()) return out;
    if (values) {
        out.values = std::move(*values);
        return out;
    }
    // The straight line between the neighbours, held at an end.
    const int64_t n = int64_t(channel.size());
    const double a = first >= 1 ? channel[size_t(first - 1)] : first + count < n ? channel[size_t(first + count)] : 0.0;
    const double b = first + count < n ? channel[size_t(first + count)] : a;
    out.values.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) out.values[size_t(i)] = a + (b - a) * double(i + 1) / double(count + 1);
    return out;
}

} // namespace hush::repair
