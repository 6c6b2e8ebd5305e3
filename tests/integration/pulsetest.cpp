#include "pulsetest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>

using namespace std::chrono_literals;

namespace hush::test {

namespace {
constexpr uint32_t kBlockBytes = kSinkRate / 20 * 4;
}

FrameArray noiseFrames(size_t n, uint32_t seed)
{
    FrameArray v(n);
    uint32_t x = seed;
    for (auto& f : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        f.left = int16_t(x);
        f.right = int16_t(x >> 16);
    }
    return v;
}

std::vector<int16_t> interleaved(std::span<const SampleFrame> frames)
{
    std::vector<int16_t> out;
    out.reserve(frames.size() * 2);
    for (const auto& f : frames) {
        out.push_back(f.left);
        out.push_back(f.right);
    }
    return out;
}

int64_t findFrames(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected)
{
    auto at = recorded.begin();
    for (;;) {
        at = std::search(at, recorded.end(), expected.begin(), expected.end());
        if (at == recorded.end()) return -1;
        if ((at - recorded.begin()) % 2 == 0) return at - recorded.begin();
        ++at;
    }
}

QString whereItBreaks(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected)
{
    const size_t opening = std::min<size_t>(expected.size(), 200);
    const int64_t at = findFrames(recorded, {expected.begin(), expected.begin() + qsizetype(opening)});
    if (at < 0) return QStringLiteral("the opening is not in the recording");
    size_t same = 0;
    while (same < expected.size() && size_t(at) + same < recorded.size() && recorded[size_t(at) + same] == expected[same])
        ++same;
    size_t zeros = 0;
    while (size_t(at) + same + zeros < recorded.size() && recorded[size_t(at) + same + zeros] == 0) ++zeros;
    return QStringLiteral("%1 of %2 frames match, then %3 frames of silence")
        .arg(same / 2)
        .arg(expected.size() / 2)
        .arg(zeros / 2);
}

bool MonitorRecorder::start()
{
    const pa_sample_spec layout{PA_SAMPLE_S16LE, kSinkRate, 2};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = kBlockBytes;
    int err = 0;
    s_ = pa_simple_new(nullptr, "Hushpad tests", PA_STREAM_RECORD, "hushsink.monitor", "monitor", &layout, nullptr,
                       &attr, &err);
    if (!s_) {
        qWarning("recording: %s", pa_strerror(err));
        return false;
    }
    thread_ = std::thread([this] {
        std::vector<int16_t> block(kBlockBytes / 2);
        while (!stopping_) {
            if (pa_simple_read(s_, block.data(), kBlockBytes, nullptr) < 0) break;
            std::lock_guard lk(m_);
            samples_.insert(samples_.end(), block.begin(), block.end());
        }
    });
    // Recording is under way once the first block has come in.
    for (int i = 0; i < 100 && recordedSamples() == 0; ++i) std::this_thread::sleep_for(20ms);
    return recordedSamples() > 0;
}

std::vector<int16_t> MonitorRecorder::stop()
{
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (s_) pa_simple_free(s_);
    s_ = nullptr;
    std::lock_guard lk(m_);
    return samples_;
}

size_t MonitorRecorder::recordedSamples()
{
    std::lock_guard lk(m_);
    return samples_.size();
}

bool allZero(const std::vector<int16_t>& v, size_t from)
{
    return std::all_of(v.begin() + qsizetype(std::min(from, v.size())), v.end(), [](int16_t x) { return x == 0; });
}

pid_t serverPid()
{
    QFile f(qEnvironmentVariable("HUSHPAD_TEST_PULSE_PIDFILE"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const int pid = f.readAll().trimmed().toInt(&ok);
    return ok ? pid_t(pid) : 0;
}

bool restartServer()
{
    bool ok = false;
    const int script = qEnvironmentVariableIntValue("HUSHPAD_TEST_PULSE_SCRIPT", &ok);
    const pid_t old = serverPid();
    if (!ok || old <= 0 || kill(script, SIGUSR1) != 0) return false;
    // The script removes the old socket before it starts the new server and
    // writes its process id, so a new id and a socket mean a server that
    // takes connections.
    const QString socket = qEnvironmentVariable("PULSE_SERVER").remove(0, int(qstrlen("unix:")));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        const pid_t now = serverPid();
        if (now > 0 && now != old && QFileInfo(socket).exists()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

EnvVar::EnvVar(const char* n, const QByteArray& value)
    : name(n), had(qEnvironmentVariableIsSet(n)), old(qgetenv(n))
{
    qputenv(n, value);
}

EnvVar::~EnvVar()
{
    if (had)
        qputenv(name.constData(), old);
    else
        qunsetenv(name.constData());
}

} // namespace hush::test
