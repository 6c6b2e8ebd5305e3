#pragma once
// Writing a WAV file: a 44-byte header followed by frames, 4 bytes each,
// through a temporary file beside the target that replaces it only once every
// byte is written (and, for a durable write, on disk). A failed write leaves the old file as it was and no
// temporary file behind.

#include "base/frames.h"
#include "files/replacefile.h"
#include "wav/wavheader.h"

#include <QString>
#include <cstddef>

namespace hush {

// Writes head and then frames[0 .. count) to path. False, with the system's
// reason in *error, when the file cannot be created, written or put in place.
bool writeWav(const QString& path, const WavHeader44& head, const SampleFrame* frames, size_t count,
              QString* error, Durability durability = Durability::Durable);

} // namespace hush
