#include "wavloadcheck.h"

#include "wav/wavheader.h"
#include "wav/wavload.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace hush::fuzz {

namespace {

void expect(bool ok, const char* what, long long got = 0, long long want = 0)
{
    if (ok) return;
    std::fprintf(stderr, "wavload check failed: %s (got %lld, expected %lld)\n", what, got, want);
    std::abort();
}
#define EXPECT_EQ(got, want) expect((got) == (want), #got " == " #want, (long long)(got), (long long)(want))

// What the loader sees at offset o of a file: the byte there, zero past the end.
struct Input {
    const uint8_t* data;
    size_t size;
    uint8_t at(uint64_t o) const { return o < size ? data[o] : 0; }
    uint32_t le16(uint64_t o) const { return uint32_t(at(o)) | uint32_t(at(o + 1)) << 8; }
    uint32_t le32(uint64_t o) const { return le16(o) | le16(o + 2) << 16; }
};

// q + r/4 rounded to the nearest integer, halves to even, in integers only.
// Example: 44100 + 2/4 gives 44100, 44099 + 2/4 gives 44100, -1 + 2/4 gives 0.
int64_t roundQuarter(int64_t q, uint32_t r)
{
    if (r < 2) return q;
    if (r > 2) return q + 1;
    return q % 2 == 0 ? q : q + 1;
}

void sameHeader(const WavHeaderInfo& a, const WavHeaderInfo& b)
{
    EXPECT_EQ(int(a.verdict), int(b.verdict));
    EXPECT_EQ(a.datapos, b.datapos);
    expect(a.wavhead == b.wavhead, "the same wavhead from the first bytes and from the whole input");
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.rate, b.rate);
    EXPECT_EQ(a.dataSize, b.dataSize);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.bound, b.bound);
    EXPECT_EQ(a.playmin, b.playmin);
    EXPECT_EQ(a.playsec, b.playsec);
}

} // namespace

void checkWavLoad(const uint8_t* data, size_t size)
{
    const Input in{data, size};
    // The load reads through a QIODevice; here it is a buffer over the input
    // itself, not a copy, so a read past its end is a sanitizer's finding.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer dev(&bytes);
    expect(dev.open(QIODevice::ReadOnly), "the buffer opens");
    const WavHeaderInfo h = readWavHeader(dev);

    // Nothing past the first kHeadBytes may change the header.
    sameHeader(h, parseWavHeader(data, size));
    if (size > size_t(kHeadBytes)) sameHeader(h, parseWavHeader(data, size_t(kHeadBytes)));

    // The tag: the first "data" that starts at offset 253 or before and lies
    // wholly inside the input.
    const std::string_view head(reinterpret_cast<const char*>(data), std::min<size_t>(size, kLastTagOffset + 4));
    const size_t tag = head.find("data");
    if (tag == std::string_view::npos) {
        EXPECT_EQ(int(h.verdict), int(WavVerdict::NoDataTag));
        return;
    }
    EXPECT_EQ(h.datapos, int64_t(tag) + 1);
    expect(h.datapos >= 1 && h.datapos <= kLastTagOffset + 1, "datapos in 1..254", h.datapos);
    EXPECT_EQ(h.wavhead.size(), size_t(h.datapos) + 7);
    EXPECT_EQ(h.firstFrameOffset(), int64_t(tag) + 8);
    for (size_t i = 0; i < h.wavhead.size(); ++i) EXPECT_EQ(h.wavhead[i], in.at(i));

    // The fixed fields end at byte 35.
    if (tag + 8 < 36) {
        EXPECT_EQ(int(h.verdict), int(WavVerdict::Failure));
        EXPECT_EQ(int(h.fault), int(LoadFault::HeaderTooShort));
        return;
    }
    EXPECT_EQ(h.channels, in.le16(22));
    EXPECT_EQ(h.bits, in.le16(34));
    const uint32_t rate = in.le32(24);
    if (rate == 0 || rate > uint32_t(std::numeric_limits<int32_t>::max())) {
        EXPECT_EQ(int(h.verdict), int(WavVerdict::Failure));
        EXPECT_EQ(int(h.fault), int(rate == 0 ? LoadFault::RateZero : LoadFault::RateTooLarge));
        return;
    }
    EXPECT_EQ(h.rate, int64_t(rate));
    expect(h.rate > 0, "rate > 0", h.rate);

    const uint32_t dataSize = in.le32(tag + 4);
    EXPECT_EQ(h.dataSize, dataSize);
    const int64_t frames = roundQuarter(dataSize / 4, dataSize % 4);
    const int64_t bound = roundQuarter(int64_t(dataSize / 4) - 1, dataSize % 4);
    EXPECT_EQ(h.frames, frames);
    EXPECT_EQ(h.bound, bound);
    expect(bound >= -1 && bound <= frames, "bound in -1..frames", bound, frames);
    const int64_t seconds = frames / rate;
    EXPECT_EQ(h.playmin, seconds / 60);
    EXPECT_EQ(h.playsec, seconds % 60);

    const WavVerdict verdict = frames < int64_t(rate)                       ? WavVerdict::UnderOneSecond
                               : (h.channels != 2 || h.bits != 16)          ? WavVerdict::NotStereo16
                                                                            : WavVerdict::Accepted;
    EXPECT_EQ(int(h.verdict), int(verdict));
    if (verdict != WavVerdict::Accepted) {
        EXPECT_EQ(loadBytes(h, int64_t(size)), uint64_t(size));
        return;
    }
    const uint64_t frameBytes = uint64_t(bound + 1) * 4;
    EXPECT_EQ(h.framesHeld(), bound + 1);
    EXPECT_EQ(loadBytes(h, int64_t(size)), std::max<uint64_t>(size, frameBytes));

    // The header a save of this recording would start with; none when the
    // RIFF size, dataSize + 36, would not fit in 32 bits. The extensible
    // format tag is written as PCM.
    const std::optional<WavHeader44> out = makehead(h.wavhead, h.dataSize);
    EXPECT_EQ(out.has_value(), uint64_t(dataSize) + 36 <= UINT32_MAX);
    const bool extensible = in.le16(20) == 0xFFFE;
    for (int i = 0; out && i < 36; ++i) {
        if (i >= 4 && i < 8) continue;
        const int want = i == 16 ? 16 : extensible && i == 20 ? 1 : extensible && i == 21 ? 0 : in.at(uint64_t(i));
        EXPECT_EQ((*out)[size_t(i)], want);
    }
    if (out) {
        EXPECT_EQ(getLE32(out->data() + 4), dataSize + 36);
        expect(std::string_view(reinterpret_cast<const char*>(out->data() + 36), 4) == "data", "data tag at 36");
        EXPECT_EQ(getLE32(out->data() + 40), dataSize);
    }

    if (frameBytes > kMaxFrameBytes) return;
    FrameArray got;
    LoadFailure failure;
    expect(readWavFrames(dev, h, got, &failure), "frames read from a buffer");
    EXPECT_EQ(got.size(), uint64_t(bound + 1));
    // Frame i is the 4 bytes at datapos + 7 + 4i, zero past the input's end.
    const uint64_t first = tag + 8;
    for (size_t i = 0; i < got.size(); ++i) {
        const uint64_t o = first + 4 * uint64_t(i);
        EXPECT_EQ(uint16_t(got[i].left), in.le16(o));
        EXPECT_EQ(uint16_t(got[i].right), in.le16(o + 2));
    }
}

} // namespace hush::fuzz
