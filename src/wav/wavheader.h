#pragma once
// The canonical 44-byte header that both written WAV files start with, built
// from the header bytes of the loaded file.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace hush {

using WavHeader44 = std::array<uint8_t, 44>;

// The most data bytes a WAV file can hold: its RIFF size, n + 36, is a
// 32-bit field.
inline constexpr uint64_t kMaxWavDataBytes = uint64_t(UINT32_MAX) - 36;
inline constexpr bool riffSizeFits(uint64_t dataBytes) { return dataBytes <= kMaxWavDataBytes; }

// The format tags a loaded file may carry: plain PCM, and the extensible
// format whose longer fmt chunk names the sample format in a subformat.
inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;

// Bytes 0-3 and 8-35 are copied from wavhead at those offsets (RIFF and WAVE
// tags, "fmt " tag, format tag, channels, rate, byte rate, block align, bits),
// byte 16 is 16 (a 16-byte fmt chunk), bytes 4-7 hold n + 36, bytes 36-39
// "data" and bytes 40-43 n; all numbers little-endian. The extensible tag
// becomes PCM: a 16-byte fmt chunk has no room for its subformat, and the
// 16-bit samples the loader accepts are PCM. Nothing when wavhead is too
// short to copy from (no recording loaded) or n does not fit the RIFF size.
std::optional<WavHeader44> makehead(const std::vector<uint8_t>& wavhead, uint32_t n);

// The header a save writes for `frames` frames loaded with wavhead, whose
// data size lies 3 bytes after the tag at 1-based position datapos: makehead
// of that stored size. NoHeader when nothing is loaded; TooLarge when the
// stored size or the frames' bytes would not fit the RIFF size (a header
// that claimed nearly 4 GiB was accepted by the load).
enum class SaveHeadFault { None, NoHeader, TooLarge };
std::optional<WavHeader44> saveHead(const std::vector<uint8_t>& wavhead, int32_t datapos, int64_t frames,
                                    SaveHeadFault* fault);

inline void putLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t getLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace hush
