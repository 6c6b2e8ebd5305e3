#pragma once
// What the tests against the private PulseAudio server share: its sink's
// format, a recorder of the sink's monitor, noise to play, the server's
// process and a scoped environment variable.

#include "base/frames.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <sys/types.h>
#include <thread>
#include <vector>

struct pa_simple;

namespace hush::test {

// The null sink "hushsink" that with_pulseaudio.sh sets up: s16le, stereo.
constexpr int kSinkRate = 44100;

// n frames of noise with no zero run to speak of, the same for the same seed.
FrameArray noiseFrames(size_t n, uint32_t seed);

// The frames as interleaved samples, left first.
std::vector<int16_t> interleaved(std::span<const SampleFrame> frames);

// Whether every sample from `from` on is silence.
bool allZero(const std::vector<int16_t>& v, size_t from);

// Where `expected` lies in `recorded`, in samples; -1 when it is not there
// as a whole, or only at an odd sample (left and right swapped).
int64_t findFrames(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected);

// Why `expected` is not in `recorded`, for a failure message: where its
// opening is, how far it matches from there and what follows.
QString whereItBreaks(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected);

// Records the null sink's monitor on a thread of its own from start() until
// stop(), as interleaved 16-bit samples, in blocks of 50 ms.
class MonitorRecorder {
public:
    ~MonitorRecorder() { stop(); }

    bool start();
    std::vector<int16_t> stop();
    size_t recordedSamples();

private:
    pa_simple* s_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex m_;
    std::vector<int16_t> samples_;
};

// The server's process, to stop, continue or kill it.
pid_t serverPid();

// Has with_pulseaudio.sh put a fresh server in place of the current one,
// killed or not; true once the new one takes connections.
bool restartServer();

// Sets an environment variable for one scope.
struct EnvVar {
    QByteArray name;
    bool had;
    QByteArray old;
    EnvVar(const char* n, const QByteArray& value);
    ~EnvVar();
};

} // namespace hush::test
