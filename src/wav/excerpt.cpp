#include "wav/excerpt.h"

#include "wav/wavheader.h"

#include <QSaveFile>
#include <algorithm>
#include <bit>

namespace hush {

// Frames go to the file straight from memory: a SampleFrame is left then
// right, each a 16-bit integer, which on a little-endian machine already is
// the file's byte order.
static_assert(std::endian::native == std::endian::little);

bool writeExcerpt(const QString& path, const std::vector<uint8_t>& wavhead,
                  std::span<const SampleFrame> frames)
{
    if (frames.size() > kMaxExcerptFrames) return false;
    const auto head = makehead(wavhead, uint32_t(frames.size() * 4));
    if (!head) return false;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(reinterpret_cast<const char*>(head->data()), qint64(head->size())) != qint64(head->size())) {
        out.cancelWriting();
        return false;
    }
    constexpr size_t kBlockFrames = size_t(1) << 20; // 4 MiB a write
    for (size_t at = 0; at < frames.size(); at += kBlockFrames) {
        const size_t n = std::min(kBlockFrames, frames.size() - at);
        const qint64 bytes = qint64(n * sizeof(SampleFrame));
        if (out.write(reinterpret_cast<const char*>(frames.data() + at), bytes) != bytes) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace hush
