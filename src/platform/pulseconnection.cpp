#include "platform/pulseconnection.h"
#include "platform/soundreasons.h"

namespace hush {

std::optional<PulseConnection> PulseConnection::connect(const char* stream, const pa_sample_spec& format,
                                                        const pa_buffer_attr* buffer, QString* error)
{
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "Hushpad", PA_STREAM_PLAYBACK, nullptr, stream, &format, nullptr, buffer, &err);
    if (!s) {
        *error = sound::cannotConnect(err);
        return std::nullopt;
    }
    return PulseConnection(s);
}

bool PulseConnection::write(const void* data, size_t bytes, QString* error)
{
    int err = 0;
    if (pa_simple_write(s_.get(), data, bytes, &err) >= 0) return true;
    *error = sound::connectionLost(err);
    return false;
}

bool PulseConnection::drain(QString* error)
{
    int err = 0;
    if (pa_simple_drain(s_.get(), &err) >= 0) return true;
    *error = sound::connectionLost(err);
    return false;
}

void PulseConnection::flush()
{
    pa_simple_flush(s_.get(), nullptr);
}

std::optional<pa_usec_t> PulseConnection::latency()
{
    const pa_usec_t l = pa_simple_get_latency(s_.get(), nullptr);
    if (l == pa_usec_t(-1)) return std::nullopt;
    return l;
}

} // namespace hush
