#pragma once
// One playback stream of Hushpad on the desktop's sound server, from
// connect() until the object goes or close(): what the excerpt's player and
// the audition's stream both open. Its failures are told in the words of
// soundreasons.h. The calls block with no timeout of their own, so both
// players make them on a thread of their own.

#include <QString>
#include <pulse/simple.h>

#include <memory>
#include <optional>

namespace hush {

class PulseConnection {
public:
    // A stream named `stream` in `format`, buffered as the server likes or as
    // `buffer` asks. Nothing, with the reason in *error, when the server
    // cannot be reached.
    static std::optional<PulseConnection> connect(const char* stream, const pa_sample_spec& format,
                                                  const pa_buffer_attr* buffer, QString* error);

    // Hands `bytes` over, waiting while the server holds enough; false, with
    // the reason in *error, when the connection is lost.
    bool write(const void* data, size_t bytes, QString* error);
    // Waits until the server has played everything written; false, with the
    // reason in *error, when the connection is lost.
    bool drain(QString* error);
    // Drops what the server holds and has not played.
    void flush();
    // How far the sound heard lags behind the sound written, in
    // microseconds; nothing when the server cannot tell.
    std::optional<pa_usec_t> latency();
    void close() { s_.reset(); }

private:
    struct Free {
        void operator()(pa_simple* s) const { pa_simple_free(s); }
    };
    explicit PulseConnection(pa_simple* s) : s_(s) {}

    std::unique_ptr<pa_simple, Free> s_;
};

} // namespace hush
