#pragma once
// Work on the spans of a recording, the left channel's on the calling thread
// and the right channel's on a helper at the same time. Each channel's spans
// run one after another in the order given, and a repair reads and writes
// only its own channel, so the result is the same as running every span in
// order on one thread: only sooner.

#include "base/channel.h"
#include "base/progress.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace hush {

struct ChannelRun {
    std::vector<char> done; // done[i]: work(i) ran
    bool cancelled = false; // progress asked to stop; the rest did not run
    bool stopped = false;   // a work(i) returned false; the rest of its channel did not run
};

// Calls work(i) for every i in [0, n), on the thread of channelOf(i). A false
// from work(i) stops that channel's later spans (the other channel goes on;
// the caller looks at `done`). progress is called on the calling thread only,
// with the spans done so far over n; when it returns false both threads stop
// after the span each is on. A helper the system refuses leaves all the work
// to the calling thread.
ChannelRun runByChannel(size_t n, const std::function<Channel(size_t)>& channelOf,
                        const std::function<bool(size_t)>& work, const Progress& progress = {});

} // namespace hush
