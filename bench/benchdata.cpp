#include "benchdata.h"

#include "wav/wavheader.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <cmath>
#include <numbers>

namespace hush::bench {

namespace {

bool smallMode = false;

std::vector<SampleFrame> generate(int64_t n)
{
    // A sine table and 32-bit phase accumulators: cheap enough for 158
    // million frames.
    static const std::array<float, 4096> sine = [] {
        std::array<float, 4096> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = float(std::sin(2 * std::numbers::pi * double(i) / 4096.0));
        return t;
    }();
    const auto inc = [](double hz) { return uint32_t(hz / kRate * 4294967296.0); };
    uint32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, swell = 0, noise = 12345;
    const uint32_t i1 = inc(220), i2 = inc(331), i3 = inc(147), i4 = inc(523), iSwell = inc(0.05);
    std::vector<SampleFrame> v{size_t(n), SampleFrame{}};
    for (int64_t i = 0; i < n; ++i) {
        const float env = 0.55f + 0.45f * sine[(swell += iSwell) >> 20];
        noise = noise * 1664525u + 1013904223u;
        const float hiss = float(int(noise >> 23) - 256);
        const float l = env * (14000 * sine[(p1 += i1) >> 20] + 6000 * sine[(p2 += i2) >> 20]) + hiss;
        const float r = env * (12000 * sine[(p3 += i3) >> 20] + 7000 * sine[(p4 += i4) >> 20]) - hiss;
        v[size_t(i)] = {int16_t(l), int16_t(r)};
        if (i % (3 * kRate + 1234) == 1000) v[size_t(i)] = {32767, -32768};
    }
    return v;
}

} // namespace

void setSmall(bool s) { smallMode = s; }
bool small() { return smallMode; }

int64_t longSeconds() { return smallMode ? 60 : 3600; }

const std::vector<SampleFrame>& longRecording()
{
    static const std::vector<SampleFrame> v = generate(longSeconds() * kRate);
    return v;
}

const std::vector<SampleFrame>& shortRecording()
{
    static const std::vector<SampleFrame> v = generate(10 * kRate);
    return v;
}

QString scratchFile(const QString& name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

bool writeWavFile(const QString& path, std::span<const SampleFrame> frames, uint32_t rate)
{
    const uint32_t bytes = uint32_t(frames.size() * sizeof(SampleFrame));
    uint8_t h[44];
    std::memcpy(h, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0", 24);
    putLE32(h + 4, bytes + 36);
    putLE32(h + 24, rate);
    putLE32(h + 28, rate * 4);
    putLE32(h + 32, 4 | 16 << 16);
    std::memcpy(h + 36, "data", 4);
    putLE32(h + 40, bytes);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(h), 44) == 44 &&
           f.write(reinterpret_cast<const char*>(frames.data()), bytes) == qint64(bytes);
}

QString longWavFile()
{
    static const QString path = [] {
        const QString p = scratchFile(QStringLiteral("long.wav"));
        if (!writeWavFile(p, longRecording(), kRate)) qFatal("cannot write %s", qPrintable(p));
        return p;
    }();
    return path;
}

QString duration(int64_t frames)
{
    const int64_t s = frames / kRate;
    if (s >= 3600 && s % 3600 == 0) return QStringLiteral("%1 h").arg(s / 3600);
    if (s >= 60 && s % 60 == 0) return QStringLiteral("%1 min").arg(s / 60);
    if (frames % kRate == 0) return QStringLiteral("%1 s").arg(s);
    return QStringLiteral("%1 frames").arg(frames);
}

} // namespace hush::bench
