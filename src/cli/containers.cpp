#include "cli/containers.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

namespace hush::cli {

namespace {

// Reads n bytes at `offset`; false when the device holds fewer.
bool readAt(QIODevice& dev, int64_t offset, void* to, int64_t n)
{
    return offset >= 0 && dev.seek(offset) && dev.read(static_cast<char*>(to), n) == n;
}

uint64_t number(const uint8_t* p, int bytes, ByteOrder order)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(p[order == ByteOrder::Little ? i : bytes - 1 - i]) << (8 * i);
    return v;
}

// The tail that Wave64 gives every chunk GUID after its four characters.
constexpr uint8_t kW64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint8_t kW64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

std::optional<SampleLayout> wave64(QIODevice& dev, int64_t fileSize)
{
    SampleLayout l;
    bool found = false;
    for (int64_t pos = 40; pos + 24 <= fileSize;) {
        uint8_t h[24];
        if (!readAt(dev, pos, h, 24)) return std::nullopt;
        const uint64_t total = number(h + 16, 8, ByteOrder::Little); // the 24-byte header included
        if (total < 24) return std::nullopt;
        std::string id(reinterpret_cast<const char*>(h), 4);
        if (std::memcmp(h + 4, kW64Tail, 12) != 0 && id != "riff") id = "guid";
        const int64_t size = int64_t(std::min<uint64_t>(total - 24, uint64_t(fileSize - pos - 24)));
        l.chunks.push_back({id, pos, size});
        if (id == "data" && !found) {
            found = true;
            l.dataOffset = pos + 24;
            l.dataBytes = size;
        }
        if (total - 24 > uint64_t(size)) break;
        pos += int64_t((total + 7) / 8 * 8);
    }
    if (!found) return std::nullopt;
    return l;
}

} // namespace

std::optional<SampleLayout> sampleLayout(QIODevice& dev)
{
    const int64_t fileSize = dev.size();
    uint8_t head[16];
    if (!readAt(dev, 0, head, 16)) return std::nullopt;
    if (std::memcmp(head, kW64Riff, 16) == 0) return wave64(dev, fileSize);

    SampleLayout l;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool rifx = std::memcmp(head, "RIFX", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool rf64 = (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0) &&
                      std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !rifx && !rf64 && !aiff) return std::nullopt;
    const ByteOrder order = rifx || aiff ? ByteOrder::Big : ByteOrder::Little;
    l.order = order;
    l.riffWave = riff;

    bool found = false;
    int64_t rf64Data = -1; // the data size of an RF64 file's ds64 chunk
    for (int64_t pos = 12; pos + 8 <= fileSize;) {
        uint8_t h[8];
        if (!readAt(dev, pos, h, 8)) return std::nullopt;
        const std::string id(reinterpret_cast<const char*>(h), 4);
        int64_t claimed = int64_t(number(h + 4, 4, order));
        if (rf64 && id == "ds64") {
            uint8_t d[16];
            if (claimed >= 16 && readAt(dev, pos + 8, d, 16)) rf64Data = int64_t(number(d + 8, 8, ByteOrder::Little) & 0x7FFFFFFFFFFFFFFF);
        }
        if (rf64 && id == "data" && claimed == 0xFFFFFFFF && rf64Data >= 0) claimed = rf64Data;
        const int64_t size = std::min(claimed, fileSize - pos - 8);
        if (size < 0) return std::nullopt;
        l.chunks.push_back({id, pos, size});
        if (!found && id == "data" && !aiff) {
            found = true;
            l.dataOffset = pos + 8;
            l.dataBytes = size;
        }
        if (!found && id == "SSND" && aiff) {
            uint8_t s[4];
            if (size < 8 || !readAt(dev, pos + 8, s, 4)) return std::nullopt;
            const int64_t skip = int64_t(number(s, 4, ByteOrder::Big));
            if (skip > size - 8) return std::nullopt;
            found = true;
            l.dataOffset = pos + 16 + skip;
            l.dataBytes = size - 8 - skip;
        }
        if (aiff && id == "COMM" && size >= 22) {
            // AIFC names its encoding after the 18 bytes of AIFF's COMM (and
            // libsndfile reads it wherever the chunk is that long, even in a
            // plain AIFF form): "sowt", "42n1" and "23ni" are little-endian
            // PCM of 16, 24 and 32 bits, every other one big-endian.
            uint8_t c[4];
            if (readAt(dev, pos + 8 + 18, c, 4) &&
                (std::memcmp(c, "sowt", 4) == 0 || std::memcmp(c, "42n1", 4) == 0 || std::memcmp(c, "23ni", 4) == 0))
                l.order = ByteOrder::Little;
        }
        if (claimed > size) break;
        pos += 8 + claimed + (claimed & 1);
    }
    if (!found) return std::nullopt;
    return l;
}

QString containerKind(QIODevice& dev)
{
    uint8_t h[16];
    if (!readAt(dev, 0, h, 12)) return {};
    const auto is = [&](int at, const char* tag) { return std::memcmp(h + at, tag, 4) == 0; };
    if ((is(0, "RIFF") || is(0, "RIFX") || is(0, "RF64") || is(0, "BW64")) && is(8, "WAVE")) return QStringLiteral("WAV");
    if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) return QStringLiteral("AIFF");
    if (is(0, "fLaC") || std::memcmp(h, "ID3", 3) == 0) return QStringLiteral("FLAC");
    if (readAt(dev, 0, h, 16) && std::memcmp(h, kW64Riff, 16) == 0) return QStringLiteral("Wave64");
    return {};
}

