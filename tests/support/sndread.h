#pragma once
// Reading a written WAV file back with an independent reader (libsndfile),
// so that tests never judge our writer by our own loader.

#include "base/frames.h"

#include <QString>
#include <optional>
#include <sndfile.h>

namespace hush::test {

struct Decoded {
    SF_INFO info{};
    FrameArray frames; // as 16-bit stereo
};

// Nothing when libsndfile cannot open the file or read all its frames.
std::optional<Decoded> decodeWithSndfile(const QString& path);

} // namespace hush::test
