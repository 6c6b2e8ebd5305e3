#pragma once
// Synchronous playback of a WAV file through the desktop's sound server.

#include <QString>

namespace hush {

// Decodes the file and plays it from start to end; returns when the sound
// has finished. False, with a reason in *error, when the file cannot be
// decoded or the sound server cannot be reached or stops answering.
bool playWavFile(const QString& path, QString* error);

} // namespace hush
