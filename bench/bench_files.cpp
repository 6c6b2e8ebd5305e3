// Loading, erasing, undoing, saving and writing an excerpt, each beside the
// plain system calls it is held to, run in the same process on the same
// files: the long recording as a WAV file in a temporary folder (in the page
// cache for both the load and its limit), a one-minute view of it for the
// erase and its undo, and a ten-second view for the excerpt.
//
// What is timed is what the window runs: the loader's header parse and frame
// read into a new frame array; the journal write, the channel erase and the
// summary update of an erase; the journal read and check, the restore and the
// summary update of an undo; writeWav for a save; writeExcerpt. Freeing the
// loaded frames and removing a saved file between runs are left out of both
// sides of a comparison alike.
#include "benchdata.h"
#include "display/wavesummary.h"
#include "edit/erase.h"
#include "edit/journal.h"
#include "wav/excerpt.h"
#include "wav/wavheader.h"
#include "wav/wavload.h"
#include "wav/wavsave.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace hush;
using namespace hush::bench;

namespace {

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// One read() loop of the whole file into a fresh, untouched buffer.
void read_file(benchmark::State& state)
{
    const std::string path = native(longWavFile());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        std::unique_ptr<char[]> buffer(new char[size_t(size)]);
        for (off_t done = 0; done < size;) {
            const ssize_t n = ::read(fd, buffer.get() + done, size_t(std::min<off_t>(size - done, off_t(1) << 30)));
            if (n <= 0) break;
            done += n;
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        state.PauseTiming();
        buffer.reset();
        state.ResumeTiming();
    }
    state.SetLabel(duration(longRecording().size()).toStdString());
}

bool loadFrames(const QString& path, FrameArray& frames)
{
    QFile file(path);
    LoadFailure failure;
    if (!openWavFile(file, &failure)) return false;
    const WavHeaderInfo h = readWavHeader(file);
    return h.verdict == WavVerdict::Accepted && readWavFrames(file, h, frames, &failure);
}

void load(benchmark::State& state)
{
    const QString path = longWavFile();
    for (auto _ : state) {
        FrameArray frames;
        if (!loadFrames(path, frames)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(frames.data());
        state.PauseTiming();
        frames = {};
        state.ResumeTiming();
    }
    state.SetLabel(duration(longRecording().size()).toStdString());
}

int64_t peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The load's peak memory: a child process loads the file once and reports
// how far its peak resident size rose above where the fork left it.
void load_peak_memory(benchmark::State& state)
{
    const QString path = longWavFile();
    int64_t grew = -1;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) state.SkipWithError("pipe failed");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int64_t before = peakKiB();
            FrameArray frames;
            const int64_t kib = loadFrames(path, frames) ? peakKiB() - before : -1;
            [[maybe_unused]] const ssize_t w = ::write(fds[1], &kib, sizeof kib);
            ::_exit(0);
        }
        ::close(fds[1]);
        if (::read(fds[0], &grew, sizeof grew) != sizeof grew) grew = -1;
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
    }
    const double frames = double(longRecording().size() * sizeof(SampleFrame));
    state.counters["peak_bytes"] = double(grew) * 1024;
    state.counters["frames_bytes"] = frames;
    state.SetLabel(duration(longRecording().size()).toStdString());
}

// The working copy of the long recording that erases and undos change, with
// its summary, as the window holds them.
struct Editing {
    FrameArray frames;
    display::WaveSummary summary;
    QString journal;
    int64_t first = 0;
    int64_t count = 0;
    std::span<SampleFrame> view() { return std::span(frames).subspan(size_t(first), size_t(count)); }
    std::span<const SampleFrame> original() const
    {
        return std::span(longRecording()).subspan(size_t(first), size_t(count));
    }
};

Editing& editing()
{
    static Editing e = [] {
        Editing e;
        e.frames.assign(longRecording().begin(), longRecording().end());
        e.summary.build(e.frames);
        e.journal = scratchFile(QStringLiteral("undo.dat"));
        e.count = std::min<int64_t>(60 * kRate, int64_t(e.frames.size()) / 2);
        e.first = int64_t(e.frames.size()) / 2 - e.count / 2 + 17;
        return e;
    }();
    return e;
}

// The erase's limit: a copy of the view's bytes and one write() of them to a file.
void copy_and_write(benchmark::State& state)
{
    const int64_t frames = editing().count;
    const std::span<const SampleFrame> view = editing().original();
    const size_t bytes = view.size_bytes();
    std::unique_ptr<char[]> copy(new char[bytes]);
    std::memset(copy.get(), 1, bytes);
    const std::string path = native(scratchFile(QStringLiteral("limit.dat")));
    for (auto _ : state) {
        std::memcpy(copy.get(), view.data(), bytes);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, copy.get(), bytes) != ssize_t(bytes)) state.SkipWithError("write failed");
        ::close(fd);
    }
    state.SetLabel((duration(frames) + QStringLiteral(" view")).toStdString());
}

