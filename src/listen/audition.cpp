#include "listen/audition.h"

#include <algorithm>

namespace hush::listen {

namespace {

void arrange(std::span<SampleFrame> frames, Ears ears)
{
    if (ears == Ears::Left)
        for (auto& f : frames) f.right = f.left;
    else if (ears == Ears::Right)
        for (auto& f : frames) f.left = f.right;
}

// The part of `played` that the recording holds.
FrameRange within(std::span<const SampleFrame> recording, FrameRange played)
{
    return clampToRecording(played.begin, played.size(), int64_t(recording.size()));
}

std::vector<SampleFrame> copyOf(std::span<const SampleFrame> recording, FrameRange r)
{
    return {recording.begin() + r.begin, recording.begin() + r.end};
}

} // namespace

int64_t rollFrames(int64_t rate, int64_t ms)
{
    return rate * ms / 1000;
}

Audition auditionRange(int64_t viewStart, int64_t scale, int64_t roll, int64_t n)
{
    const FrameRange view = clampToRecording(viewStart, scale, n);
    if (view.empty()) return {};
    Audition a;
    a.played = clampToRecording(view.begin - roll, view.size() + 2 * roll, n);
    a.viewFirst = view.begin - a.played.begin;
    a.viewEnd = view.end - a.played.begin;
    return a;
}

std::vector<SampleFrame> auditionFrames(std::span<const SampleFrame> recording, FrameRange played, Ears ears)
{
    std::vector<SampleFrame> frames = copyOf(recording, within(recording, played));
    arrange(frames, ears);
    return frames;
}

std::vector<SampleFrame> auditionBeforeFrames(std::span<const SampleFrame> recording, FrameRange played, Ears ears,
                                              int64_t erasedStart, Channel ch,
                                              std::span<const int16_t> erased)
{
    const FrameRange r = within(recording, played);
    std::vector<SampleFrame> frames = copyOf(recording, r);
    const int64_t first = std::max(r.begin, erasedStart);
    const int64_t end = std::min(r.end, erasedStart + int64_t(erased.size()));
    for (int64_t i = first; i < end; ++i)
        sampleOf(frames[size_t(i - r.begin)], ch) = erased[size_t(i - erasedStart)];
    arrange(frames, ears);
    return frames;
}

} // namespace hush::listen
