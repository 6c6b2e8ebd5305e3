// Loading, erasing, undoing, saving and writing an excerpt, each beside the
// plain system calls it is held to, run in the same process on the same
// files: the long recording as a WAV file in a temporary folder (in the page
// cache for both the load and its limit), a one-minute and a whole-recording
// view of it for the erase and its undo, a one-second erase right after a
// ten-minute one, and a ten-second view for the excerpt.
//
// What is timed is what the window runs: the loader's header parse, frame
// read into a new frame array and summary; the journal write, the channel
// erase and the summary update of an erase; the journal read and check, the
// restore and the summary update of an undo; writeWav for a save, to a new
// file and over an existing one; writeExcerpt. Freeing the loaded frames and
// removing a saved file between runs are left out of both sides of a
// comparison alike.
#include "benchdata.h"
#include "edit/erase.h"
#include "edit/journal.h"
#include "recording/wavesummary.h"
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

// read() calls of up to 1 GiB until `size` bytes from fd are in `out`.
void readLoop(int fd, char* out, off_t size)
{
    for (off_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, out + done, size_t(std::min<off_t>(size - done, off_t(1) << 30)));
        if (n <= 0) break;
        done += n;
    }
}

// One read() loop of the whole file into a fresh, untouched buffer.
void read_file(benchmark::State& state)
{
    const std::string path = native(longWavFile());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, 0, SEEK_SET);
        std::unique_ptr<char[]> buffer(new char[size_t(size)]);
        readLoop(fd, buffer.get(), size);
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        state.PauseTiming();
        buffer.reset();
        state.ResumeTiming();
    }
    state.SetLabel(duration(longRecording().size()).toStdString());
}

// The same read() loop of the frames into the kind of memory a load fills: a
// frame array (calloc, huge pages) of the recording's length.
void read_file_zeroed(benchmark::State& state)
{
    const std::string path = native(longWavFile());
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const off_t size = ::lseek(fd, 0, SEEK_END) - 44;
        ::lseek(fd, 44, SEEK_SET);
        FrameArray frames(size_t(size) / sizeof(SampleFrame));
        readLoop(fd, reinterpret_cast<char*>(frames.data()), size);
        ::close(fd);
        benchmark::DoNotOptimize(frames.data());
        state.PauseTiming();
        frames = {};
        state.ResumeTiming();
    }
    state.SetLabel(duration(longRecording().size()).toStdString());
}

// What the window's load does before it draws: the header, the frames and
// their summary.
bool loadFrames(const QString& path, FrameArray& frames, WaveSummary& summary)
{
    QFile file(path);
    LoadFailure failure;
    if (!openWavFile(file, &failure)) return false;
    const WavHeaderInfo h = readWavHeader(file);
    if (h.verdict != WavVerdict::Accepted) return false;
    summary.beginBuild(h.framesHeld());
    const auto arrived = [](int64_t) { return true; };
    const auto behind = [&](int64_t upto) { summary.buildUpTo(frames, upto); };
    return readWavFrames(file, h, frames, &failure, arrived, behind) == FramesRead::Done;
}

void load(benchmark::State& state)
{
    const QString path = longWavFile();
    for (auto _ : state) {
        FrameArray frames;
        WaveSummary summary;
        if (!loadFrames(path, frames, summary)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(frames.data());
        state.PauseTiming();
        frames = {};
        state.ResumeTiming();
    }
    state.SetLabel(duration(longRecording().size()).toStdString());
}

int64_t statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts a new peak of the resident size (VmHWM) at the present size.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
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
            const int64_t before = statusKiB("VmHWM:");
            FrameArray frames;
            WaveSummary summary;
            const int64_t kib = loadFrames(path, frames, summary) ? statusKiB("VmHWM:") - before : -1;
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
    WaveSummary summary;
    QString journal;
};