void erase(benchmark::State& state, edit::Method method)
{
    Editing& e = editing();
    const std::span<SampleFrame> view = e.view();
    for (auto _ : state) {
        edit::JournalWriteFailure why;
        uint64_t sum = 0;
        if (!edit::writeJournal(e.journal, view, &why, &sum)) state.SkipWithError("journal failed");
        const int16_t held = edit::heldSample(e.frames, e.first, edit::Channel::Left);
        edit::eraseChannel(view, edit::Channel::Left, method, 2, held);
        e.summary.update(e.frames, e.first, e.count);
        benchmark::DoNotOptimize(e.frames.data());
        state.PauseTiming();
        std::copy(e.original().begin(), e.original().end(), view.begin());
        state.ResumeTiming();
    }
    e.summary.update(e.frames, e.first, e.count);
    state.SetLabel((duration(e.count) + QStringLiteral(" view")).toStdString());
}

void undo(benchmark::State& state)
{
    Editing& e = editing();
    const std::span<SampleFrame> view = e.view();
    edit::JournalWriteFailure why;
    uint64_t sum = 0;
    if (!edit::writeJournal(e.journal, view, &why, &sum)) state.SkipWithError("journal failed");
    for (auto _ : state) {
        state.PauseTiming();
        edit::eraseChannel(view, edit::Channel::Left, edit::Method::Log, 2, 0);
        state.ResumeTiming();
        std::vector<int16_t> erased;
        if (edit::readJournal(e.journal, view, edit::Channel::Left, erased, sum) != edit::JournalFault::None)
            state.SkipWithError("journal refused");
        edit::restoreChannel(view, edit::Channel::Left, erased);
        e.summary.update(e.frames, e.first, e.count);
        benchmark::DoNotOptimize(e.frames.data());
    }
    state.SetLabel((duration(e.count) + QStringLiteral(" view")).toStdString());
}

// One write() of `bytes` bytes to a new file, and with fsync after it.
void write_file(benchmark::State& state, size_t bytes, bool sync, bool replace)
{
    const char* data = reinterpret_cast<const char*>(longRecording().data());
    const std::string path = native(scratchFile(QStringLiteral("written.dat")));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, data, bytes) != ssize_t(bytes)) state.SkipWithError("write failed");
        if (sync) ::fsync(fd);
        ::close(fd);
        if (!replace) {
            state.PauseTiming();
            ::unlink(path.c_str());
            state.ResumeTiming();
        }
    }
}

std::vector<uint8_t> wavhead()
{
    std::vector<uint8_t> h(44);
    std::memcpy(h.data(), "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0", 24);
    putLE32(&h[24], kRate);
    putLE32(&h[28], kRate * 4);
    h[32] = 4;
    h[34] = 16;
    std::memcpy(&h[36], "data", 4);
    return h;
}

void save(benchmark::State& state, Durability durability)
{
    const auto& frames = longRecording();
    const auto head = makehead(wavhead(), uint32_t(frames.size() * 4));
    const QString path = scratchFile(QStringLiteral("saved.wav"));
    for (auto _ : state) {
        if (!writeWav(path, *head, frames.data(), frames.size(), nullptr, durability))
            state.SkipWithError("save failed");
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetLabel(duration(frames.size()).toStdString());
}

void write_whole(benchmark::State& state, bool sync)
{
    write_file(state, longRecording().size() * 4 + 44, sync, false);
    state.SetLabel(duration(longRecording().size()).toStdString());
}

int64_t excerptFrames() { return 10 * kRate; }

void excerpt(benchmark::State& state)
{
    const auto view = std::span(longRecording()).subspan(longRecording().size() / 2, size_t(excerptFrames()));
    const std::vector<uint8_t> head = wavhead();
    const QString path = scratchFile(QStringLiteral("tmpdata.wav"));
    for (auto _ : state)
        if (!writeExcerpt(path, head, view)) state.SkipWithError("excerpt failed");
    state.SetLabel((duration(excerptFrames()) + QStringLiteral(" view")).toStdString());
}

void write_excerpt_bytes(benchmark::State& state)
{
    write_file(state, size_t(excerptFrames()) * 4 + 44, false, true);
    state.SetLabel((duration(excerptFrames()) + QStringLiteral(" view")).toStdString());
}

} // namespace

BENCHMARK(load)->Name("load/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_file)->Name("read_file/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_peak_memory)->Name("load_peak_memory/long")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(1);
BENCHMARK_CAPTURE(erase, log, edit::Method::Log)->Name("erase/log_one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(erase, hold, edit::Method::Hold)->Name("erase/hold_one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(undo)->Name("undo/one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copy_and_write)->Name("copy_and_write/one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, durable, Durability::Durable)->Name("save/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, cached, Durability::Cached)->Name("save_without_fsync/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(write_whole, plain, false)->Name("write_file/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(write_whole, fsync, true)->Name("write_fsync_file/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(excerpt)->Name("excerpt/ten_seconds")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_excerpt_bytes)->Name("write_file/ten_seconds")->Unit(benchmark::kMillisecond)->UseRealTime();
