#include "support/wavgen.h"

#include <QFile>
#include <cmath>
#include <numbers>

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
    fmt += s.fmtExtension;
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

QByteArray extensiblePcm()
{
    QByteArray b;
    putU16(b, 22);     // cbSize
    putU16(b, 16);     // valid bits per sample
    putU32(b, 0x3);    // channel mask: front left, front right
    putU32(b, 0x0001); // subformat GUID 00000001-0000-0010-8000-00AA00389B71: PCM
    putU16(b, 0x0000);
    putU16(b, 0x0010);
    b += QByteArray("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
    return b;
}

WavLayout extensibleLayout()
{
    WavLayout s;
    s.formatTag = 0xFFFE;
    s.fmtSize = 40;
    s.fmtExtension = extensiblePcm();
    return s;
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

FrameArray toneFrames(size_t n)
{
    FrameArray v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * double(i) / 44100.0;
        v[i] = {int16_t(std::lround(8000 * std::sin(440 * t))), int16_t(std::lround(5000 * std::sin(620 * t + 1)))};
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
