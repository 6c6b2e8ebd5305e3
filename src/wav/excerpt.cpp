#include "wav/excerpt.h"

#include "wav/wavheader.h"
#include "wav/wavsave.h"

namespace hush {

bool writeExcerpt(const QString& path, const std::vector<uint8_t>& wavhead,
                  std::span<const SampleFrame> frames, ExcerptFailure* failure)
{
    const auto fail = [&](ExcerptFault kind, const QString& reason = {}) {
        if (failure) *failure = {kind, reason};
        return false;
    };
    if (frames.size() > kMaxExcerptFrames) return fail(ExcerptFault::TooLong);
    const auto head = makehead(wavhead, uint32_t(frames.size() * 4));
    if (!head) return fail(ExcerptFault::NoHeader);
    // Written to be played at once; a crash makes it worthless, so it is not
    // made to wait for the disk.
    QString why;
    if (!writeWav(path, *head, frames.data(), frames.size(), &why, Durability::Cached))
        return fail(ExcerptFault::Write, why);
    return true;
}

} // namespace hush
