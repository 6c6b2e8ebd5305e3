#pragma once
// Rebuilding a span of one channel from the audio around it, for the repair
// erase: least-squares autoregressive interpolation. An AR model of the music
// is estimated from the context on both sides of the span, and the span's
// samples are chosen so that the model's prediction error over the span and
// the `order` samples after it is as small as possible. Plain C++, no Qt: the
// caller hands in one channel's samples and gets the span's new samples back.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace hush::repair {

// The longest span that can be rebuilt, in frames.
inline constexpr int64_t kMaxRepairFrames = 4096;

enum class RepairStatus {
    Repaired,
    OutOfRange, // count < 1, or the span does not lie inside the channel
    TooLong,    // count > kMaxRepairFrames
    NoContext,  // the span is the whole channel: nothing to rebuild it from
};

enum class RepairPath {
    Interpolated, // the AR interpolation
    Linear,       // the straight line between the neighbours: the model's
                  // solution peaked above twice its context's peak, was not
                  // finite, or there was too little context for a model
};

// How a refinement re-estimates the model from the context with the span's
// rebuilt samples in place.
enum class Refit {
    Windowed, // the autocorrelation of the whole, Hann-windowed
    Burg,     // Burg's method over the whole, unwindowed
    WindowedThenBurg, // the first refinement windowed, the others by Burg's method
};

// A second model for a span: weighed against the first on stand-in
// spans (see RepairParams::rival). Order 0: none.
struct Rival {
    int order = 0;
    int64_t context = 0;
    Refit refit = Refit::Windowed;
    int trialRefinements = 1; // the refinements both models make on the stand-in
    bool bothSides = true;    // a stand-in on each side of the span that has room for one
};

// How the model is fitted for one span.
struct RepairParams {
    int order = 0;       // AR order p
    int64_t context = 0; // frames taken on each side of the span, at most
    int refinements = 0; // re-estimates from the filled span, each solved again, at most
    Refit refit = Refit::Windowed;
    Refit firstFit = Refit::Windowed; // the first fit, from the two sides alone (Burg's: pooled over them)
    // The refinements stop once one changes the span by less than this
    // fraction of its energy (0: all of them run).
    double settle = 0;
    // A second model with the same refinements: before the span is rebuilt,
    // both rebuild a stretch of the span's length in the context on each
    // side of it (`order` of the larger model's frames away from the span,
    // the span and what lies past it left out), whose samples are known,
    // and the one that comes closer (the mean over the stand-ins of the log
    // ratio of the two squared errors) rebuilds the span.
    Rival rival{};
};

// The frames on each side of a span of `count` that a repair with `params`
// reads: the context, and with a rival the stand-in's span and its context.
int64_t framesAround(const RepairParams& params, int64_t count);

// The parameters repairSpan uses for a span of `count` frames: order 1024
// with 2048 to 8192 frames of context a side growing with the span (from 400
// frames on order 2048 with 16384, weighed on a stand-in against the
// windowed model at order 1024 as its rival), one refinement, by Burg's
// method from 128 to 399 frames;
// spans under 8 frames order 64 with 384 frames a side and no refinement, and
// so does `crackle` (an impulse the finder took as crackle, at the music's
// level) whatever its length. Without `gapWise`, every span from 8 frames
// takes order 1024 and the windowed refinement (the model before the long
// spans' larger one and Burg's refit, which were chosen at 44.1 kHz).
RepairParams paramsFor(int64_t count, bool crackle = false, bool gapWise = true);

struct RepairResult {
    RepairStatus status = RepairStatus::OutOfRange;
    RepairPath path = RepairPath::Interpolated;
    int order = 0;      // the order the model was fitted with (0 on the linear path)
    int64_t before = 0; // context frames used before the span
    int64_t after = 0;  // and after it
    // One side held fewer frames than the model's order: the span was
    // predicted from the other side (near the start or the end of the channel).
    bool oneSided = false;
    std::vector<int16_t> samples; // the span's new samples, `count` of them when Repaired

    bool ok() const { return status == RepairStatus::Repaired; }
};

// Whether a span of `count` frames from `first` can be rebuilt in a channel of
// `size` frames; Repaired when it can.
RepairStatus checkSpan(int64_t size, int64_t first, int64_t count);

// Rebuilds channel[first, first + count) from the samples around it. The
// channel itself is not changed. Samples are computed in double precision,
// rounded halves to even and clipped to 16 bits: 1234.5 -> 1234,
// -7.5 -> -8, 40000.2 -> 32767.
RepairResult repairSpan(std::span<const int16_t> channel, int64_t first, int64_t count);
RepairResult repairSpan(std::span<const int16_t> channel, int64_t first, int64_t count, const RepairParams& params);

// The same rebuild on samples of any scale (24- or 32-bit integers, floating
// point), for callers that keep their own precision: the span's new values
// as computed, neither rounded nor clipped; on the linear path the straight
// line between the neighbours, as linearInterpolate draws it before rounding.
struct RepairValues {
    RepairStatus status = RepairStatus::OutOfRange;
    RepairPath path = RepairPath::Interpolated;
    int order = 0;
    std::vector<double> values; // `count` of them when Repaired
    bool ok() const { return status == RepairStatus::Repaired; }
};
RepairValues repairValues(std::span<const double> channel, int64_t first, int64_t count, const RepairParams& params);

// The straight line from the sample before the span to the one after it,
// excluding both: neighbours 0 and 30 over a span of 2 give 10, 20. With one
// neighbour missing (the span touches an end) the other is held; with both
// missing the span becomes 0.
std::vector<int16_t> linearInterpolate(std::span<const int16_t> channel, int64_t first, int64_t count);

// Rebuilds one channel (the member `channel`, e.g. &SampleFrame::left) of
// interleaved frames in place over [first, first + count), with `params`
// (paramsFor(count) when left out). Only the context the model needs is
// copied out; the other members of every frame and the frames outside the
// span are not written.
template <class Frame>
RepairResult repairFrames(std::span<Frame> frames, int16_t Frame::*channel, int64_t first, int64_t count,
                          const RepairParams& params)
{
    const int64_t size = int64_t(frames.size());
    if (const RepairStatus s = checkSpan(size, first, count); s != RepairStatus::Repaired) {
        RepairResult refused;
        refused.status = s;
        return refused;
    }
    const int64_t context = framesAround(params, count);
    const int64_t lo = std::max<int64_t>(0, first - context);
    const int64_t hi = std::min(size, first + count + context);
    std::vector<int16_t> local(size_t(hi - lo));
    for (int64_t i = lo; i < hi; ++i) local[size_t(i - lo)] = frames[size_t(i)].*channel;
    RepairResult r = repairSpan(local, first - lo, count, params);
    if (r.ok())
        for (int64_t i = 0; i < count; ++i) frames[size_t(first + i)].*channel = r.samples[size_t(i)];
    return r;
}

template <class Frame>
RepairResult repairFrames(std::span<Frame> frames, int16_t Frame::*channel, int64_t first, int64_t count)
{
    return repairFrames(frames, channel, first, count, paramsFor(count));
}

} // namespace hush::repair
