#include "support/sndread.h"

#include <QFile>

namespace hush::test {

std::optional<Decoded> decodeWithSndfile(const QString& path)
{
    Decoded d;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &d.info);
    if (!f) return std::nullopt;
    d.frames.resize(size_t(d.info.frames));
    const sf_count_t n = sf_readf_short(f, reinterpret_cast<short*>(d.frames.data()), d.info.frames);
    sf_close(f);
    if (n != d.info.frames) return std::nullopt;
    return d;
}

} // namespace hush::test
