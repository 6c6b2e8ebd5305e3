#pragma once
// The arithmetic of the autoregressive model the click finder runs over the
// music: correlation sums, the Levinson-Durbin solve and the prediction error
// in both directions. Plain loops over float arrays, shaped so that the
// compiler turns them into vector instructions (32 lanes at a time).

namespace hush::detect {

// r[k] = sum over i of w[i] * w[i + k], for k = 0..order (n values of w).
void autocorrelate(const float* w, int n, int order, double* r);

// The largest |v[i]| of n values.
float peakMagnitude(const float* v, int n);

// The median of |v[0]|, |v[stride]|, ... (n values read), without sorting:
// counted into bins 1/16 of an octave wide between 0.25 and 65536 and read
// off the bin that holds the middle value, linearly within it. Exact to about
// 1/32 of an octave, which is all a threshold needs; values outside the range
// count as its ends.
float medianMagnitude(const float* v, int n, int stride);

// Solves the Toeplitz system of r[0..order] for the predictor
// x[t] ~ a[0] x[t-1] + ... + a[order-1] x[t-order]. r[0] is raised by a tiny
// ridge first, so silence and a pure tone give a usable, stable predictor; a
// recursion step that would be unstable ends the solve at the order reached.
void levinson(const double* r, int order, float* a);

// The prediction error of x[i] for i in [0, count). Forwards in time
// (direction -1): e[i] = x[i] - sum_k a[k] x[i-1-k], x[-order] readable.
// Backwards (direction +1): e[i] = x[i] - sum_k a[k] x[i+1+k], the same
// predictor read the other way (the autocorrelation model is symmetric),
// x[count + order - 1] readable.
void residual(const float* x, int count, const float* a, int order, int direction, float* e);

} // namespace hush::detect
