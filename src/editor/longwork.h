#pragma once
// LongWork is one piece of long work as its waiter sees it: what it is
// called, how far it has got and whether it has finished. The worker
// reports; the thread that waits reads.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hush {

class LongWork {
public:
    LongWork(QString text, bool cancellable) : text_(std::move(text)), cancellable_(cancellable) {}

    // "保存中: NAME"
    const QString& text() const { return text_; }
    // Whether stopping it can leave everything as it was.
    bool cancellable() const { return cancellable_; }
    // The percent done, 0 to 100.
    int percent() const
    {
        const int64_t total = total_.load(std::memory_order_relaxed);
        return total <= 0 ? 0 : int(done_.load(std::memory_order_relaxed) * 100 / total);
    }
    // Asking whether it has finished also lets it begin (see awaitStart).
    bool finished() const
    {
        std::lock_guard lk(lock_);
        started_ = true;
        end_.notify_all();
        return finished_;
    }
    // True when it finished within `d`.
    bool waitFor(std::chrono::milliseconds d) const
    {
        std::unique_lock lk(lock_);
        started_ = true;
        end_.notify_all();
        return end_.wait_for(lk, d, [this] { return finished_; });
    }
    // Lets the work begin without waiting for it.
    void start() const
    {
        std::lock_guard lk(lock_);
        started_ = true;
        end_.notify_all();
    }

    // The worker's side. The work begins only once its waiter has looked at
    // it (or the waiter has returned), so that a cancel the waiter gives at
    // once is always heard.
    void awaitStart() const
    {
        std::unique_lock lk(lock_);
        end_.wait(lk, [this] { return started_; });
    }
    void report(int64_t done, int64_t total)
    {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
    }
    void finish()
    {
        {
            std::lock_guard lk(lock_);
            finished_ = true;
        }
        end_.notify_all();
    }

private:
    QString text_;
    bool cancellable_;
    std::atomic<int64_t> done_{0};
    std::atomic<int64_t> total_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable end_;
    bool finished_ = false;
    mutable bool started_ = false;
};

} // namespace hush
