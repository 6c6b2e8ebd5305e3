#include "wav/excerpt.h"

#include "wav/wavheader.h"
#include "wav/wavsave.h"

namespace hush {

bool writeExcerpt(const QString& path, const std::vector<uint8_t>& wavhead,
                  std::span<const SampleFrame> frames)
{
    if (frames.size() > kMaxExcerptFrames) return false;
    const auto head = makehead(wavhead, uint32_t(frames.size() * 4));
    if (!head) return false;
    // Written to be played at once; a crash makes it worthless, so it is not
    // made to wait for the disk.
    return writeWav(path, *head, frames.data(), frames.size(), nullptr, Durability::Cached);
}

} // namespace hush