Editing& editing()
{
    static Editing e = [] {
        Editing e;
        e.frames.assign(longRecording().begin(), longRecording().end());
        e.summary.build(e.frames);
        e.journal = scratchFile(QStringLiteral("undo.dat"));
        return e;
    }();
    return e;
}

// A view of the long recording: frames [first, first + count).
struct View {
    int64_t first = 0;
    int64_t count = 0;
    std::span<SampleFrame> in(Editing& e) const { return std::span(e.frames).subspan(size_t(first), size_t(count)); }
    std::span<const SampleFrame> original() const
    {
        return std::span(longRecording()).subspan(size_t(first), size_t(count));
    }
    std::string label() const { return (duration(count) + QStringLiteral(" view")).toStdString(); }
};

// A view of `seconds` from the middle of the long recording (at most half
// of it), or the whole recording.
View middleView(int64_t seconds)
{
    const int64_t n = int64_t(longRecording().size());
    const int64_t count = std::min<int64_t>(seconds * kRate, n / 2);
    return {n / 2 - count / 2 + 17, count};
}
View oneSecond() { return middleView(1); }
View oneMinute() { return middleView(60); }
View tenMinutes() { return middleView(600); }
View wholeRecording() { return {0, int64_t(longRecording().size())}; }

// The erase's limit: a copy of the view's bytes and one write() of them to a file.
void copy_and_write(benchmark::State& state)
{
    const View v = oneMinute();
    const std::span<const SampleFrame> view = v.original();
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
    state.SetLabel(v.label());
}

// One erase as the window runs it: the journal, the frames, the summary.
void eraseView(benchmark::State& state, Editing& e, const View& v, edit::Method method)
{
    edit::JournalWriteFailure why;
    uint64_t sum = 0;
    if (!edit::writeJournal(e.journal, v.in(e), &why, &sum)) state.SkipWithError("journal failed");
    const int16_t held = edit::heldSample(e.frames, v.first, Channel::Left);
    edit::eraseChannel(v.in(e), Channel::Left, method, 2, held);
    e.summary.update(e.frames, v.first, v.count);
}

void restoreOriginal(Editing& e, const View& v)
{
    std::copy(v.original().begin(), v.original().end(), v.in(e).begin());
    e.summary.update(e.frames, v.first, v.count);
}

void erase(benchmark::State& state, View (*view)(), edit::Method method)
{
    Editing& e = editing();
    const View v = view();
    for (auto _ : state) {
        eraseView(state, e, v, method);
        benchmark::DoNotOptimize(e.frames.data());
        state.PauseTiming();
        restoreOriginal(e, v);
        state.ResumeTiming();
    }
    state.SetLabel(v.label());
}

// A one-second erase right after a ten-minute one, whose journal it
// replaces.
void erase_after_ten_minutes(benchmark::State& state)
{
    Editing& e = editing();
    const View big = tenMinutes();
    const View v = oneSecond();
    for (auto _ : state) {
        state.PauseTiming();
        eraseView(state, e, big, edit::Method::Log);
        restoreOriginal(e, big);
        state.ResumeTiming();
        eraseView(state, e, v, edit::Method::Log);
        benchmark::DoNotOptimize(e.frames.data());
        state.PauseTiming();
        restoreOriginal(e, v);
        state.ResumeTiming();
    }
    state.SetLabel((QStringLiteral("1 s view after a ") + duration(big.count) + QStringLiteral(" view")).toStdString());
}

