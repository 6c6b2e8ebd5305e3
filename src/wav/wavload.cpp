#include "wav/wavload.h"

#include "base/threads.h"
#include "state/numbers.h"
#include "wav/wavheader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace hush {

namespace {

uint16_t getLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

WavHeaderInfo failed(WavHeaderInfo h, LoadFault why)
{
    h.verdict = WavVerdict::Failure;
    h.fault = why;
    return h;
}

} // namespace

WavHeaderInfo parseWavHeader(const uint8_t* bytes, size_t size)
{
    WavHeaderInfo h;

    // The first "data" whose four bytes lie inside the file, even inside
    // another chunk. A tag starting past offset 253 counts as none.
    int tag = -1;
    for (int o = 0; o <= kLastTagOffset && size_t(o) + 4 <= size; ++o) {
        if (std::memcmp(bytes + o, "data", 4) == 0) {
            tag = o;
            break;
        }
    }
    if (tag < 0) {
        h.verdict = WavVerdict::NoDataTag;
        return h;
    }
    h.datapos = tag + 1;
    h.wavhead.assign(size_t(tag) + 8, 0);
    std::copy_n(bytes, std::min(size, h.wavhead.size()), h.wavhead.begin());
    const uint8_t* w = h.wavhead.data();

    // Channels, rate and bits sit at fixed offsets up to byte 35; a tag
    // before offset 28 leaves the header too short to hold them.
    if (h.wavhead.size() < 36)
        return failed(std::move(h), LoadFault::HeaderTooShort);
    h.channels = getLE16(w + 22);
    h.bits = getLE16(w + 34);
    const uint32_t rate = getLE32(w + 24);
    if (rate == 0)
        return failed(std::move(h), LoadFault::RateZero);
    if (rate > uint32_t(std::numeric_limits<int32_t>::max()))
        return failed(std::move(h), LoadFault::RateTooLarge);
    h.rate = int32_t(rate);

    h.dataSize = getLE32(w + tag + 4);
    h.frames = int64_t(roundHalfEven(h.dataSize / 4.0));
    h.bound = int64_t(roundHalfEven(h.dataSize / 4.0 - 1));
    const double frames = double(h.frames);
    h.playmin = int32_t(std::floor(frames / h.rate / 60));
    h.playsec = int32_t(std::fmod(std::floor(frames / h.rate), 60.0));

    if (h.playmin < 1 && h.playsec < 1)
        h.verdict = WavVerdict::UnderOneSecond;
    else if (h.channels != 2 || h.bits != 16)
        h.verdict = WavVerdict::NotStereo16;
    else
        h.verdict = WavVerdict::Accepted;
    return h;
}

WavHeaderInfo readWavHeader(QIODevice& dev)
{
    uint8_t head[kHeadBytes];
    qint64 got = 0;
    if (dev.seek(0)) {
        while (got < kHeadBytes) {
            const qint64 n = dev.read(reinterpret_cast<char*>(head) + got, kHeadBytes - got);
            if (n < 0) {
                got = -1;
                break;
            }
            if (n == 0) break;
            got += n;
        }
    } else {
        got = -1;
    }
    if (got < 0)
        return failed(WavHeaderInfo{}, LoadFault::HeadUnreadable);
    return parseWavHeader(head, size_t(got));
}

bool openWavFile(QFile& file, LoadFailure* failure)
{
    const QFileInfo info(file.fileName());
    LoadFailure why;
    if (!info.exists())
        why.kind = LoadFault::Missing;
    else if (info.isDir())
        why.kind = LoadFault::Folder;
    else if (!info.isFile())
        why.kind = LoadFault::NotRegular;
    else if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        why = {LoadFault::CannotOpen, file.errorString()};
    if (why.kind == LoadFault::None) return true;
    if (failure) *failure = why;
    return false;
}

uint64_t loadBytes(const WavHeaderInfo& h, int64_t fileSize)
{
    const uint64_t file = uint64_t(std::max<int64_t>(fileSize, 0));
    if (h.verdict != WavVerdict::Accepted) return file;
    return std::max(file, uint64_t(h.framesHeld()) * sizeof(SampleFrame));
}

bool readWavFrames(QIODevice& dev, const WavHeaderInfo& h, FrameArray& frames,
                   LoadFailure* failure)
{
    return readWavFrames(dev, h, frames, failure, [](int64_t) { return true; }) == FramesRead::Done;
}

