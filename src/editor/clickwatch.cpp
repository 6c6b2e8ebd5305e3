#include "editor/clickwatch.h"

#include "recording/recording.h"

#include <algorithm>

namespace hush {

ClickWatch::ClickWatch(Recording& rec, int64_t syncSeconds) : rec_(rec), syncSeconds_(syncSeconds)
{
    subscription_ =
        rec_.subscribe([this](const Recording::Change& c) { onChange(c.replaced, c.stretches()); });
}

void ClickWatch::setSensitivity(ClickSensitivity s)
{
    finder_.setSensitivity(s);
    ask(Work::Whole);
    notify();
}

void ClickWatch::onChange(bool replaced, const std::vector<FrameRange>& changed)
{
    if (replaced) {
        finder_.clear();
        ask(Work::Whole);
    } else {
        ask(Work::Range, changed);
        // Changes close together cost less than starting a worker. The
        // choice goes by the stretch from the first to the last, as the
        // window has always shown it; the work covers only the ranges.
        const Job& j = pending_;
        if (j.work == Work::Range && j.hull().size() < syncSeconds_ * std::max(rec_.rate(), 1)) {
            for (const FrameRange& r : j.ranges) finder_.rescan(rec_.wavdata(), r.begin, r.end);
            pending_ = Job{Work::None, {}, finder_.params(), pending_.serial};
        }
    }
    notify();
}

// Pending work only grows: a whole scan covers any range, ranges add up to
// their union. Ranges closer than two contexts of the finder are scanned as
// one, so that no candidate lies in the context of two rescans.
void ClickWatch::ask(Work w, const std::vector<FrameRange>& changed)
{
    Job next{w, {}, finder_.params(), pending_.serial + 1};
    if (pending_.work == Work::Whole) next.work = Work::Whole;
    if (next.work == Work::Range) {
        std::vector<FrameRange> all = changed;
        if (pending_.work == Work::Range) all.insert(all.end(), pending_.ranges.begin(), pending_.ranges.end());
        next.ranges = uniteRanges(std::move(all), 2 * next.params.context());
    }
    pending_ = next;
}

void ClickWatch::finishWhole(const Job& job, std::vector<ClickCandidate> found)
{
    if (job.serial != pending_.serial || job.work != Work::Whole) return;
    finder_.assign(std::move(found));
    pending_ = Job{Work::None, {}, finder_.params(), pending_.serial};
    notify();
}

void ClickWatch::finishRange(const Job& job, const std::vector<ClickRescan>& rescans)
{
    if (job.serial != pending_.serial || job.work != Work::Range) return;
    for (const ClickRescan& r : rescans) finder_.apply(r);
    pending_ = Job{Work::None, {}, finder_.params(), pending_.serial};
    notify();
}

void ClickWatch::notify()
{
    if (changed) changed();
}

} // namespace hush