// Undo of an erase of the view. Besides its time, the most its resident
// size rose above where it started (extra_bytes), as the largest of the runs.
void undo(benchmark::State& state, View (*view)())
{
    Editing& e = editing();
    const View v = view();
    edit::JournalWriteFailure why;
    uint64_t sum = 0;
    if (!edit::writeJournal(e.journal, v.in(e), &why, &sum)) state.SkipWithError("journal failed");
    int64_t extraKiB = -1;
    for (auto _ : state) {
        state.PauseTiming();
        edit::eraseChannel(v.in(e), Channel::Left, edit::Method::Log, 2, 0);
        e.summary.update(e.frames, v.first, v.count);
        const bool peak = resetPeak();
        const int64_t before = statusKiB("VmRSS:");
        state.ResumeTiming();
        if (edit::undoFromJournal(e.journal, v.in(e), Channel::Left, sum).fault != edit::JournalFault::None)
            state.SkipWithError("journal refused");
        e.summary.update(e.frames, v.first, v.count);
        benchmark::DoNotOptimize(e.frames.data());
        state.PauseTiming();
        if (peak) extraKiB = std::max(extraKiB, statusKiB("VmHWM:") - before);
        state.ResumeTiming();
    }
    if (!std::equal(v.original().begin(), v.original().end(), v.in(e).begin())) state.SkipWithError("not restored");
    state.counters["extra_bytes"] = double(extraKiB) * 1024;
    state.SetLabel(v.label());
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

// A save over the file the previous run saved (of the same size), as a user
// saves again under the same name.
void save_over_existing(benchmark::State& state)
{
    const auto& frames = longRecording();
    const auto head = makehead(wavhead(), uint32_t(frames.size() * 4));
    const QString path = scratchFile(QStringLiteral("saved_again.wav"));
    if (!writeWav(path, *head, frames.data(), frames.size(), nullptr)) state.SkipWithError("save failed");
    for (auto _ : state)
        if (!writeWav(path, *head, frames.data(), frames.size(), nullptr)) state.SkipWithError("save failed");
    QFile::remove(path);
    state.SetLabel(duration(frames.size()).toStdString());
}

// Its limit by hand: write() to a new file, fsync, rename over an existing
// file of the same size.
void write_fsync_rename(benchmark::State& state)
{
    const size_t bytes = longRecording().size() * 4 + 44;
    const char* data = reinterpret_cast<const char*>(longRecording().data());
    const std::string target = native(scratchFile(QStringLiteral("renamed.dat")));
    const std::string temp = target + ".new";
    const auto writeTo = [&](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, data, bytes) != ssize_t(bytes)) state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
    };
    writeTo(target);
    for (auto _ : state) {
        writeTo(temp);
        if (::rename(temp.c_str(), target.c_str()) != 0) state.SkipWithError("rename failed");
    }
    ::unlink(target.c_str());
    state.SetLabel(duration(longRecording().size()).toStdString());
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
BENCHMARK(read_file_zeroed)->Name("read_file_zeroed/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_peak_memory)->Name("load_peak_memory/long")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1)->Repetitions(1);
BENCHMARK_CAPTURE(erase, log, oneMinute, edit::Method::Log)->Name("erase/log_one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(erase, hold, oneMinute, edit::Method::Hold)->Name("erase/hold_one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(erase, log, wholeRecording, edit::Method::Log)->Name("erase/log_whole_recording")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(erase, log, oneSecond, edit::Method::Log)->Name("erase/log_one_second")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(erase_after_ten_minutes)->Name("erase/log_one_second_after_ten_minutes")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(20); // each also writes a ten-minute journal, untimed
BENCHMARK_CAPTURE(undo, one_minute, oneMinute)->Name("undo/one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(undo, whole, wholeRecording)->Name("undo/whole_recording")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copy_and_write)->Name("copy_and_write/one_minute")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, durable, Durability::Durable)->Name("save/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, cached, Durability::Cached)->Name("save_without_fsync/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(save_over_existing)->Name("save_over_existing/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_fsync_rename)->Name("write_fsync_rename_over_existing/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(write_whole, plain, false)->Name("write_file/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(write_whole, fsync, true)->Name("write_fsync_file/long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(excerpt)->Name("excerpt/ten_seconds")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_excerpt_bytes)->Name("write_file/ten_seconds")->Unit(benchmark::kMillisecond)->UseRealTime();