QString foreignWaveFormat(QIODevice& dev)
{
    const std::optional<SampleLayout> l = sampleLayout(dev);
    if (!l || l->order != ByteOrder::Little) return {}; // RIFX: libsndfile's own refusal names it
    uint8_t head[4];
    const bool w64 = readAt(dev, 0, head, 4) && std::memcmp(head, "riff", 4) == 0;
    for (const ContainerChunk& c : l->chunks) {
        if (c.id != "fmt ") continue;
        uint8_t f[40] = {};
        const int64_t body = c.offset + (w64 ? 24 : 8);
        if (c.size < 2 || !readAt(dev, body, f, std::min<int64_t>(c.size, 40))) return {};
        const unsigned tag = f[0] | f[1] << 8;
        if (tag == 1 || tag == 3) return {};
        if (tag == 0xFFFE && c.size >= 40) {
            // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT: the tag, then 00000000-0010-0080-00AA-00389B71.
            static const uint8_t kBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            const unsigned sub = f[24] | f[25] << 8;
            if ((sub == 1 || sub == 3) && std::memcmp(f + 26, kBase, 14) == 0) return {};
            return QCoreApplication::translate("hushpad-cli", "0xFFFE（拡張形式）のサブフォーマット 0x%1")
                .arg(sub, 4, 16, QLatin1Char('0'));
        }
        static const std::pair<unsigned, const char*> kNames[] = { { 0x0002, "Microsoft ADPCM" }, { 0x0006, "A-law" },
            { 0x0007, "µ-law" }, { 0x0011, "IMA ADPCM" }, { 0x0031, "GSM 6.10" }, { 0x0040, "G.721 ADPCM" },
            { 0x0050, "MPEG" }, { 0x0055, "MP3" }, { 0x0092, "AC-3" }, { 0x0161, "WMA" }, { 0x2000, "AC-3" },
            { 0xFFFE, QT_TRANSLATE_NOOP("hushpad-cli", "拡張形式") } };
        QString text = QStringLiteral("0x%1").arg(tag, 4, 16, QLatin1Char('0'));
        for (const auto& [code, name] : kNames)
            if (code == tag) text += QStringLiteral(" ") + QCoreApplication::translate("hushpad-cli", name);
        return text;
    }
    return {};
}

bool onlyFormatAndData(const SampleLayout& layout)
{
    if (!layout.riffWave) return false;
    for (const ContainerChunk& c : layout.chunks)
        if (c.id != "fmt " && c.id != "data") return false;
    return true;
}

std::optional<FlacLayout> flacLayout(QIODevice& dev)
{
    FlacLayout l;
    int64_t pos = 0;
    uint8_t h[10];
    if (!readAt(dev, 0, h, 4)) return std::nullopt;
    if (std::memcmp(h, "ID3", 3) == 0) {
        if (!readAt(dev, 0, h, 10)) return std::nullopt;
        // A synchsafe size: seven bits a byte; a footer adds ten bytes more.
        const int64_t size = int64_t(h[6] & 0x7F) << 21 | int64_t(h[7] & 0x7F) << 14 | int64_t(h[8] & 0x7F) << 7 |
                             int64_t(h[9] & 0x7F);
        pos = 10 + size + ((h[5] & 0x10) ? 10 : 0);
        if (!dev.seek(0)) return std::nullopt;
        l.prefix = dev.read(pos);
        if (l.prefix.size() != pos || !readAt(dev, pos, h, 4)) return std::nullopt;
    }
    if (std::memcmp(h, "fLaC", 4) != 0) return std::nullopt;
    pos += 4;
    for (bool last = false; !last;) {
        if (!readAt(dev, pos, h, 4)) return std::nullopt;
        last = (h[0] & 0x80) != 0;
        const int64_t size = int64_t(number(h + 1, 3, ByteOrder::Big));
        FlacBlock b;
        b.type = h[0] & 0x7F;
        if (b.type == 127 || pos + 4 + size > dev.size()) return std::nullopt;
        b.body.resize(qsizetype(size));
        if (size > 0 && !readAt(dev, pos + 4, b.body.data(), size)) return std::nullopt;
        l.blocks.push_back(std::move(b));
        pos += 4 + size;
    }
    if (l.blocks.empty() || l.blocks[0].type != 0) return std::nullopt;
    l.audioOffset = pos;
    return l;
}

QByteArray mergedFlacHead(const FlacLayout& original, const FlacLayout& encoded)
{
    std::vector<const FlacBlock*> blocks;
    for (const FlacBlock& b : encoded.blocks)
        if (b.type == 0) blocks.push_back(&b);
    for (const FlacBlock& b : original.blocks)
        if (b.type != 0 && b.type != 3) blocks.push_back(&b);
    for (const FlacBlock& b : encoded.blocks)
        if (b.type == 3) blocks.push_back(&b);
    QByteArray out = original.prefix + QByteArray("fLaC");
    for (size_t i = 0; i < blocks.size(); ++i) {
        const FlacBlock& b = *blocks[i];
        const auto size = uint32_t(b.body.size());
        out += char(b.type | (i + 1 == blocks.size() ? 0x80 : 0));
        out += char(size >> 16);
        out += char(size >> 8);
        out += char(size);
        out += b.body;
    }
    return out;
}

} // namespace hush::cli
