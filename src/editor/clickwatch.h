#pragma once
// ClickWatch keeps the click candidates of one Recording in step with its
// frames. It subscribes to the recording: a load asks for a whole scan, an
// erase or undo for a rescan of the changed frames, done at once when the
// stretch is short. Long work is left pending for the owner to run on a
// worker thread with the free scan functions (it only reads the frames) and
// to hand back with finishWhole/finishRange. The owner must stop such a
// worker before the recording changes; work that a later change outdated is
// recognised by its serial number and dropped.

#include "base/frames.h"
#include "base/subscription.h"
#include "detect/clickfinder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hush {

class Recording;

class ClickWatch {
public:
    enum class Work { None, Whole, Range };
    // What the candidates still need: nothing, a whole scan, or a rescan
    // after the stretches `ranges` changed (in order and apart); with the
    // settings to use and the serial that the result must carry back.
    struct Job {
        Work work = Work::None;
        std::vector<FrameRange> ranges;
        ClickDetectorParams params;
        uint64_t serial = 0;
        // From the first range's first frame to the last one's end; empty
        // without ranges.
        FrameRange hull() const
        {
            return ranges.empty() ? FrameRange{} : FrameRange{ranges.front().begin, ranges.back().end};
        }
    };

    // A rescan whose ranges lie within syncSeconds of audio is done within
    // the change.
    explicit ClickWatch(Recording& rec, int64_t syncSeconds = 10);
    ClickWatch(const ClickWatch&) = delete;
    ClickWatch& operator=(const ClickWatch&) = delete;

    const ClickFinder& finder() const { return finder_; }
    const std::vector<ClickCandidate>& candidates() const { return finder_.candidates(); }
    const Job& pending() const { return pending_; }
    bool complete() const { return pending_.work == Work::None; }

    // A new sensitivity forgets the candidates and asks for a whole scan.
    void setSensitivity(ClickSensitivity s);

    // The result of a worker's job; ignored when the job is outdated.
    void finishWhole(const Job& job, std::vector<ClickCandidate> found);
    // One rescan for each of the job's ranges, in their order.
    void finishRange(const Job& job, const std::vector<ClickRescan>& rescans);

    // Called after every change of the candidates or of the pending work.
    std::function<void()> changed;

private:
    void onChange(bool replaced, const std::vector<FrameRange>& changed);
    void ask(Work w, const std::vector<FrameRange>& changed = {});
    void notify();

    Recording& rec_;
    int64_t syncSeconds_;
    ClickFinder finder_;
    Job pending_;
    Subscription subscription_; // last: it goes first, before what it calls into
};

} // namespace hush
