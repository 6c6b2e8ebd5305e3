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

} // namespace hush
