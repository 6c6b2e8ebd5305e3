#include "cli/sound.h"

#include "cli/containers.h"
#include "state/rounding.h"
#include "texts/loadtexts.h"

#include "cli/stop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <sndfile.h>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace hush::cli {

namespace {

// libsndfile's reads and writes sent to a QIODevice, so that the same code
// reads a file or bytes in memory. The position is kept here: like a file's,
// it may lie past the end, where reads find nothing (a QBuffer refuses such
// a seek, and libsndfile would read on from where it was).
struct Io {
    QIODevice* dev = nullptr;
    qint64 pos = 0;
    QString writeFault; // the first failed write's reason: libsndfile's own error may not tell it
    bool at() { return pos <= dev->size() && dev->seek(pos); }
};
sf_count_t ioLength(void* io) { return static_cast<Io*>(io)->dev->size(); }
sf_count_t ioSeek(sf_count_t offset, int whence, void* p)
{
    auto* io = static_cast<Io*>(p);
    const sf_count_t base = whence == SEEK_CUR ? io->pos : whence == SEEK_END ? io->dev->size() : 0;
    if (base + offset < 0) return -1;
    io->pos = base + offset;
    return io->pos;
}
sf_count_t ioRead(void* to, sf_count_t n, void* p)
{
    auto* io = static_cast<Io*>(p);
    const qint64 got = io->at() ? io->dev->read(static_cast<char*>(to), n) : 0;
    if (got > 0) io->pos += got;
    return got < 0 ? 0 : got;
}
bool putAt(QIODevice& to, qint64 at, const char* data, qint64 n, QString* why);
sf_count_t ioWrite(const void* from, sf_count_t n, void* p)
{
    auto* io = static_cast<Io*>(p);
    QString why;
    if (!putAt(*io->dev, io->pos, static_cast<const char*>(from), n, &why)) {
        if (io->writeFault.isEmpty()) io->writeFault = why;
        return 0;
    }
    io->pos += n;
    return n;
}
sf_count_t ioTell(void* io) { return static_cast<Io*>(io)->pos; }
SF_VIRTUAL_IO g_io{ioLength, ioSeek, ioRead, ioWrite, ioTell};

struct SndFile {
    SNDFILE* f = nullptr;
    ~SndFile()
    {
        if (f) sf_close(f);
    }
};

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Writes all n bytes at byte `at` of `to` and leaves its position after
// them. A file's descriptor is written directly, so that a failure carries
// the system's own reason in the locale's words (a full disk takes what fits,
// and the call for the rest fails with ENOSPC); any other device through
// QIODevice. False with *why on any failure.
bool putAt(QIODevice& to, qint64 at, const char* data, qint64 n, QString* why)
{
    auto* file = qobject_cast<QFileDevice*>(&to);
    if (file && file->handle() >= 0 && (file->openMode() & QIODevice::Unbuffered)) {
        for (qint64 done = 0; done < n;) {
            const ssize_t w = ::pwrite(file->handle(), data + done, size_t(n - done), off_t(at + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                *why = systemText(w < 0 ? errno : ENOSPC);
                return false;
            }
            done += w;
        }
        if (!to.seek(at + n)) {
            *why = to.errorString();
            return false;
        }
        return true;
    }
    if (!to.seek(at)) {
        *why = to.errorString();
        return false;
    }
    for (qint64 done = 0; done < n;) {
        const qint64 w = to.write(data + done, n - done);
        if (w <= 0) {
            *why = to.errorString();
            return false;
        }
        done += w;
    }
    return true;
}

QString formatName(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return QStringLiteral("0x%1").arg(format, 0, 16);
    return QString::fromUtf8(info.name);
}

int bytesPerSample(SampleFormat f)
{
    switch (f) {
    case SampleFormat::Pcm16: return 2;
    case SampleFormat::Pcm24: return 3;
    case SampleFormat::Pcm32:
    case SampleFormat::Float: return 4;
    case SampleFormat::Double: return 8;
    }
    return 0;
}

// Calls fn with a value of the type a format's samples are held in:
// int16_t; int32_t for 24 and 32-bit (a 24-bit sample in the upper three
// bytes, as libsndfile gives it); float; double.
template <class F>
decltype(auto) withType(SampleFormat format, F&& fn)
{
    switch (format) {
    case SampleFormat::Pcm16: return fn(int16_t{});
    case SampleFormat::Pcm24:
    case SampleFormat::Pcm32: return fn(int32_t{});
    case SampleFormat::Float: return fn(float{});
    case SampleFormat::Double: break;
    }
    return fn(double{});
}

// A sample's value from its `width` bytes in a file: a 24-bit little-endian
// 0x56 0x34 0x12 is 0x123456, held as 0x12345600.
template <class T>
inline T fromBytes(const uint8_t* p, int width, bool big)
{
    uint64_t v = 0;
    if (!big && width == 3) { // the common case of a 24-bit master, spelt out
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    } else if (!big && width == int(sizeof(T)) && std::endian::native == std::endian::little) {
        T x;
        std::memcpy(&x, p, sizeof x);
        return x;
    } else {
        for (int k = 0; k < width; ++k) v |= uint64_t(p[big ? width - 1 - k : k]) << (8 * k);
    }
    if constexpr (std::is_same_v<T, float>) return std::bit_cast<float>(uint32_t(v));
    else if constexpr (std::is_same_v<T, double>) return std::bit_cast<double>(v);
    else if constexpr (std::is_same_v<T, int16_t>) return int16_t(uint16_t(v));
    else return int32_t(width == 3 ? uint32_t(v) << 8 : uint32_t(v));
}

template <class T>
void toBytes(T value, uint8_t* p, int width, bool big)
{
    uint64_t v = 0;
    if constexpr (std::is_same_v<T, float>) v = std::bit_cast<uint32_t>(value);
    else if constexpr (std::is_same_v<T, double>) v = std::bit_cast<uint64_t>(value);
    else if constexpr (std::is_same_v<T, int16_t>) v = uint16_t(value);
    else v = width == 3 ? uint32_t(value) >> 8 : uint32_t(value);
    for (int k = 0; k < width; ++k) p[big ? width - 1 - k : k] = uint8_t(v >> (8 * k));
}

// Sample i of `sound` (interleaved) in its held type, wherever it is kept.
template <class T>
inline T held(const Sound& sound, int64_t i)
{
    if (uint8_t* b = sound.bytes.data()) {
        const int w = bytesPerSample(sound.format);
        return fromBytes<T>(b + i * w, w, sound.bigEndian);
    }
    return std::get<SampleArray<T>>(sound.samples)[size_t(i)];
}

template <class T>
void hold(Sound& sound, int64_t i, T v)
{
    if (uint8_t* b = sound.bytes.data()) {
        const int w = bytesPerSample(sound.format);
        toBytes<T>(v, b + i * w, w, sound.bigEndian);
        return;
    }
    std::get<SampleArray<T>>(sound.samples)[size_t(i)] = v;
}

// The bytes of sample i of `sound` as its file stores them.
void encode(const Sound& sound, int64_t i, ByteOrder order, uint8_t* to)
{
    withType(sound.format, [&](auto zero) {
        using T = decltype(zero);
        toBytes<T>(held<T>(sound, i), to, bytesPerSample(sound.format), order == ByteOrder::Big);
    });
}

// libsndfile's read of n frames into `to`, in the type `to` holds.
template <class T>
sf_count_t readFrames(SNDFILE* f, T* to, sf_count_t n)
{
    if constexpr (std::is_same_v<T, int16_t>) return sf_readf_short(f, to, n);
    else if constexpr (std::is_same_v<T, int32_t>) return sf_readf_int(f, to, n);
    else if constexpr (std::is_same_v<T, float>) return sf_readf_float(f, to, n);
    else return sf_readf_double(f, to, n);
}

// How libsndfile's reading of frames [from, to) compares with the samples
// `sound` holds in the file's bytes: -1 when any differs (bit for bit, a
// float's NaN included), -2 when the file was cut short under them, else
// how many of them would read otherwise in the other byte order (0 for
// silence, whose bytes read alike either way).
template <class T>
int64_t compareWithLibsndfile(SNDFILE* f, const Sound& sound, int64_t from, int64_t to)
{
    SampleArray<T> read(size_t((to - from) * sound.channels));
    if (sf_seek(f, from, SEEK_SET) != from) return -1;
    if (readFrames(f, read.data(), to - from) != to - from) return -1;
    const int w = bytesPerSample(sound.format);
    int64_t telling = 0;
    const bool intact = sound.touch([&] {
        for (size_t k = 0; k < read.size(); ++k) {
            const uint8_t* p = sound.bytes.data() + (from * sound.channels + int64_t(k)) * w;
            const T mine = fromBytes<T>(p, w, sound.bigEndian), other = fromBytes<T>(p, w, !sound.bigEndian);
            if (std::memcmp(&mine, &read[k], sizeof(T)) != 0) {
                telling = -1;
                return;
            }
            telling += std::memcmp(&mine, &other, sizeof(T)) != 0;
        }
    });
    return intact ? telling : -2;
}

// Reads `frames` frames into `to`, which holds room for some of them at
// first and doubles when a read needs more.
template <class T>
bool readAll(SNDFILE* f, SampleArray<T>& to, int64_t frames, int channels, int64_t* got)
{
    constexpr int64_t kBlock = 1 << 16;
    *got = 0;
    while (*got < frames) {
        const int64_t n = std::min(kBlock, frames - *got);
        if (size_t((*got + n) * channels) > to.size())
            to.resize(size_t(std::min(frames, std::max(2 * *got, *got + n)) * channels));
        const sf_count_t r = readFrames(f, to.data() + *got * channels, n);
        if (r <= 0) return false;
        *got += r;
    }
    return true;
}

template <class T>
bool writeAll(SNDFILE* f, const SampleArray<T>& from, int64_t frames, int channels)
{
    constexpr int64_t kBlock = 1 << 16;
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(kBlock, frames - done);
        const T* at = from.data() + done * channels;
        sf_count_t w = 0;
        if constexpr (std::is_same_v<T, int16_t>) w = sf_writef_short(f, at, n);
        else if constexpr (std::is_same_v<T, int32_t>) w = sf_writef_int(f, at, n);
        else if constexpr (std::is_same_v<T, float>) w = sf_writef_float(f, at, n);
        else w = sf_writef_double(f, at, n);
        if (w != n || stopRequested()) return false;
        done += n;
    }
    return true;
}

// Copies `bytes` from `offset` in `from` to `to` at its position, left after
// them. Between two files the kernel copies (copy_file_range), which spares
// the bytes a trip through this process; otherwise through a buffer. An
// input that ends early was cut short meanwhile: that is its fault.
bool copyBytes(QIODevice& from, int64_t offset, int64_t bytes, QIODevice& to, SoundFault* fault)
{
    const auto inputChanged = [&] {
        fault->text = inputChangedText();
        fault->inputChanged = true;
        return false;
    };
    auto* source = qobject_cast<QFileDevice*>(&from);
    auto* target = qobject_cast<QFileDevice*>(&to);
    if (source && target && source->handle() >= 0 && target->handle() >= 0 && (target->openMode() & QIODevice::Unbuffered)) {
        loff_t in = offset, out = to.pos();
        int64_t left = bytes;
        int err = 0;
        while (left > 0 && !stopRequested()) {
            const ssize_t n = ::copy_file_range(source->handle(), &in, target->handle(), &out, size_t(std::min<int64_t>(left, 1 << 26)), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return inputChanged();
            if (n < 0) {
                err = errno;
                break;
            }
            left -= n;
        }
        if (stopRequested()) {
            fault->text = stoppedText();
            return false;
        }
        if (left == 0) return to.seek(out);
        // The kernel cannot copy between these two (another file system on
        // an old kernel, a special file): through a buffer. Once it has
        // begun, its failure is the output's, in the system's words.
        if (left < bytes || (err != EXDEV && err != EINVAL && err != EOPNOTSUPP && err != ENOSYS && err != EBADF)) {
            fault->text = systemText(err);
            return false;
        }
    }
    if (!from.seek(offset)) {
        fault->text = QCoreApplication::translate("hushpad-cli", "入力ファイルの読み込み位置へ移動できません");
        return false;
    }
    QByteArray buf(1 << 22, Qt::Uninitialized);
    qint64 at = to.pos();
    while (bytes > 0) {
        if (stopRequested()) {
            fault->text = stoppedText();
            return false;
        }
        const qint64 got = from.read(buf.data(), std::min<int64_t>(bytes, buf.size()));
        if (got == 0) return inputChanged();
        if (got < 0) {
            fault->text = QCoreApplication::translate("hushpad-cli", "入力ファイルを読み直せません: %1")
                              .arg(from.errorString());
            return false;
        }
        if (!putAt(to, at, buf.constData(), got, &fault->text)) return false;
        at += got;
        bytes -= got;
    }
    return true;
}

// A file of its own for the encoder, with no name in any folder: nothing
// of it is left when the process ends, however it ends.
bool openUnnamed(QFile& file, QString* why)
{
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) { // a file system without O_TMPFILE: named, and unnamed at once
        QByteArray name = dir + "/hushpad-flac-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.constData());
    }
    if (fd < 0) {
        *why = systemText(errno);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *why = file.errorString();
        return false;
    }
    return true;
}

// CRC-8 of a FLAC frame header (polynomial x^8 + x^2 + x + 1).
uint8_t crc8(const uint8_t* p, size_t n)
{
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = uint8_t(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}

// A fixed-block FLAC frame's header: its frame number, block size and length.
struct FrameHead {
    int64_t number = 0;
    int block = 0;
    int size = 0;
};

// The frame header at p (n bytes available), or nothing when p holds none
// (its CRC-8 included).
std::optional<FrameHead> frameHeader(const uint8_t* p, size_t n)
{
    if (n < 6 || p[0] != 0xFF || p[1] != 0xF8 || (p[3] & 1) != 0) return std::nullopt;
    size_t at = 4;
    // The frame number, UTF-8 coded: 0x3F 0x80-style continuation bytes.
    int extra = 0;
    uint64_t number = p[at];
    if (p[at] < 0x80) extra = 0;
    else if ((p[at] & 0xE0) == 0xC0) extra = 1, number &= 0x1F;
    else if ((p[at] & 0xF0) == 0xE0) extra = 2, number &= 0x0F;
    else if ((p[at] & 0xF8) == 0xF0) extra = 3, number &= 0x07;
    else if ((p[at] & 0xFC) == 0xF8) extra = 4, number &= 0x03;
    else if ((p[at] & 0xFE) == 0xFC) extra = 5, number &= 0x01;
    else return std::nullopt;
    ++at;
    if (at + size_t(extra) + 3 > n) return std::nullopt;
    for (int k = 0; k < extra; ++k, ++at) {
        if ((p[at] & 0xC0) != 0x80) return std::nullopt;
        number = number << 6 | (p[at] & 0x3F);
    }
    const int sizeCode = p[2] >> 4, rateCode = p[2] & 0x0F;
    int block = 0;
    if (sizeCode == 1) block = 192;
    else if (sizeCode >= 2 && sizeCode <= 5) block = 576 << (sizeCode - 2);
    else if (sizeCode == 6) block = p[at++] + 1;
    else if (sizeCode == 7) block = (p[at] << 8 | p[at + 1]) + 1, at += 2;
    else if (sizeCode >= 8) block = 256 << (sizeCode - 8);
    else return std::nullopt;
    if (rateCode == 12) at += 1;
    else if (rateCode == 13 || rateCode == 14) at += 2;
    else if (rateCode == 15) return std::nullopt;
    if (at + 1 > n || crc8(p, at) != p[at]) return std::nullopt;
    return FrameHead{int64_t(number), block, int(at + 1)};
}

// A SEEKTABLE block for the encoded stream of `file` (its audio from
// `audioOffset`, fixed blocks of `block` frames): a point every `every`
// frames, each at the frame that holds that frame. Frames are found by
// their headers, checked by their CRC and by the frame number looked for.
// Example: 10 s at 44,100 with blocks of 4096 puts the point for frame
// 441,000 at frame 107 (438,272). Nothing when a frame is not found.
std::optional<QByteArray> seekTable(QFile& file, int64_t audioOffset, int64_t frames, int block, int64_t every)
{
    if (block <= 0 || frames <= 0) return std::nullopt;
    const int64_t size = file.size();
    uchar* map = file.map(0, size);
    if (!map) return std::nullopt;
    QByteArray table;
    const auto put = [&](uint64_t v, int bytes) {
        for (int k = bytes - 1; k >= 0; --k) table += char(v >> (8 * k));
    };
    int64_t at = audioOffset;
    bool ok = true;
    for (int64_t target = 0; target < frames && ok; target += every) {
        const int64_t wanted = target / block;
        ok = false;
        for (; at + 6 <= size; ++at) {
            const uint8_t* p = static_cast<const uint8_t*>(std::memchr(map + at, 0xFF, size_t(size - at)));
            if (!p) break;
            at = p - map;
            const auto h = frameHeader(p, size_t(size - at));
            if (h && h->number == wanted) {
                put(uint64_t(wanted * block), 8);
                put(uint64_t(at - audioOffset), 8);
                put(uint64_t(std::min<int64_t>(h->block, frames - wanted * block)), 2);
                ok = true;
                break;
            }
        }
    }
    file.unmap(map);
    if (!ok) return std::nullopt;
    return table;
}

// libFLAC's level for re-encoding a FLAC file: 8 when its encoder used
// linear prediction of an order above 8 (levels 7 and 8 go up to 12, the
// levels below to 8 at most), else the default level 5. The orders are read
// from the first subframe of the frames found in eight stretches of 64 KiB
// spread over the file's audio. Re-encoding a level-8 file at level 5 made
// it 9 % larger; level 8 takes about four times as long to encode.
int encoderLevel(QIODevice& in, int64_t audioOffset)
{
    const int64_t size = in.size();
    constexpr int64_t kStretch = 1 << 16;
    QByteArray buf;
    int order = 0;
    for (int k = 0; k < 8 && order <= 8; ++k) {
        const int64_t at = audioOffset + (size - audioOffset - kStretch) * k / 7;
        if (at < audioOffset || !in.seek(at)) continue;
        buf = in.read(kStretch);
        const auto* p = reinterpret_cast<const uint8_t*>(buf.constData());
        for (qsizetype i = 0; i + 16 < buf.size(); ++i) {
            if (p[i] != 0xFF) continue;
            const auto h = frameHeader(p + i, size_t(buf.size() - i));
            if (!h || i + h->size >= buf.size()) continue;
            const uint8_t sub = p[i + h->size];
            if ((sub & 0x80) == 0 && (sub & 0x40) != 0) order = std::max(order, ((sub >> 1) & 0x1F) + 1);
            i += h->size;
        }
    }
    return order > 8 ? 8 : 5;
}

// The STREAMINFO's smallest and largest block sizes.
std::pair<int, int> blockSizes(const FlacLayout& l)
{
    const QByteArray& b = l.blocks[0].body;
    if (b.size() < 4) return {0, 0};
    const auto u = [&](int i) { return int(uint8_t(b[i])); };
    return {u(0) << 8 | u(1), u(2) << 8 | u(3)};
}

bool writeFlac(QIODevice& in, const Sound& sound, QIODevice& out, SoundFault* fault)
{
    const std::optional<FlacLayout> original = flacLayout(in);
    if (!original) {
        fault->text = QCoreApplication::translate("hushpad-cli", "FLACのメタデータを読み直せません");
        return false;
    }
    QFile encodedFile;
    QString why;
    if (!openUnnamed(encodedFile, &why)) {
        fault->text = QCoreApplication::translate("hushpad-cli", "一時ファイルを作れません: %1").arg(why);
        return false;
    }
    Io io{&encodedFile, 0, {}};
    {
        SF_INFO info{};
        info.samplerate = sound.rate;
        info.channels = sound.channels;
        info.format = sound.sfFormat;
        SndFile w; // closed (the FLAC stream finished through io) before io goes
        w.f = sf_open_virtual(&g_io, SFM_WRITE, &info, &io);
        if (!w.f) {
            fault->text = QCoreApplication::translate("hushpad-cli", "FLACに符号化できません（libsndfile: %1）")
                              .arg(QString::fromUtf8(sf_strerror(nullptr)));
            return false;
        }
        // libsndfile takes the level as a share of libFLAC's 0..8.
        double level = encoderLevel(in, original->audioOffset) / 8.0;
        sf_command(w.f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        const bool ok = std::visit([&](const auto& s) { return writeAll(w.f, s, sound.frames, sound.channels); },
                                   sound.samples);
        const QString encoderFault = QString::fromUtf8(sf_strerror(w.f));
        // The encoder writes its last frame and the stream's STREAMINFO
        // when it is closed: its failures count as any other write's.
        const int closed = sf_close(w.f);
        w.f = nullptr;
        if (stopRequested()) {
            fault->text = stoppedText();
            return false;
        }
        if (!io.writeFault.isEmpty()) {
            fault->text = io.writeFault;
            return false;
        }
        if (!ok || closed != 0) {
            fault->text = QCoreApplication::translate("hushpad-cli", "FLACに符号化できません（libsndfile: %1）")
                              .arg(encoderFault);
            return false;
        }
    }
    std::optional<FlacLayout> encoded = flacLayout(encodedFile);
    if (!encoded) {
        fault->text = QCoreApplication::translate("hushpad-cli", "符号化したFLACを読み直せません");
        return false;
    }
    // A seek table when the input had one: a point every 10 seconds.
    const bool hadTable = std::any_of(original->blocks.begin(), original->blocks.end(),
                                      [](const FlacBlock& b) { return b.type == 3; });
    std::erase_if(encoded->blocks, [](const FlacBlock& b) { return b.type == 3; });
    if (hadTable) {
        const auto [smallest, largest] = blockSizes(*encoded);
        if (smallest == largest) {
            if (auto table = seekTable(encodedFile, encoded->audioOffset, sound.frames, largest, int64_t(sound.rate) * 10))
                encoded->blocks.push_back({3, *table});
        }
    }
    const QByteArray head = mergedFlacHead(*original, *encoded);
    if (!putAt(out, out.pos(), head.constData(), head.size(), &fault->text)) return false;
    return copyBytes(encodedFile, encoded->audioOffset, encodedFile.size() - encoded->audioOffset, out, fault);
}

} // namespace

SampleBytes::SampleBytes(SampleBytes&& other) noexcept { *this = std::move(other); }

SampleBytes& SampleBytes::operator=(SampleBytes&& other) noexcept
{
    if (this != &other) {
        release();
        map_ = std::exchange(other.map_, nullptr);
        mapLength_ = std::exchange(other.mapLength_, 0);
        copy_ = std::move(other.copy_);
        at_ = std::exchange(other.at_, nullptr);
    }
    return *this;
}

SampleBytes::~SampleBytes() { release(); }

void SampleBytes::release() noexcept
{
    if (map_) ::munmap(map_, mapLength_);
    map_ = nullptr;
    mapLength_ = 0;
    copy_ = {};
    at_ = nullptr;
}

bool SampleBytes::take(QIODevice& dev, int64_t offset, int64_t bytes)
{
    release();
    if (offset < 0 || bytes < 0 || offset > dev.size() - bytes) return false;
    if (bytes == 0) return true;
    if (auto* file = qobject_cast<QFileDevice*>(&dev); file && file->handle() >= 0) {
        const int64_t page = ::sysconf(_SC_PAGESIZE);
        const int64_t base = offset / page * page;
        void* m = ::mmap(nullptr, size_t(offset - base + bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE, file->handle(), base);
        if (m != MAP_FAILED) {
            map_ = m;
            mapLength_ = size_t(offset - base + bytes);
            at_ = static_cast<uint8_t*>(m) + (offset - base);
            return true;
        }
    }
    try {
        copy_.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!dev.seek(offset) || dev.read(reinterpret_cast<char*>(copy_.data()), bytes) != bytes) {
        copy_ = {};
        return false;
    }
    at_ = copy_.data();
    return true;
}

QString inputChangedText()
{
    return QCoreApplication::translate(
        "hushpad-cli", "読み込み中に入力ファイルが変わりました（短くなったか、消されました）");
}

QString Sound::formatName() const
{
    const int major = sfFormat & SF_FORMAT_TYPEMASK;
    const QString container = major == SF_FORMAT_FLAC   ? QStringLiteral("FLAC")
                              : major == SF_FORMAT_AIFF ? QStringLiteral("AIFF")
                              : major == SF_FORMAT_W64  ? QStringLiteral("Wave64")
                              : major == SF_FORMAT_RF64 ? QStringLiteral("RF64")
                                                        : QStringLiteral("WAV");
    const char* samples[] = {"16-bit", "24-bit", "32-bit", "float", "double"};
    return container + QLatin1Char(' ') + QLatin1String(samples[int(format)]);
}

bool Sound::isFlac() const { return (sfFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC; }

double Sound::sample(int64_t frame, int channel) const
{
    const int64_t i = frame * channels + channel;
    return withType(format, [&](auto zero) {
        using T = decltype(zero);
        const T v = held<T>(*this, i);
        if constexpr (std::is_same_v<T, int32_t>) return format == SampleFormat::Pcm24 ? double(v >> 8) : double(v);
        else return double(v);
    });
}

void Sound::setSample(int64_t frame, int channel, double v)
{
    const int64_t i = frame * channels + channel;
    withType(format, [&](auto zero) {
        using T = decltype(zero);
        if constexpr (std::is_floating_point_v<T>) {
            hold<T>(*this, i, T(v));
        } else {
            const double top = fullScale();
            const double q = std::clamp(roundHalfEven(v), -top, top - 1);
            hold<T>(*this, i, format == SampleFormat::Pcm24 ? int32_t(q) * 256 : T(q));
        }
    });
}

double Sound::fullScale() const
{
    switch (format) {
    case SampleFormat::Pcm16: return 32768.0;
    case SampleFormat::Pcm24: return 8388608.0;
    case SampleFormat::Pcm32: return 2147483648.0;
    case SampleFormat::Float:
    case SampleFormat::Double: break;
    }
    return 1.0;
}

bool Sound::view16(int64_t from, int64_t to, SampleFrame* out) const
{
    return touch([&] { view16Unguarded(from, to, out); });
}

void Sound::view16Unguarded(int64_t from, int64_t to, SampleFrame* out) const
{
    const int c = channels;
    withType(format, [&](auto zero) {
        using T = decltype(zero);
        const auto sixteen = [](T v) -> int16_t {
            if constexpr (std::is_same_v<T, int16_t>) return v;
            else if constexpr (std::is_same_v<T, int32_t>) {
                // v / 65536 rounded halves to even, in integers:
                // 0x00018000 -> 2, 0x00028000 -> 2, -0x00008000 -> 0.
                const int32_t q = v >> 16, rest = v & 0xFFFF;
                return int16_t(std::min<int32_t>(32767, q + (rest > 0x8000 || (rest == 0x8000 && (q & 1)))));
            } else {
                const double x = double(v) * 32768.0;
                return std::isnan(x) ? int16_t(0) : int16_t(std::clamp(std::nearbyint(x), -32768.0, 32767.0));
            }
        };
        // The loop for one way of holding the samples, so that the width and
        // byte order are constants in it (this is the finder's whole read).
        const auto frames = [&](auto at) {
            for (int64_t f = from; f < to; ++f) {
                const int16_t l = sixteen(at(f * c));
                out[f - from] = {l, c == 2 ? sixteen(at(f * c + 1)) : l};
            }
        };
        const uint8_t* b = bytes.data();
        if (!b) {
            const T* s = std::get<SampleArray<T>>(samples).data();
            frames([s](int64_t i) { return s[i]; });
            return;
        }
        const auto inBytes = [&](auto width, auto big) {
            constexpr int kWidth = decltype(width)::value;
            constexpr bool kBig = decltype(big)::value;
            frames([b](int64_t i) { return fromBytes<T>(b + i * kWidth, kWidth, kBig); });
        };
        const int w = bytesPerSample(format);
        const auto in = [&](auto width) {
            if (bigEndian) inBytes(width, std::true_type{});
            else inBytes(width, std::false_type{});
        };
        if (w == 2) in(std::integral_constant<int, 2>{});
        else if (w == 3) in(std::integral_constant<int, 3>{});
        else if (w == 4) in(std::integral_constant<int, 4>{});
        else in(std::integral_constant<int, 8>{});
    });
}

bool wantsSoundFile(QIODevice& dev)
{
    if (const std::optional<SampleLayout> l = sampleLayout(dev)) {
        if (!l->riffWave) return true;
        for (const ContainerChunk& c : l->chunks) {
            uint8_t fmt[16];
            if (c.id != "fmt " || c.size < 16 || !dev.seek(c.offset + 8) || dev.read(reinterpret_cast<char*>(fmt), 16) != 16)
                continue;
            const bool stereo16 = fmt[2] == 2 && fmt[3] == 0 && fmt[14] == 16 && fmt[15] == 0;
            const uint32_t rate = uint32_t(fmt[4]) | uint32_t(fmt[5]) << 8 | uint32_t(fmt[6]) << 16 | uint32_t(fmt[7]) << 24;
            return !stereo16 || (!onlyFormatAndData(*l) && rate >= uint32_t(kMinRate) && rate <= uint32_t(kMaxRate));
        }
        return false;
    }
    return flacLayout(dev).has_value();
}

bool readSound(QIODevice& dev, Sound& sound, SoundFault* fault)
{
    if (!dev.seek(0)) {
        fault->text = headUnreadableText();
        return false;
    }
    SF_INFO info{};
    Io io{&dev, 0, {}};
    SndFile r;
    r.f = sf_open_virtual(&g_io, SFM_READ, &info, &io);
    if (!r.f) {
        const QString kind = containerKind(dev);
        fault->text = QCoreApplication::translate("hushpad-cli", "%1ファイルとして読み込めません（libsndfile: %2）")
                          .arg(kind.isEmpty() ? QCoreApplication::translate("hushpad-cli", "音声") : kind,
                              QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                     major == SF_FORMAT_W64 || major == SF_FORMAT_AIFF;
    const bool flac = major == SF_FORMAT_FLAC && (subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24);
    const bool pcm = subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 ||
                     subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    if (!flac && !(wav && pcm)) {
        fault->text = QCoreApplication::translate("hushpad-cli", "この形式の音声は扱えません（%1、%2）")
                          .arg(formatName(major), formatName(subtype));
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        fault->text
            = QCoreApplication::translate("hushpad-cli", "%1チャンネルの音声は扱えません（モノラルかステレオだけです）")
                  .arg(info.channels);
        return false;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        fault->text = QCoreApplication::translate("hushpad-cli", "サンプリング周波数 %1Hz は扱えません（%2〜%3Hz）")
                          .arg(info.samplerate)
                          .arg(kMinRate)
                          .arg(kMaxRate);
        return false;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.frames = info.frames;
    sound.sfFormat = info.format;
    sound.format = subtype == SF_FORMAT_PCM_16   ? SampleFormat::Pcm16
                   : subtype == SF_FORMAT_PCM_24 ? SampleFormat::Pcm24
                   : subtype == SF_FORMAT_PCM_32 ? SampleFormat::Pcm32
                   : subtype == SF_FORMAT_FLOAT  ? SampleFormat::Float
                                                 : SampleFormat::Double;
    if (!flac) {
        // A WAV or AIFF file's samples stay in its own bytes, where a repair
        // writes them back. libsndfile reads 16 stretches spread over the file
        // (the first and the last frames among them) as those bytes hold
        // them, or the file is not what its chunks say.
        const std::optional<SampleLayout> l = sampleLayout(dev);
        const int64_t need = sound.frames * sound.channels * bytesPerSample(sound.format);
        if (!l || l->dataBytes < need) {
            fault->text = QCoreApplication::translate(
                "hushpad-cli", "サンプルの位置をファイルの中に確かめられないため扱えません");
            return false;
        }
        if (!sound.bytes.take(dev, l->dataOffset, need)) {
            fault->text = noMemoryText(info.frames);
            return false;
        }
        sound.bigEndian = l->order == ByteOrder::Big;
        constexpr int kStretches = 16;
        constexpr int64_t kStretchFrames = 4096;
        const int64_t edge = std::min<int64_t>(sound.frames, kStretchFrames);
        int64_t telling = 0;
        for (int k = 0; k < kStretches && telling >= 0; ++k) {
            const int64_t from = (sound.frames - edge) * k / (kStretches - 1);
            const int64_t compared = withType(sound.format, [&](auto zero) {
                return compareWithLibsndfile<decltype(zero)>(r.f, sound, from, from + edge);
            });
            telling = compared < 0 ? compared : telling + compared;
        }
        // A file now shorter than its samples was cut while it was read.
        if (telling == -2 || (telling < 0 && dev.size() < l->dataOffset + need)) {
            sound.bytes = SampleBytes();
            fault->text = inputChangedText();
            fault->inputChanged = true;
            return false;
        }
        if (telling < 0) {
            sound.bytes = SampleBytes();
            fault->text = QCoreApplication::translate(
                "hushpad-cli", "サンプルの位置をファイルの中に確かめられないため扱えません");
            return false;
        }
        if (telling > 0 || sound.frames == 0) return true;
        // Nothing compared tells one byte order from the other (silence at
        // every place looked at): the samples are decoded by libsndfile
        // instead, which knows the file's order whatever its chunks say.
        sound.bytes = SampleBytes();
        if (sf_seek(r.f, 0, SEEK_SET) != 0) {
            fault->text = headUnreadableText();
            return false;
        }
    }

    // Decoded into memory. A FLAC file's header may claim far more frames
    // than it holds: room for them grows as they arrive once past 64 bytes
    // of samples for every byte of the file.
    const int64_t plausible =
        std::max<int64_t>(1, dev.size()) * 64 / (int64_t(info.channels) * bytesPerSample(sound.format));
    // A FLAC stream written through a pipe may leave its length unknown
    // (libsndfile then gives the largest count): it is read to its end.
    const bool lengthUnknown = flac && info.frames == SF_COUNT_MAX;
    const size_t count = size_t(std::min<int64_t>(info.frames, plausible)) * size_t(info.channels);
    int64_t got = 0;
    bool read = false;
    try {
        withType(sound.format, [&](auto zero) {
            using T = decltype(zero);
            sound.samples = SampleArray<T>(count);
            read = readAll(r.f, std::get<SampleArray<T>>(sound.samples), info.frames, info.channels, &got);
            if (lengthUnknown && !read && sf_error(r.f) == SF_ERR_NO_ERROR && got > 0) {
                std::get<SampleArray<T>>(sound.samples).resize(size_t(got) * size_t(info.channels));
                sound.frames = got;
                read = true;
            }
        });
    } catch (const std::bad_alloc&) {
        fault->text = noMemoryText(info.frames);
        return false;
    }
    if (!read) {
        const QString why = sf_error(r.f) != SF_ERR_NO_ERROR
            ? QString::fromUtf8(sf_strerror(r.f))
            : QCoreApplication::translate("hushpad-cli", "ファイルの終わり");
        fault->text = QCoreApplication::translate("hushpad-cli", "%1フレームのうち%2フレームまでしか読めません（%3）")
                          .arg(info.frames)
                          .arg(got)
                          .arg(why);
        return false;
    }
    return true;
}

bool writeRepaired(QIODevice& in, const Sound& sound, const std::vector<std::pair<int64_t, int64_t>>& spans,
                   QIODevice& out, SoundFault* fault)
{
    if (sound.isFlac()) return writeFlac(in, sound, out, fault);
    const std::optional<SampleLayout> l = sampleLayout(in);
    if (!l) {
        fault->text = QCoreApplication::translate("hushpad-cli", "入力ファイルのサンプルの位置が分からなくなりました");
        return false;
    }
    const int64_t frameBytes = int64_t(sound.channels) * bytesPerSample(sound.format);
    if (l->dataBytes < sound.frames * frameBytes) {
        fault->text = inputChangedText();
        fault->inputChanged = true;
        return false;
    }
    // The whole file as it is, then each span's frames over it.
    if (!copyBytes(in, 0, in.size(), out, fault)) return false;
    QByteArray bytes;
    for (const auto& [first, end] : spans) {
        bytes.resize(qsizetype((end - first) * frameBytes));
        const bool intact = sound.touch([&, first = first, end = end] {
            for (int64_t i = 0; i < (end - first) * sound.channels; ++i)
                encode(sound, first * sound.channels + i, l->order,
                       reinterpret_cast<uint8_t*>(bytes.data()) + i * bytesPerSample(sound.format));
        });
        if (!intact) {
            fault->text = inputChangedText();
            fault->inputChanged = true;
            return false;
        }
        if (!putAt(out, l->dataOffset + first * frameBytes, bytes.constData(), bytes.size(), &fault->text)) return false;
    }
    return true;
}

} // namespace hush::cli
