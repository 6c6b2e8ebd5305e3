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
    return writeWav(path, *head, frames.data(), frames.size(), nullptr);
}

} // namespace hush
