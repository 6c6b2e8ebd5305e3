#include "cli/sound.h"

#include "cli/containers.h"
#include "state/rounding.h"

#include <QTemporaryFile>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <sndfile.h>
#include <cerrno>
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
sf_count_t ioWrite(const void* from, sf_count_t n, void* p)
{
    auto* io = static_cast<Io*>(p);
    const qint64 put = io->dev->seek(io->pos) ? io->dev->write(static_cast<const char*>(from), n) : -1;
    if (put > 0) io->pos += put;
    return put < 0 ? 0 : put;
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
// float's NaN included), else how many of them would read otherwise in the
// other byte order (0 for silence, whose bytes read alike either way).
template <class T>
int64_t compareWithLibsndfile(SNDFILE* f, const Sound& sound, int64_t from, int64_t to)
{
    SampleArray<T> read(size_t((to - from) * sound.channels));
    if (sf_seek(f, from, SEEK_SET) != from) return -1;
    if (readFrames(f, read.data(), to - from) != to - from) return -1;
    const int w = bytesPerSample(sound.format);
    int64_t telling = 0;
    for (size_t k = 0; k < read.size(); ++k) {
        const uint8_t* p = sound.bytes.data() + (from * sound.channels + int64_t(k)) * w;
        const T mine = fromBytes<T>(p, w, sound.bigEndian), other = fromBytes<T>(p, w, !sound.bigEndian);
        if (std::memcmp(&mine, &read[k], sizeof(T)) != 0) return -1;
        telling += std::memcmp(&mine, &other, sizeof(T)) != 0;
    }
    return telling;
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
        if (w != n) return false;
        done += n;
    }
    return true;
}

