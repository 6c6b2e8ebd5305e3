#include "platform/pulsestream.h"
#include "platform/pulseconnection.h"
#include "platform/soundreasons.h"

#include "base/threads.h"
#include "listen/audition.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace hush {

namespace {

using Clock = std::chrono::steady_clock;

// What the server holds ahead of the speaker. Half of this already runs dry
// now and then on a busy machine, and a gap in the sound is heard as a click:
// the very thing the user is listening for.
constexpr int kBufferMs = 100;
constexpr int kBlockMs = 20;  // what each write hands over
// How long stop() waits for the feed to flush the server's buffer; a feed
// stuck in a call to a silent server is left behind after that.
constexpr auto kStopWait = std::chrono::milliseconds(80);

} // namespace

// One start's frames and what its thread has got to. The frames are the
// thread's alone once it runs; the rest is shared under the mutex, except
// the frames heard, which the owner reads at any time.
struct StreamFeed {
    std::vector<SampleFrame> frames;
    pa_sample_spec format{};
    std::atomic<int64_t> heard{0};

    std::mutex m;
    std::condition_variable cv;
    Clock::time_point lastSign; // when the server last connected or took sound
    bool connected = false;
    bool leaving = false; // stopped or given up on: the thread is to let go
    std::optional<std::vector<SampleFrame>> switchTo; // frames to go on in, from the frame heard
    bool done = false;
    bool ok = false;
    QString error;

    // The server answered. False when the thread is to let go.
    bool sign()
    {
        std::lock_guard lk(m);
        if (leaving) return false;
        connected = true;
        lastSign = Clock::now();
        return true;
    }

    void end(bool success, const QString& why)
    {
        std::lock_guard lk(m);
        done = true;
        ok = success;
        error = why;
        cv.notify_all();
    }
};

namespace {

uint32_t bytesFor(const pa_sample_spec& format, int ms)
{
    return uint32_t(std::max<uint64_t>(1, uint64_t(format.rate) * ms / 1000) * sizeof(SampleFrame));
}

void feedStream(const std::shared_ptr<StreamFeed>& f)
{
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = bytesFor(f->format, kBufferMs);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    QString error;
    std::optional<PulseConnection> s = PulseConnection::connect("試聴", f->format, &attr, &error);
    if (!s) return f->end(false, error);
    const auto letGo = [&] {
        s->flush();
        s->close();
        f->end(false, QString());
    };
    if (!f->sign()) return letGo();

    const size_t total = f->frames.size();
    const size_t block = bytesFor(f->format, kBlockMs) / sizeof(SampleFrame);
    const size_t refill = bytesFor(f->format, kBufferMs) / sizeof(SampleFrame);
    const auto fade = int64_t(f->format.rate) * listen::kSwitchFadeMs / 1000;
    for (size_t next = 0; next < total;) {
        std::optional<std::vector<SampleFrame>> other;
        {
            std::lock_guard lk(f->m);
            other.swap(f->switchTo);
        }
        size_t n = std::min(block, total - next);
        if (other && other->size() == total) {
            // What the server holds is dropped; the sound goes on from the
            // frame being heard, faded from the old frames into the new. The
            // server then holds nothing and plays nothing until it has a
            // whole buffer again, and its sink goes on rendering meanwhile:
            // silence, heard as a click. So the new frames are ready before
            // the flush, and the buffer is refilled with one write after it.
            const std::optional<pa_usec_t> latency = s->latency();
            const auto queued = latency ? int64_t(*latency * f->format.rate / 1000000) : 0;
            const auto at = size_t(std::clamp<int64_t>(int64_t(next) - queued, 0, int64_t(next)));
            f->frames = listen::crossfaded(f->frames, std::move(*other), int64_t(at), fade);
            next = at;
            n = std::min(refill, total - next);
            s->flush();
        }
        if (!s->write(f->frames.data() + next, n * sizeof(SampleFrame), &error)) {
            s->close();
            return f->end(false, error);
        }
        next += n;
        if (const std::optional<pa_usec_t> latency = s->latency()) {
            const auto queued = int64_t(*latency * f->format.rate / 1000000);
            f->heard = std::clamp<int64_t>(int64_t(next) - queued, 0, int64_t(next));
        }
        if (!f->sign()) return letGo();
    }
    const bool drained = s->drain(&error);
    s->close();
    if (!drained) return f->end(false, error);
    f->heard = int64_t(total);
    f->end(true, QString());
}

} // namespace

PulseStream::PulseStream(StreamLimits limits, QObject* parent)
    : AudioStream(parent), limits_(limits)
{
    watcher_.setInterval(kBlockMs);
    connect(&watcher_, &QTimer::timeout, this, &PulseStream::watch);
}

PulseStream::~PulseStream()
{
    stop();
}

void PulseStream::start(std::vector<SampleFrame> frames, int rate)
{
    stop();
    auto f = std::make_shared<StreamFeed>();
    f->format = {PA_SAMPLE_S16LE, uint32_t(rate), 2};
    f->lastSign = Clock::now();
    f->frames = std::move(frames);
    feed_ = f;
    watcher_.start();
    // Every outcome, even one known at once, reaches the caller through
    // watch(), never from inside start().
    if (f->frames.empty()) return f->end(true, QString());
    if (rate <= 0 || !pa_sample_spec_valid(&f->format)) return f->end(false, sound::unplayableFormat());
    std::thread feeder;
    if (!startThread(feeder, "hushpad-listen", [f] { feedStream(f); })) return f->end(false, sound::cannotStart());
    feeder.detach();
}

void PulseStream::switchTo(std::vector<SampleFrame> frames)
{
    if (!feed_) return;
    std::lock_guard lk(feed_->m);
    feed_->switchTo = std::move(frames);
}

void PulseStream::stop()
{
    watcher_.stop();
    if (!feed_) return;
    const std::shared_ptr<StreamFeed> f = std::move(feed_);
    std::unique_lock lk(f->m);
    f->leaving = true;
    f->cv.wait_for(lk, kStopWait, [&] { return f->done; });
}

bool PulseStream::playing() const
{
    return feed_ != nullptr;
}

int64_t PulseStream::position() const
{
    return feed_ ? feed_->heard.load() : 0;
}

void PulseStream::watch()
{
    if (!feed_) return watcher_.stop();
    bool ok = false;
    QString error;
    {
        std::lock_guard lk(feed_->m);
        if (feed_->done) {
            ok = feed_->ok;
            error = feed_->error;
        } else {
            const auto limit = feed_->connected ? limits_.stall : limits_.connect;
            if (Clock::now() - feed_->lastSign < limit) return;
            feed_->leaving = true;
            error = feed_->connected ? sound::stoppedAnswering() : sound::notAnswering();
        }
    }
    watcher_.stop();
    feed_.reset();
    if (ok)
        emit finished();
    else
        emit failed(error);
}

} // namespace hush
