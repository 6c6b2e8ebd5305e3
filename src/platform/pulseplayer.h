#pragma once
// Synchronous playback of a WAV file through the desktop's sound server.

#include <QString>
#include <chrono>

namespace hush {

// How long playback waits for the sound server before it gives up: to
// connect, and for the server to take more sound once playing (each block
// is a tenth of a second, the server keeps about two seconds buffered).
struct PlayLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds stall{10000};
};

// Decodes the file and plays it from start to end; returns when the sound
// has finished. False, with a reason in *error, when the file cannot be
// decoded or the sound server cannot be reached or stops answering.
bool playWavFile(const QString& path, QString* error, const PlayLimits& limits = {});

} // namespace hush