namespace {

// Runs a FramesFollow on a thread of its own behind a read: post() says how
// far the read has got and returns at once; the thread takes the latest
// figure whenever it is free. finish() waits until the work has caught up
// with the last figure posted, stop() abandons what is left; both join the
// thread, so that the frames can be freed afterwards. Without a thread to be
// had, the work runs in post() itself.
class Follower {
public:
    explicit Follower(const FramesFollow& work) : work_(work)
    {
        if (work_) startThread(thread_, "hushpad-follow", [this] { run(); });
    }
    ~Follower() { stop(); }

    void post(int64_t upto)
    {
        if (!work_) return;
        if (!thread_.joinable()) return work_(upto);
        {
            std::lock_guard lk(m_);
            posted_ = upto;
        }
        cv_.notify_one();
    }
    void finish() { close(false); }
    void stop() { close(true); }

private:
    void close(bool abandon)
    {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lk(m_);
            closing_ = true;
            abandon_ = abandon;
        }
        cv_.notify_one();
        thread_.join();
    }
    void run()
    {
        int64_t done = 0;
        std::unique_lock lk(m_);
        for (;;) {
            cv_.wait(lk, [&] { return abandon_ || closing_ || posted_ > done; });
            if (abandon_ || posted_ <= done) return;
            const int64_t upto = posted_;
            lk.unlock();
            work_(upto);
            done = upto;
            lk.lock();
        }
    }

    const FramesFollow& work_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    int64_t posted_ = 0;
    bool closing_ = false;
    bool abandon_ = false;
};

} // namespace

FramesRead readWavFrames(QIODevice& dev, const WavHeaderInfo& h, FrameArray& frames, LoadFailure* failure,
                         const FramesArrived& arrived, const FramesFollow& behind)
{
    frames.clear();
    frames.shrink_to_fit();
    Follower follower(behind);
    const auto end = [&](FramesRead outcome, LoadFault kind = LoadFault::None, const QString& reason = {}) {
        follower.stop();
        frames.clear();
        frames.shrink_to_fit();
        if (failure && outcome == FramesRead::Failed) *failure = {kind, reason};
        return outcome;
    };
    const auto fail = [&](LoadFault kind, const QString& reason = {}) { return end(FramesRead::Failed, kind, reason); };
    try {
        frames.resize(size_t(std::max<int64_t>(h.framesHeld(), 0)));
    } catch (const std::bad_alloc&) {
        return fail(LoadFault::NoMemory);
    } catch (const std::length_error&) {
        return fail(LoadFault::NoMemory);
    }
    const int64_t count = int64_t(frames.size());

    const int64_t offset = h.firstFrameOffset();
    const bool pastEnd = !dev.isSequential() && offset >= dev.size(); // every frame lies past the end
    if (!pastEnd && !dev.seek(offset)) return fail(LoadFault::SeekFailed, dev.errorString());

    // Blocks of 2 MiB straight into the array: small enough to be still in
    // the cache when `arrived` looks at them, large enough that the calls
    // cost nothing beside the copying.
    char* out = reinterpret_cast<char*>(frames.data());
    const int64_t total = count * int64_t(sizeof(SampleFrame));
    constexpr int64_t kBlock = int64_t(2) << 20;
    int64_t done = 0;
    while (!pastEnd && done < total) {
        const qint64 n = dev.read(out + done, std::min(kBlock, total - done));
        if (n < 0) return fail(LoadFault::ReadFailed, dev.errorString());
        if (n == 0) break; // the file ends early: the rest stays zero
        const int64_t before = done / int64_t(sizeof(SampleFrame));
        done += n;
        const int64_t upto = done / int64_t(sizeof(SampleFrame));
        if constexpr (std::endian::native == std::endian::big) {
            const auto swap = [](int16_t v) { return int16_t(uint16_t(v) << 8 | uint16_t(v) >> 8); };
            for (int64_t i = before; i < upto; ++i) {
                frames[size_t(i)].left = swap(frames[size_t(i)].left);
                frames[size_t(i)].right = swap(frames[size_t(i)].right);
            }
        }
        if (upto > before && upto < count) {
            follower.post(upto);
            if (!arrived(upto)) return end(FramesRead::Stopped);
        }
    }
    // A frame cut off by the end of the file keeps its bytes read so far.
    if constexpr (std::endian::native == std::endian::big) {
        if (done % int64_t(sizeof(SampleFrame)) != 0) {
            SampleFrame& f = frames[size_t(done / int64_t(sizeof(SampleFrame)))];
            const auto swap = [](int16_t v) { return int16_t(uint16_t(v) << 8 | uint16_t(v) >> 8); };
            f.left = swap(f.left);
            f.right = swap(f.right);
        }
    }
    follower.post(count);
    follower.finish();
    if (!arrived(count)) return end(FramesRead::Stopped);
    return FramesRead::Done;
}

} // namespace hush