// Copies `bytes` from `offset` in `from` to `to` at its position, left after
// them. Between two files the kernel copies (copy_file_range), which spares
// the bytes a trip through this process; otherwise through a buffer.
bool copyBytes(QIODevice& from, int64_t offset, int64_t bytes, QIODevice& to, SoundFault* fault)
{
    auto* source = qobject_cast<QFileDevice*>(&from);
    auto* target = qobject_cast<QFileDevice*>(&to);
    if (source && target && source->handle() >= 0 && target->handle() >= 0 && (target->openMode() & QIODevice::Unbuffered)) {
        loff_t in = offset, out = to.pos();
        int64_t left = bytes;
        while (left > 0) {
            const ssize_t n = ::copy_file_range(source->handle(), &in, target->handle(), &out, size_t(std::min<int64_t>(left, 1 << 30)), 0);
            if (n <= 0) break;
            left -= n;
        }
        if (left == 0) return to.seek(out);
        if (left < bytes) { // the kernel began and failed: the reason is the system's
            fault->text = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    if (!from.seek(offset)) {
        fault->text = QStringLiteral("入力ファイルの読み込み位置へ移動できません");
        return false;
    }
    QByteArray buf(1 << 22, Qt::Uninitialized);
    while (bytes > 0) {
        const qint64 got = from.read(buf.data(), std::min<int64_t>(bytes, buf.size()));
        if (got <= 0) {
            fault->text = QStringLiteral("入力ファイルを読み直せません");
            return false;
        }
        if (to.write(buf.constData(), got) != got) {
            fault->text = to.errorString();
            return false;
        }
        bytes -= got;
    }
    return true;
}

bool writeFlac(QIODevice& in, const Sound& sound, QIODevice& out, SoundFault* fault)
{
    const std::optional<FlacLayout> original = flacLayout(in);
    if (!original) {
        fault->text = QStringLiteral("FLACのメタデータを読み直せません");
        return false;
    }
    QTemporaryFile encodedFile;
    if (!encodedFile.open()) {
        fault->text = QStringLiteral("一時ファイルを作れません: ") + encodedFile.errorString();
        return false;
    }
    {
        SF_INFO info{};
        info.samplerate = sound.rate;
        info.channels = sound.channels;
        info.format = sound.sfFormat;
        Io io{&encodedFile};
        SndFile w; // closed (the FLAC stream finished through io) before io goes
        w.f = sf_open_virtual(&g_io, SFM_WRITE, &info, &io);
        if (!w.f) {
            fault->text = QStringLiteral("FLACに符号化できません（libsndfile: %1）").arg(QString::fromUtf8(sf_strerror(nullptr)));
            return false;
        }
        const bool ok = std::visit([&](const auto& s) { return writeAll(w.f, s, sound.frames, sound.channels); },
                                   sound.samples);
        if (!ok) {
            fault->text = QStringLiteral("FLACに符号化できません（libsndfile: %1）").arg(QString::fromUtf8(sf_strerror(w.f)));
            return false;
        }
    }
    const std::optional<FlacLayout> encoded = flacLayout(encodedFile);
    if (!encoded) {
        fault->text = QStringLiteral("符号化したFLACを読み直せません");
        return false;
    }
    const QByteArray head = mergedFlacHead(*original, *encoded);
    if (out.write(head) != head.size()) {
        fault->text = out.errorString();
        return false;
    }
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

void Sound::view16(int64_t from, int64_t to, SampleFrame* out) const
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
        fault->text = QStringLiteral("ファイルの先頭を読み取れませんでした。");
        return false;
    }
    SF_INFO info{};
    Io io{&dev};
    SndFile r;
    r.f = sf_open_virtual(&g_io, SFM_READ, &info, &io);
    if (!r.f) {
        fault->text = QStringLiteral("音声ファイルとして読み込めません（libsndfile: %1）").arg(QString::fromUtf8(sf_strerror(nullptr)));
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
        fault->text = QStringLiteral("この形式の音声は扱えません（%1、%2）").arg(formatName(major), formatName(subtype));
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        fault->text = QStringLiteral("%1チャンネルの音声は扱えません（モノラルかステレオだけです）").arg(info.channels);
        return false;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        fault->text = QStringLiteral("サンプリング周波数 %1Hz は扱えません（%2〜%3Hz）").arg(info.samplerate).arg(kMinRate).arg(kMaxRate);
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
            fault->text = QStringLiteral("サンプルの位置をファイルの中に確かめられないため扱えません");
            return false;
        }
        if (!sound.bytes.take(dev, l->dataOffset, need)) {
            fault->text = QStringLiteral("メモリが不足しているため、%1 フレームを読み込めません。").arg(info.frames);
            return false;
        }
        sound.bigEndian = l->order == ByteOrder::Big;
        constexpr int kStretches = 16;
        const int64_t edge = std::min<int64_t>(sound.frames, 4096);
        int64_t telling = 0;
        for (int k = 0; k < kStretches && telling >= 0; ++k) {
            const int64_t from = (sound.frames - edge) * k / (kStretches - 1);
            const int64_t compared = withType(sound.format, [&](auto zero) {
                return compareWithLibsndfile<decltype(zero)>(r.f, sound, from, from + edge);
            });
            telling = compared < 0 ? -1 : telling + compared;
        }
        if (telling < 0) {
            sound.bytes = SampleBytes();
            fault->text = QStringLiteral("サンプルの位置をファイルの中に確かめられないため扱えません");
            return false;
        }
        if (telling > 0 || sound.frames == 0) return true;
        // Nothing compared tells one byte order from the other (silence at
        // every place looked at): the samples are decoded by libsndfile
        // instead, which knows the file's order whatever its chunks say.
        sound.bytes = SampleBytes();
        if (sf_seek(r.f, 0, SEEK_SET) != 0) {
            fault->text = QStringLiteral("ファイルの先頭を読み取れませんでした。");
            return false;
        }
    }

    // Decoded into memory. A FLAC file's header may claim far more frames
    // than it holds: room for them grows as they arrive once past 64 bytes
    // of samples for every byte of the file.
    const int64_t plausible =
        std::max<int64_t>(1, dev.size()) * 64 / (int64_t(info.channels) * bytesPerSample(sound.format));
    const size_t count = size_t(std::min<int64_t>(info.frames, plausible)) * size_t(info.channels);
    int64_t got = 0;
    bool read = false;
    try {
        withType(sound.format, [&](auto zero) {
            using T = decltype(zero);
            sound.samples = SampleArray<T>(count);
            read = readAll(r.f, std::get<SampleArray<T>>(sound.samples), info.frames, info.channels, &got);
        });
    } catch (const std::bad_alloc&) {
        fault->text = QStringLiteral("メモリが不足しているため、%1 フレームを読み込めません。").arg(info.frames);
        return false;
    }
    if (!read) {
        const QString why = sf_error(r.f) != SF_ERR_NO_ERROR ? QString::fromUtf8(sf_strerror(r.f)) : QStringLiteral("ファイルの終わり");
        fault->text = QStringLiteral("%1フレームのうち%2フレームまでしか読めません（%3）").arg(info.frames).arg(got).arg(why);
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
        fault->text = QStringLiteral("入力ファイルのサンプルの位置が分からなくなりました");
        return false;
    }
    // The whole file as it is, then each span's frames over it.
    if (!copyBytes(in, 0, in.size(), out, fault)) return false;
    const int64_t frameBytes = int64_t(sound.channels) * bytesPerSample(sound.format);
    QByteArray bytes;
    for (const auto& [first, end] : spans) {
        bytes.resize(qsizetype((end - first) * frameBytes));
        for (int64_t i = 0; i < (end - first) * sound.channels; ++i)
            encode(sound, first * sound.channels + i, l->order,
                   reinterpret_cast<uint8_t*>(bytes.data()) + i * bytesPerSample(sound.format));
        if (!out.seek(l->dataOffset + first * frameBytes) || out.write(bytes) != bytes.size()) {
            fault->text = out.errorString();
            return false;
        }
    }
    return true;
}

} // namespace hush::cli
