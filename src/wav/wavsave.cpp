/*
 * Writes a WAV file through replaceFile. The callback writes the 44-byte header, then the frames
 * in blocks of 2^20, and asks progress before each block and once more after the last one.
 * Returning false from the callback, on a failed write or a cancel, makes replaceFile give up the
 * write; stopped tells the two cases apart afterwards.
 */
#include "wav/wavsave.h"

#include <QFileDevice>
#include <algorithm>
#include <bit>
#include <vector>

namespace hush {

bool writeWav(const QString& path, const WavHeader44& head, const SampleFrame* frames, size_t count,
              QString* error, Durability durability, const Progress& progress, bool* cancelled)
{
    QString why;
    bool stopped = false;
    const bool ok = replaceFile(
        path, durability,
        [&](QFileDevice& file) {
            if (!writeAll(file, reinterpret_cast<const char*>(head.data()), qint64(head.size())))
                return false;
            // Blocks straight from the frame array, small enough that a
            // progress box moves and a cancel is heard within a few
            // milliseconds; a big-endian machine turns each block into file
            // order first.
            constexpr size_t kBlockFrames = size_t(1) << 20; // 4 MiB
            std::vector<SampleFrame> swapped;
            for (size_t done = 0;; ) {
                // This check runs before any block and again once done reaches count, so a count
                // of 0 gives one (0, 0) call. A refusal here is recorded as a cancel, not a
                // failure.
                if (!keepGoing(progress, int64_t(done), int64_t(count))) {
                    stopped = true;
                    return false;
                }
                if (done == count) return true;
                const size_t n = std::min(kBlockFrames, count - done);
                const SampleFrame* block = frames + done;
                if constexpr (std::endian::native == std::endian::big) {
                    const auto swap = [](int16_t v) { return int16_t(uint16_t(v) << 8 | uint16_t(v) >> 8); };
                    // One buffer serves every block; the last block may be shorter, so the buffer
                    // is resized to n each time.
                    swapped.resize(n);
                    for (size_t i = 0; i < n; ++i) swapped[i] = {swap(block[i].left), swap(block[i].right)};
                    block = swapped.data();
                }
                const qint64 bytes = qint64(n * sizeof(SampleFrame));
                if (!writeAll(file, reinterpret_cast<const char*>(block), bytes)) return false;
                done += n;
            }
        },
        &why);
    if (cancelled) *cancelled = stopped;
    // A cancel reports no reason, whatever replaceFile left in why after the callback returned
    // false.
    if (error) *error = stopped ? QString() : why;
    return ok;
}

} // namespace hush
