#include "support/wavgen.h"

#include <QFile>

namespace hush::test {

void putU16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void putU32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}

QByteArray chunk(const char id[4], const QByteArray& body)
{
    QByteArray b(id, 4);
    putU32(b, uint32_t(body.size()));
    b += body;
    if (body.size() % 2) b.append('\0');
    return b;
}

QByteArray makeWav(const WavLayout& s)
{
    QByteArray fmt;
    putU16(fmt, s.formatTag);
    putU16(fmt, s.channels);
    putU32(fmt, s.rate);
    const uint16_t align = uint16_t(s.channels * (s.bits / 8));
    putU32(fmt, s.rate * align);
    putU16(fmt, align);
    putU16(fmt, s.bits);
    while (uint32_t(fmt.size()) < s.fmtSize) fmt.append('\0');

    QByteArray body("WAVE");
    body += QByteArray("fmt ", 4);
    putU32(body, s.fmtSize);
    body += fmt;
    body += s.chunksBeforeData;
    body += QByteArray("data", 4);
    putU32(body, s.dataSize.value_or(uint32_t(s.data.size())));
    body += s.data;
    body += s.trailer;

    QByteArray out("RIFF");
    putU32(out, s.riffSize.value_or(uint32_t(body.size())));
    out += body;
    return out;
}

QByteArray frameBytes(const FrameArray& frames)
{
    QByteArray b;
    b.reserve(int(frames.size() * 4));
    for (const auto& f : frames) {
        putU16(b, uint16_t(f.left));
        putU16(b, uint16_t(f.right));
    }
    return b;
}

FrameArray patternFrames(size_t n)
{
    FrameArray v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i].left = int16_t(uint16_t(i * 7));
        v[i].right = int16_t(uint16_t(-int64_t(i * 13)));
    }
    return v;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace hush::test
