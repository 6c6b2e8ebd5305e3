#include "base/bychannel.h"

#include "base/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace hush {

ChannelRun runByChannel(size_t n, const std::function<Channel(size_t)>& channelOf,
                        const std::function<bool(size_t)>& work, const Progress& progress)
{
    ChannelRun run;
    run.done.assign(n, 0);
    std::atomic<int64_t> finished{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> stopped{false};
    const auto channel = [&](Channel ch, const std::function<bool()>& onward) {
        for (size_t i = 0; i < n; ++i) {
            if (channelOf(i) != ch) continue;
            if (cancel) return;
            if (!work(i)) {
                stopped = true;
                return;
            }
            run.done[i] = 1;
            ++finished;
            if (!onward()) return;
        }
    };
    const auto ask = [&] {
        if (!cancel && !keepGoing(progress, finished, int64_t(n))) cancel = true;
        return !cancel;
    };

    std::mutex m;
    std::condition_variable cv;
    bool rightDone = false;
    std::thread helper;
    const bool helped = startThread(helper, "hushpad-right", [&] {
        channel(Channel::Right, [&] { return !cancel.load(); });
        const std::lock_guard lock(m);
        rightDone = true;
        cv.notify_one();
    });
    channel(Channel::Left, ask);
    if (helped) {
        // The right channel may still be at work: keep telling progress
        // and hearing a cancel while it finishes.
        std::unique_lock lock(m);
        while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return rightDone; })) {
            lock.unlock();
            ask();
            lock.lock();
        }
        lock.unlock();
        helper.join();
    } else {
        channel(Channel::Right, ask);
    }
    run.cancelled = cancel;
    run.stopped = stopped;
    return run;
}

} // namespace hush
