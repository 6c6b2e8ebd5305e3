#include "platform/pulseplayer.h"
#include "platform/pulseconnection.h"
#include "platform/soundreasons.h"

#include "base/threads.h"

#include <QFile>
#include <QFileInfo>
#include <sndfile.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hush {

namespace {

using Clock = std::chrono::steady_clock;

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// One playback, shared by the caller and the thread that feeds the sound
// server. The pa_simple calls block with no timeout of their own, so the
// thread makes them and the caller waits on it with a deadline; a caller that
// gives up on a silent server leaves the thread holding everything it still
// uses, and whichever lets go last frees it.
struct Playback {
    std::unique_ptr<SNDFILE, SndfileCloser> file;
    SF_INFO info{};
    bool asFloat = false;
    pa_sample_spec sampleFormat{};
    std::string streamName;

    std::mutex m;
    std::condition_variable cv;
    Clock::time_point lastSign; // when the server last connected or took sound
    bool connected = false;
    bool finished = false;
    bool ok = false;
    bool abandoned = false;
    QString error;

    // The server answered. False when the caller has given up.
    bool sign()
    {
        std::lock_guard lk(m);
        if (abandoned) return false;
        connected = true;
        lastSign = Clock::now();
        cv.notify_all();
        return true;
    }

    void finish(bool success, const QString& why)
    {
        std::lock_guard lk(m);
        finished = true;
        ok = success;
        error = why;
        cv.notify_all();
    }
};

void feed(const std::shared_ptr<Playback>& p)
{
    QString error;
    std::optional<PulseConnection> s = PulseConnection::connect(p->streamName.c_str(), p->sampleFormat, nullptr, &error);
    if (!s) {
        p->finish(false, error);
        return;
    }
    if (!p->sign()) return;

    const sf_count_t blockFrames = std::max(1, p->info.samplerate / 10);
    const size_t frameBytes = size_t(p->info.channels) * (p->asFloat ? sizeof(float) : sizeof(short));
    std::vector<char> block(size_t(blockFrames) * frameBytes);
    for (;;) {
        const sf_count_t n = p->asFloat
            ? sf_readf_float(p->file.get(), reinterpret_cast<float*>(block.data()), blockFrames)
            : sf_readf_short(p->file.get(), reinterpret_cast<short*>(block.data()), blockFrames);
        if (n <= 0) break;
        if (!s->write(block.data(), size_t(n) * frameBytes, &error)) {
            s->close();
            p->finish(false, error);
            return;
        }
        if (!p->sign()) return;
    }
    const bool drained = s->drain(&error);
    s->close();
    p->finish(drained, error);
}

// 8- and 16-bit integer sound plays as 16-bit samples; everything finer
// (24 and 32 bits, floating point) as 32-bit floats, so nothing is lost.
bool playsAsFloat(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
        return false;
    default:
        return true;
    }
}

} // namespace

bool playWavFile(const QString& path, QString* error, const PlayLimits& limits)
{
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };

    auto p = std::make_shared<Playback>();
    p->file.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &p->info));
    if (!p->file) return fail(QStringLiteral("WAVファイルを読み込めません（%1）。").arg(QString::fromUtf8(sf_strerror(nullptr))));
    if (p->info.frames == 0) return true;
    p->asFloat = playsAsFloat(p->info.format);
    if (p->info.channels <= 0 || p->info.channels > int(PA_CHANNELS_MAX))
        return fail(sound::unplayableFormat());
    p->sampleFormat = {p->asFloat ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE, uint32_t(p->info.samplerate),
               uint8_t(p->info.channels)};
    if (!pa_sample_spec_valid(&p->sampleFormat))
        return fail(sound::unplayableFormat());
    p->streamName = QFileInfo(path).fileName().toStdString();

    std::unique_lock lk(p->m);
    p->lastSign = Clock::now();
    std::thread feeder;
    if (!startThread(feeder, "hushpad-play", [p] { feed(p); })) return fail(sound::cannotStart());
    feeder.detach();
    for (;;) {
        if (p->finished) return p->ok || fail(p->error);
        const auto deadline = p->lastSign + (p->connected ? limits.stall : limits.connect);
        if (Clock::now() >= deadline) {
            p->abandoned = true;
            return fail(p->connected ? sound::stoppedAnswering() : sound::notAnswering());
        }
        p->cv.wait_until(lk, deadline);
    }
}

} // namespace hush
