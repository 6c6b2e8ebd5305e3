#include "editor/clicksteps.h"

#include <algorithm>

namespace hush {

namespace {

// Position order: first frame, then the left channel first.
bool before(const ClickCandidate& a, const ClickCandidate& b)
{
    return a.start != b.start ? a.start < b.start : a.channel == Channel::Left && b.channel == Channel::Right;
}

} // namespace

std::optional<size_t> stepClickFrom(const std::vector<ClickCandidate>& sorted, const StepFrom& from, bool forward,
                                    const std::function<bool(const ClickCandidate&)>& skip)
{
    const auto usable = [&](size_t i) { return !skip || !skip(sorted[i]); };
    if (forward && from.shown && from.touched) {
        const FrameRange near{from.touched->begin - kNearFrames, from.touched->end + kNearFrames};
        // Before the shown one only in its own channel: the other channel's
        // candidates there were passed already.
        const ClickCandidate& s = *from.shown;
        for (size_t i = 0; i < sorted.size() && sorted[i].start < near.end; ++i)
            if (sorted[i].end() > near.begin && usable(i) &&
                (sorted[i].channel == s.channel || !before(sorted[i], s)))
                return i;
    }
    size_t split = 0; // the first candidate after the starting point
    if (from.shown) {
        const ClickCandidate& s = *from.shown;
        split = size_t(std::upper_bound(sorted.begin(), sorted.end(), s, before) - sorted.begin());
        if (!forward) // the shown one itself is not before it
            split = size_t(std::lower_bound(sorted.begin(), sorted.end(), s, before) - sorted.begin());
    } else {
        const int64_t f = from.viewStart;
        split = forward ? size_t(std::upper_bound(sorted.begin(), sorted.end(), f,
                                                  [](int64_t v, const ClickCandidate& c) { return v < c.start; }) -
                                 sorted.begin())
                        : size_t(std::lower_bound(sorted.begin(), sorted.end(), f,
                                                  [](const ClickCandidate& c, int64_t v) { return c.start < v; }) -
                                 sorted.begin());
    }
    if (forward) {
        for (size_t i = split; i < sorted.size(); ++i)
            if (usable(i)) return i;
    } else {
        for (size_t i = split; i-- > 0;)
            if (usable(i)) return i;
    }
    return std::nullopt;
}

} // namespace hush
