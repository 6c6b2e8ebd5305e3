#pragma once
// Builds WAV files for tests, byte by byte, so that every odd layout a test
// needs (extra chunks, odd sizes, foreign formats, truncation) is written out
// in the test itself.

#include "base/frames.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace hush::test {

void putU16(QByteArray& b, uint16_t v);
void putU32(QByteArray& b, uint32_t v);

struct WavLayout {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t fmtSize = 16;          // 18 adds a zero cbSize
    QByteArray fmtExtension;        // fmt bytes after the first 16, e.g. extensiblePcm()
    QByteArray chunksBeforeData;    // raw bytes, e.g. a LIST chunk
    std::optional<uint32_t> dataSize; // default: the bytes of `data`
    QByteArray data;                // the data chunk's bytes
    QByteArray trailer;             // bytes after the data chunk
    std::optional<uint32_t> riffSize; // default: total - 8
};

QByteArray makeWav(const WavLayout& layout);

// The 24 bytes that follow the first 16 in the 40-byte fmt chunk of the
// extensible format (tag 0xFFFE) for 16-bit stereo PCM: cbSize 22, 16 valid
// bits, front left and right, and the PCM subformat.
QByteArray extensiblePcm();
// A layout in that format: tag 0xFFFE, a 40-byte fmt chunk.
WavLayout extensibleLayout();

// Interleaved little-endian bytes of stereo frames.
QByteArray frameBytes(const FrameArray& frames);
// n frames with a recognisable pattern: left = i * 7, right = -(i * 13), wrapping.
FrameArray patternFrames(size_t n);
// n frames of a tone at 44100 frames a second, another in each channel:
// left 8000 sin(2 pi 440 t), right 5000 sin(2 pi 620 t + 1).
FrameArray toneFrames(size_t n);
// A chunk with a 4-character id and a body (padded to even length).
QByteArray chunk(const char id[4], const QByteArray& body);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace hush::test
