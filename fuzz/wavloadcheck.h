#pragma once
// The loader's fuzz check: one input, as the bytes of a file, through the same
// header parsing and frame reading a load uses, on a buffer in memory. Every
// accepted header is compared with an independent reading of the same bytes,
// and the frames read with the bytes they come from; any difference aborts.

#include <cstddef>
#include <cstdint>

namespace hush::fuzz {

// The frame arrays the check reads are capped at this size; a header that
// asks for more is still checked, its frames are not read (a load would ask
// the memory question first).
inline constexpr uint64_t kMaxFrameBytes = uint64_t(4) << 20;

void checkWavLoad(const uint8_t* data, size_t size);

} // namespace hush::fuzz
