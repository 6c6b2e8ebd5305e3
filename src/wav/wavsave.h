#pragma once
// Writing a WAV file: a 44-byte header followed by frames, 4 bytes each,
// through a temporary file beside the target that replaces it only once every
// byte is written (and, for a durable write, on disk). A failed write leaves the old file as it was and no
// temporary file behind.

#include "base/frames.h"
#include "base/progress.h"
#include "files/replacefile.h"
#include "wav/wavheader.h"

#include <QString>
#include <cstddef>

namespace hush {

// Writes head and then frames[0 .. count) to path, the frames in blocks of
// 4 MiB. False, with the system's reason in *error, when the file cannot be
// created, written or put in place. True with a reason in *error: the file
// is in place, but its folder could not be synced (see replaceFile).
//
// `progress` hears the frames written so far and `count`: before the first
// block, after each block and so last with (count, count), before the file
// is synced and put in place. When it returns false the write stops: the old
// file stays as it was, the temporary file goes, and the call returns false
// with *cancelled set and *error empty.
bool writeWav(const QString& path, const WavHeader44& head, const SampleFrame* frames, size_t count,
              QString* error, Durability durability = Durability::Durable, const Progress& progress = {},
              bool* cancelled = nullptr);

} // namespace hush
