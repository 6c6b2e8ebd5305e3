/*
 * Builds the 44-byte header that a save writes. makehead fills it from the loaded header bytes and
 * a data size. saveHead reads that size from the loaded bytes, checks it and the frames' byte
 * count against the RIFF limit, then calls makehead, and reports through fault why no header came
 * back.
 */
#include "wav/wavheader.h"

#include <algorithm>

namespace hush {

std::optional<WavHeader44> makehead(const std::vector<uint8_t>& wavhead, uint32_t n)
{
    if (wavhead.size() < 36 || !riffSizeFits(n)) return std::nullopt;
    WavHeader44 h{};
    std::copy_n(wavhead.begin(), 4, h.begin());
    putLE32(&h[4], n + 36);
    std::copy_n(wavhead.begin() + 8, 8, h.begin() + 8);
    h[16] = 16;
    // Only byte 16 is set here, because bytes 17-19 copied from the file are the high bytes of the
    // fmt size and are zero for any size under 256.
    std::copy_n(wavhead.begin() + 17, 19, h.begin() + 17);
    if (h[20] == (kFormatExtensible & 0xff) && h[21] == kFormatExtensible >> 8) {
        h[20] = kFormatPcm;
        h[21] = 0;
    }
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    putLE32(&h[40], n);
    return h;
}

std::optional<WavHeader44> saveHead(const std::vector<uint8_t>& wavhead, int32_t datapos, int64_t frames,
                                    SaveHeadFault* fault)
{
    // The size follows the 4-byte tag that starts at 0-based datapos - 1, so datapos 37 puts the
    // tag at 36 and the size at 40.
    const size_t sizeAt = size_t(std::max(datapos, 0)) + 3;
    SaveHeadFault f = SaveHeadFault::None;
    std::optional<WavHeader44> head;
    if (wavhead.size() < sizeAt + 4) {
        f = SaveHeadFault::NoHeader;
    } else {
        const uint32_t n = getLE32(&wavhead[sizeAt]);
        if (!riffSizeFits(n) || frames < 0 || !riffSizeFits(uint64_t(frames) * 4))
            f = SaveHeadFault::TooLarge;
        else if (!(head = makehead(wavhead, n)))
            f = SaveHeadFault::NoHeader;
    }
    if (fault) *fault = f;
    return head;
}

} // namespace hush
