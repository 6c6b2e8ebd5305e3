#pragma once
// The excerpt file: a stretch of the recording written as a WAV file of its
// own, with the canonical header built from the loaded file's header.

#include "base/frames.h"
#include "wav/wavheader.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace hush {

// The most frames one excerpt can hold: its RIFF size, n + 36 with n the
// frames' bytes, must fit in 32 bits.
inline constexpr uint64_t kMaxExcerptFrames = kMaxWavDataBytes / 4;

enum class ExcerptFault {
    NoHeader, // wavhead holds no header to build one from
    TooLong,  // more than kMaxExcerptFrames frames
    Write,    // the file could not be written; the reason says why
};
struct ExcerptFailure {
    ExcerptFault kind = ExcerptFault::Write;
    QString reason; // the system's reason, for Write
};

// Writes path as makehead(frames.size() * 4) followed by the frames, 4 bytes
// each, through a temporary file that replaces path only once everything is
// written: a failed write leaves any earlier file of that name whole. False,
// with *failure saying why, when wavhead holds no header, there are too many
// frames, or the file cannot be written.
bool writeExcerpt(const QString& path, const std::vector<uint8_t>& wavhead,
                  std::span<const SampleFrame> frames, ExcerptFailure* failure = nullptr);

} // namespace hush
