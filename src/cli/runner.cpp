#include "cli/runner.h"

#include "base/bychannel.h"
#include "base/threads.h"
#include "texts/loadtexts.h"

#include "cli/clicks.h"
#include "cli/containers.h"
#include "cli/stop.h"
#include "cli/sound.h"
#include "editor/clicklabels.h"
#include "files/replacefile.h"
#include "files/statefolder.h"
#include "texts/savetexts.h"
#include "wav/wavheader.h"
#include "wav/wavload.h"
#include "wav/wavsave.h"
#include "work/workfile.h"
#include "work/worklog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

#ifndef HUSHPAD_VERSION
#define HUSHPAD_VERSION "0"
#endif

namespace hush::cli {

namespace {

// The window's words for a file that cannot be opened, which name the file
// on a line of their own (a message box has no other place for it): here the
// line begins with the name already.
QString openFailureText(const LoadFailure& failure, const QString& path)
{
    QString text = loadFailureText(failure, {}, path);
    if (text.endsWith(QStringLiteral("\r\n") + path)) text.chop(path.size() + 2);
    return text;
}

// "out.wav に書き込めません: No space left on device"
QString writeFailure(const QString& out, const QString& why)
{
    return QCoreApplication::translate("hushpad-cli", "%1 に書き込めません: %2").arg(out, why);
}

QString reportFailure(const QString& report, int error)
{
    return QCoreApplication::translate("hushpad-cli", "%1: レポートを書けません: %2")
        .arg(report, QString::fromLocal8Bit(std::strerror(error)));
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\n', u' ');
    return text;
}

// A loaded input. head.framesHeld() is the length of frames: for a file
// shorter than its header claims, the whole frames the file holds (see
// load()), and then `claimed` is what the header claimed.
struct LoadedFile {
    WavHeaderInfo head;
    FrameArray frames;
    int64_t claimed = -1;
    bool cut() const { return claimed >= 0; }
    // The data size an output's header gives: as the input stored it, or for
    // a cut file the bytes of the frames it held.
    uint32_t dataSize() const { return cut() ? uint32_t(frames.size() * sizeof(SampleFrame)) : head.dataSize; }
    // The line on standard error for a cut file, without the file's name.
    QString cutNote() const
    {
        return QCoreApplication::translate("hushpad-cli", "ファイルがヘッダーの示す長さより短いため、"
                                                          "ファイルにある%1フレームだけを扱います（ヘッダーでは%2フレーム）")
            .arg(head.framesHeld())
            .arg(claimed);
    }
};

// A file whose data ends before the size its header claims is taken as the
// whole frames it holds. The window reads such a file as its header says,
// with silence past the end; here a header's claim of 4 GiB in a file of a
// few bytes would cost 4 GiB of memory, a minute's scan of silence and an
// output of 4 GiB, once per input. A partly held last frame is left out: its
// missing samples would be a click of their own. Example: a header claiming
// 4294967040 bytes before a data chunk of 81 bytes gives 20 frames.
void keepWhatTheFileHolds(LoadedFile& r, int64_t fileSize)
{
    const int64_t held = std::max<int64_t>(fileSize - r.head.firstFrameOffset(), 0);
    if (held >= int64_t(r.head.dataSize)) return;
    r.claimed = r.head.framesHeld();
    r.head.bound = std::min(held / int64_t(sizeof(SampleFrame)), r.claimed) - 1;
}

// Reads the header, lets `beforeFrames` look at it (the clicks file's spans
// are checked before a long read), then the frames.
template <class Check>
bool load(const QString& path, LoadedFile& r, QString* why, Check beforeFrames)
{
    QFile file(path);
    LoadFailure failure;
    if (!openWavFile(file, &failure)) {
        *why = oneLine(openFailureText(failure, path));
        return false;
    }
    r.head = readWavHeader(file);
    if (r.head.verdict == WavVerdict::Failure) {
        *why = oneLine(loadFailureText({r.head.fault, {}}, r.head, path));
        return false;
    }
    if (r.head.verdict != WavVerdict::Accepted) {
        *why = refusalText(r.head.verdict);
        return false;
    }
    keepWhatTheFileHolds(r, file.size());
    if (!beforeFrames(r.head)) return false;
    if (!readWavFrames(file, r.head, r.frames, &failure)) {
        *why = oneLine(loadFailureText(failure, r.head, path));
        return false;
    }
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The most a clicks file may hold: about a million spans, far more than
// any recording has clicks; anything longer (a device that never ends) is
// refused before it takes the memory.
constexpr qint64 kMaxClicksBytes = qint64(64) << 20;

// Up to kMaxClicksBytes + 1 bytes of `in`, or nothing when it cannot be read.
std::optional<std::string> readAll(FILE* in)
{
    std::string text;
    char buf[65536];
    size_t n = 0;
    while (qint64(text.size()) <= kMaxClicksBytes && (n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    if (std::ferror(in)) return std::nullopt;
    return text;
}

// Lines from several workers, each written whole.
class Console {
public:
    explicit Console(const Streams& io) : io(io) {}
    void out(const std::string& line) { put(io.out, line); }
    void err(const QString& line) { put(io.err, (QStringLiteral("hushpad-cli: ") + line).toStdString()); }
    void progress(const QString& line)
    {
        if (io.progress) put(io.err, line.toStdString());
    }
    // The one line that a terminal shows of the work in progress, written
    // over itself and cleared before any other line.
    void bar(const QString& line)
    {
        if (!io.progress) return;
        const std::lock_guard lock(m);
        std::fputs(("\r\033[K" + line).toStdString().c_str(), io.err);
        std::fflush(io.err);
        barShown = true;
    }

private:
    const Streams& io;
    std::mutex m;
    bool barShown = false;
    void put(FILE* f, const std::string& line)
    {
        const std::lock_guard lock(m);
        if (barShown) {
            std::fputs("\r\033[K", io.err);
            barShown = false;
        }
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fflush(f);
    }
};

// A file hushpad-cli reads with libsndfile, kept open for the writer.
struct SoundInput {
    QFile file;
    Sound sound;
};

// Opens `path`; true with *deep set when it is a file for libsndfile, whose
// samples then are in `in`. False with *why when it cannot be opened or read.
bool openInput(const QString& path, SoundInput& in, bool* deep, QString* why)
{
    *deep = false;
    LoadFailure failure;
    in.file.setFileName(path);
    if (!openWavFile(in.file, &failure)) {
        *why = oneLine(openFailureText(failure, path));
        return false;
    }
    // Samples of another coding under a WAV header would be repaired as if
    // they were PCM by the window's loader: refused by their name.
    if (const QString foreign = foreignWaveFormat(in.file); !foreign.isEmpty()) {
        *why = QCoreApplication::translate(
            "hushpad-cli", "この形式の音声は扱えません（WAVの形式タグ %1。PCMとfloatだけです）")
                   .arg(foreign);
        return false;
    }
    if (!wantsSoundFile(in.file)) {
        // A RIFF/WAVE file (or one too short to say what it is) goes to the
        // window's loader, in the window's words; any other container to
        // libsndfile, which names what it is; anything else is no sound file.
        const QString kind = containerKind(in.file);
        if (kind.isEmpty() && in.file.size() >= 12) {
            *why = QCoreApplication::translate(
                "hushpad-cli", "音声ファイルではありません（WAV、AIFF、FLACのどれでもありません）");
            return false;
        }
        uint8_t head[4] = {};
        if (kind.isEmpty() || (in.file.seek(0) && in.file.read(reinterpret_cast<char*>(head), 4) == 4 &&
                               std::memcmp(head, "RIFF", 4) == 0))
            return true;
    }
    *deep = true;
    SoundFault fault;
    if (!readSound(in.file, in.sound, &fault)) {
        *why = fault.text;
        return false;
    }
    return true;
}

int detect(const Options& o, Console& console)
{
    SoundInput in;
    bool deep = false;
    QString why;
    if (!openInput(o.inputs[0], in, &deep, &why)) {
        console.err(o.inputs[0] + QStringLiteral(": ") + why);
        return kExitFileFailed;
    }
    std::vector<ClickCandidate> clicks;
    int32_t rate = 0;
    if (deep) {
        bool intact = true;
        clicks = detectClicks(in.sound, o.sensitivity, &intact);
        if (!intact) {
            console.err(o.inputs[0] + QStringLiteral(": ") + inputChangedText());
            return kExitFileFailed;
        }
        rate = in.sound.rate;
    } else {
        in.file.close();
        LoadedFile r;
        if (!load(o.inputs[0], r, &why, [](const WavHeaderInfo&) { return true; })) {
            console.err(o.inputs[0] + QStringLiteral(": ") + why);
            return kExitFileFailed;
        }
        if (r.cut()) console.err(o.inputs[0] + QStringLiteral(": ") + r.cutNote());
        clicks = detectClicks(r.frames, o.sensitivity, r.head.rate);
        rate = int32_t(r.head.rate);
    }
    sortClicks(clicks);
    const bool mono = deep && in.sound.channels == 1;
    std::string text;
    for (const ClickCandidate& c : clicks) text += clickLine(c, mono) + '\n';
    if (!text.empty()) console.out(text.substr(0, text.size() - 1));
    if (!o.labels.isEmpty() &&
        !writeLabelFile(o.labels, labelFileText(clickRows(clicks, {}, nullptr, 0), rate, mono), &why)) {
        console.err(o.labels + QStringLiteral(": ") + why);
        return kExitFileFailed;
    }
    return kExitDone;
}

struct Job {
    QString in, out;
};

// "左 3 件、右 5 件" or for a mono file "M 4 件".
QString counts(const FileOutcome& r)
{
    return r.mono ? QCoreApplication::translate("hushpad-cli", "M %1 件").arg(r.left)
                  : QCoreApplication::translate("hushpad-cli", "左 %1 件、右 %2 件").arg(r.left).arg(r.right);
}

int repair(const Options& o, const Streams& io, Console& console)
{
    std::vector<Job> jobs;
    if (o.outDir.isEmpty()) {
        jobs.push_back({o.inputs[0], o.output});
    } else {
        if (!QFileInfo(o.outDir).isDir() && !QDir().mkpath(o.outDir)) {
            console.err(QCoreApplication::translate("hushpad-cli", "%1: 出力先のフォルダーを作れません").arg(o.outDir));
            return kExitFileFailed;
        }
        QSet<QString> outs;
        for (const QString& in : o.inputs) {
            const QString out = QDir(o.outDir).absoluteFilePath(QFileInfo(in).fileName());
            if (outs.contains(out)) {
                console.err(
                    QCoreApplication::translate("hushpad-cli", "%1: 2つの入力ファイルが同じ出力ファイルになります")
                        .arg(out));
                return kExitUsage;
            }
            outs.insert(out);
            jobs.push_back({in, out});
        }
    }
    if (!o.inPlace) {
        for (const Job& j : jobs) {
            if (sameFile(j.in, j.out)) {
                console.err(QCoreApplication::translate(
                    "hushpad-cli", "%1: 出力ファイルが入力ファイルと同じです（上書きするには --in-place）")
                                .arg(j.out));
                return kExitUsage;
            }
        }
    }

    std::optional<ClicksText> clicks;
    if (!o.clicks.isEmpty()) {
        clicks.emplace();
        std::optional<std::string> text;
        if (o.clicks == QLatin1String("-")) {
            clicks->name = QCoreApplication::translate("hushpad-cli", "標準入力");
            text = readAll(io.in);
        } else {
            clicks->name = o.clicks;
            QFile f(o.clicks);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.read(kMaxClicksBytes + 1);
                if (f.error() == QFileDevice::NoError) text = bytes.toStdString();
            }
        }
        if (!text) {
            console.err(
                QCoreApplication::translate("hushpad-cli", "%1: クリックのファイルを読み込めません").arg(clicks->name));
            return kExitFileFailed;
        }
        if (qint64(text->size()) > kMaxClicksBytes) {
            console.err(QCoreApplication::translate("hushpad-cli", "%1: クリックのファイルが大きすぎます（%2 MiBまで）")
                            .arg(clicks->name, QString::number(kMaxClicksBytes >> 20)));
            return kExitFileFailed;
        }
        clicks->text = std::move(*text);
    }

    // The report: opened before any work, so that a report that cannot be
    // written stops the run before it costs anything.
    std::unique_ptr<FILE, int (*)(FILE*)> report(nullptr, std::fclose);
    bool reportFailed = false;
    if (!o.report.isEmpty()) {
        report.reset(std::fopen(QFile::encodeName(o.report).constData(), "w"));
        if (!report) {
            console.err(reportFailure(o.report, errno));
            return kExitFileFailed;
        }
    }
    const auto writeReport = [&](const std::string& line) {
        if (!report || reportFailed) return;
        errno = 0;
        if (std::fputs((line + '\n').c_str(), report.get()) < 0 || std::fflush(report.get()) != 0) {
            reportFailed = true;
            console.err(reportFailure(o.report, errno ? errno : EIO));
        }
    };

    const size_t total = jobs.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers = std::min<size_t>(total, o.jobs > 0 ? size_t(o.jobs) : cores);
    std::atomic<size_t> next{0};
    std::mutex tally;
    size_t done = 0, failed = 0;
    int64_t left = 0, right = 0, mono = 0;
    const auto work = [&] {
        for (size_t i; (i = next++) < total && !stopRequested();) {
            const auto started = std::chrono::steady_clock::now();
            auto drawn = started - std::chrono::seconds(1);
            std::mutex drawing;
            // "[3/10] take3.wav  42 %  残り 0:12": at most five times a second.
            const Progress shown = [&](int64_t part, int64_t whole) {
                const auto now = std::chrono::steady_clock::now();
                const std::lock_guard lock(drawing);
                if (now - drawn < std::chrono::milliseconds(200) || whole <= 0 || part <= 0) return true;
                drawn = now;
                const double share = double(part) / double(whole);
                const double elapsed = std::chrono::duration<double>(now - started).count();
                const int left = int(std::lround(elapsed * (1 - share) / share));
                size_t finished = 0;
                {
                    const std::lock_guard t(tally);
                    finished = done;
                }
                console.bar(QCoreApplication::translate("hushpad-cli", "[%1/%2] %3  %4 %  残り %5:%6")
                                .arg(finished)
                                .arg(total)
                                .arg(jobs[i].in)
                                .arg(int(share * 100))
                                .arg(left / 60)
                                .arg(left % 60, 2, 10, QLatin1Char('0')));
                return true;
            };
            const FileOutcome r = repairFile(jobs[i].in, jobs[i].out, o, clicks ? &*clicks : nullptr,
                                             io.progress ? shown : Progress{});
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const std::lock_guard lock(tally);
            if (stopRequested()) return; // the stop says it, once
            ++done;
            writeReport(reportLine(jobs[i].in, jobs[i].out, r, seconds));
            for (const QString& note : r.notes) console.err(jobs[i].in + QStringLiteral(": ") + note);
            if (!r.ok) {
                ++failed;
                console.err(jobs[i].in + QStringLiteral(": ") + r.failure);
                continue;
            }
            (r.mono ? mono : left) += r.left;
            right += r.right;
            console.out(summaryLine(jobs[i].in, jobs[i].out, r));
            if (!o.outDir.isEmpty())
                console.progress(QCoreApplication::translate("hushpad-cli", "[%1/%2] %3: %4を修復しました")
                                     .arg(done)
                                     .arg(total)
                                     .arg(jobs[i].in, counts(r)));
        }
    };
    // This thread works too, so a thread the system refuses only leaves its
    // files to the others: every file is still repaired, only later.
    std::vector<std::thread> threads;
    for (size_t k = 1; k < workers; ++k) {
        std::thread t;
        if (!startThread(t, "hushpad-job", work)) break;
        threads.push_back(std::move(t));
    }
    work();
    for (std::thread& t : threads) t.join();

    if (!o.outDir.isEmpty() && !stopRequested()) {
        // Mono files' spans are counted as M, and only when there were any.
        QString counted = QCoreApplication::translate("hushpad-cli", "左 %1 件、右 %2 件").arg(left).arg(right);
        if (mono > 0) counted += QCoreApplication::translate("hushpad-cli", "、M %1 件").arg(mono);
        console.err(QCoreApplication::translate(
            "hushpad-cli", "%1 ファイル中 %2 ファイルを修復しました（%3）。失敗 %4 ファイル")
                        .arg(total)
                        .arg(total - failed)
                        .arg(counted)
                        .arg(failed));
    }
    if (report && !reportFailed && std::fclose(report.release()) != 0) {
        reportFailed = true;
        console.err(reportFailure(o.report, errno));
    }
    return failed || reportFailed ? kExitFileFailed : kExitDone;
}

} // namespace

namespace {

// The clicks of --clicks for a recording of `frames` frames, or nothing with
// the failure in *result.
std::optional<std::vector<ClickCandidate>> listedClicks(const ClicksText& text, int64_t frames, bool mono,
                                                        FileOutcome& result)
{
    ClicksError e;
    auto parsed = parseClicks(text.text, frames, &e, mono);
    if (!parsed)
        result.failure
            = QCoreApplication::translate("hushpad-cli", "%1 %2行目: %3").arg(text.name).arg(e.line).arg(e.reason);
    return parsed;
}

// A repaired span's samples as they were, before the repair writes its own.
work::Fix fixBefore(const FrameArray& frames, const ClickCandidate& c, int64_t id)
{
    work::Fix f;
    f.id = f.group = id;
    f.span = {c.channel, c.start, c.length};
    f.score = c.score;
    f.saved = true;
    for (int64_t t = c.start; t < c.end(); ++t) f.before.push_back(sampleOf(frames[size_t(t)], c.channel));
    return f;
}

// The work file of the file just written, as the window keeps one after a
// save: every repair in it, already in the file, each one revertable there.
// A window that works on that file keeps its own work file, left alone.
bool keepWork(const QString& out, const FrameArray& frames, std::vector<work::Fix>& fixes, QString* why)
{
    const QString path = QFileInfo(out).absoluteFilePath();
    const QString file = work::workFileFor(userStateFolder() + QStringLiteral("/work"), path);
    work::WorkLock lock;
    if (lock.take(file) == work::WorkLock::Taken::Busy) {
        *why = QCoreApplication::translate("hushpad-cli", "このファイルは別のウィンドウで作業中です");
        return false;
    }
    const work::WorkKey key{path, QFileInfo(path).size(), work::framesMd5(frames), int64_t(frames.size())};
    std::string lines = work::headerLine(key) + '\n';
    for (work::Fix& f : fixes) {
        for (int64_t t = f.span.start; t < f.span.start + f.span.length; ++t)
            f.after.push_back(sampleOf(frames[size_t(t)], f.span.channel));
        lines += work::fixLine(f) + '\n';
    }
    work::WorkLog log;
    return log.start(file, lines, why);
}

void count(const ClickCandidate& c, FileOutcome& result) { ++(c.channel == Channel::Left ? result.left : result.right); }

// The frames of `clicks` (sorted by first frame) in which any channel is
// repaired: spans of both channels that overlap count once.
int64_t framesCovered(const std::vector<ClickCandidate>& clicks)
{
    int64_t covered = 0, reach = 0;
    for (const ClickCandidate& c : clicks) {
        covered += std::max<int64_t>(0, c.end() - std::max(c.start, reach));
        reach = std::max(reach, c.end());
    }
    return covered;
}

// What the report says of the clicks to repair, before they are repaired.
void describeClicks(const std::vector<ClickCandidate>& clicks, FileOutcome& result)
{
    result.candidates = int64_t(clicks.size());
    result.framesChanged = framesCovered(clicks);
    result.crackle = std::count_if(clicks.begin(), clicks.end(), [](const ClickCandidate& c) { return c.crackle; });
}

// Repairs every click with repairOne, the two channels at once (see
// runByChannel), and counts them into `result`. False, with the failure of
// the first click in order that could not be repaired, as a run on one
// thread would have stopped at it.
bool repairClicks(const std::vector<ClickCandidate>& clicks, FileOutcome& result,
                  const std::function<bool(const ClickCandidate&, QString*)>& repairOne)
{
    std::vector<QString> why(clicks.size());
    const ChannelRun run = runByChannel(
        clicks.size(), [&](size_t i) { return clicks[i].channel; },
        [&](size_t i) { return repairOne(clicks[i], &why[i]); });
    for (size_t i = 0; i < clicks.size(); ++i) {
        if (!run.done[i]) {
            result.failure = why[i] == inputChangedText()
                ? why[i]
                : QCoreApplication::translate("hushpad-cli", "修復できません: %1").arg(why[i]);
            return false;
        }
        count(clicks[i], result);
    }
    return true;
}

// A file read with libsndfile: repaired in its own precision and written as
// a copy of the input with only the repaired spans' samples changed (a FLAC
// file encoded again with its metadata).
FileOutcome repairSound(SoundInput& in, const QString& out, const Options& o, const ClicksText* clicksText,
                        const Progress& progress)
{
    FileOutcome result;
    Sound& sound = in.sound;
    result.mono = sound.channels == 1;
    result.format = sound.formatName();
    result.rate = sound.rate;
    result.channels = sound.channels;
    result.frames = sound.frames;
    std::vector<ClickCandidate> clicks;
    if (clicksText) {
        auto listed = listedClicks(*clicksText, sound.frames, result.mono, result);
        if (!listed) return result;
        clicks = std::move(*listed);
    } else {
        bool intact = true;
        clicks = detectClicks(sound, o.sensitivity, &intact, progress ? Progress([&](int64_t done, int64_t all) {
            return progress(900 * done / all, 1000);
        }) : Progress{});
        if (!intact) {
            result.failure = inputChangedText();
            return result;
        }
    }
    describeClicks(clicks, result);
    QString why;
    if (o.keepWork)
        result.notes << QCoreApplication::translate(
            "hushpad-cli", "作業ファイルは16bitステレオのWAV（fmtとdataだけのもの）にだけ残します");
    if (!repairClicks(clicks, result, [&](const ClickCandidate& c, QString* fault) {
            return repairSpan(sound, c, o.method, o.strength, fault);
        }))
        return result;
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const ClickCandidate& c : clicks) {
        if (!spans.empty() && c.start <= spans.back().second) spans.back().second = std::max(spans.back().second, c.end());
        else spans.emplace_back(c.start, c.end());
    }
    removeStaleTemporaries(out);
    const OutputInFlight flight(out);
    if (!flight.go()) {
        result.failure = stoppedText();
        return result;
    }
    SoundFault fault;
    const bool written = replaceFile(out, Durability::Durable,
                                     [&](QFileDevice& f) { return writeRepaired(in.file, sound, spans, f, &fault); }, &why);
    if (!written) {
        result.failure
            = fault.inputChanged ? fault.text : writeFailure(out, oneLine(fault.text.isEmpty() ? why : fault.text));
        return result;
    }
    if (!why.isEmpty())
        result.notes << QCoreApplication::translate("hushpad-cli", "%1 を書き込みましたが、%2")
                            .arg(out, folderNotSyncedText(oneLine(why)));
    result.ok = true;
    return result;
}

} // namespace

FileOutcome repairFile(const QString& in, const QString& out, const Options& o, const ClicksText* clicksText,
                       const Progress& progress)
{
    FileOutcome result;
    {
        SoundInput input;
        bool deep = false;
        QString why;
        if (!openInput(in, input, &deep, &why)) {
            result.failure = why;
            return result;
        }
        const bool longer = deep && input.sound.frames > 5 * int64_t(input.sound.rate);
        if (deep) return repairSound(input, out, o, clicksText, longer ? progress : Progress{});
    }
    LoadedFile r;
    std::vector<ClickCandidate> clicks;
    const auto checkSpans = [&](const WavHeaderInfo& h) {
        if (!clicksText) return true;
        auto listed = listedClicks(*clicksText, h.framesHeld(), false, result);
        if (listed) clicks = std::move(*listed);
        return listed.has_value();
    };
    QString why;
    const bool loaded = load(in, r, &why, checkSpans);
    if (r.cut()) result.notes << r.cutNote();
    if (!loaded) {
        if (result.failure.isEmpty()) result.failure = why;
        return result;
    }
    if (!clicksText) clicks = detectClicks(r.frames, o.sensitivity, r.head.rate);
    result.format = QStringLiteral("WAV 16-bit");
    result.rate = int(r.head.rate);
    result.channels = 2;
    result.frames = int64_t(r.frames.size());
    describeClicks(clicks, result);

    std::vector<work::Fix> fixes;
    if (o.keepWork)
        for (const ClickCandidate& c : clicks) fixes.push_back(fixBefore(r.frames, c, int64_t(fixes.size()) + 1));
    if (!repairClicks(clicks, result, [&](const ClickCandidate& c, QString* fault) {
            return repairSpan(r.frames, c, o.method, o.strength, fault, r.head.rate);
        }))
        return result;

    // As the window saves: the data size as the loaded header stored it.
    const std::optional<WavHeader44> head = makehead(r.head.wavhead, r.dataSize());
    removeStaleTemporaries(out);
    const OutputInFlight flight(out);
    bool stopped = !flight.go();
    const bool longer = int64_t(r.frames.size()) > 5 * int64_t(r.head.rate);
    if (!head || stopped ||
        !writeWav(out, *head, r.frames.data(), r.frames.size(), &why, Durability::Durable,
                  [&](int64_t done, int64_t all) {
                      if (longer && progress && all > 0) progress(900 + 100 * done / all, 1000);
                      return !stopRequested();
                  },
                  &stopped)) {
        result.failure = stopped ? stoppedText() : writeFailure(out, oneLine(why));
        return result;
    }
    if (!why.isEmpty())
        result.notes << QCoreApplication::translate("hushpad-cli", "%1 を書き込みましたが、%2")
                            .arg(out, folderNotSyncedText(oneLine(why)));
    if (o.keepWork && !keepWork(out, r.frames, fixes, &why))
        result.notes
            << QCoreApplication::translate("hushpad-cli", "%1 の作業ファイルを書けません: %2").arg(out, oneLine(why));
    result.ok = true;
    return result;
}

std::string reportLine(const QString& in, const QString& out, const FileOutcome& o, double seconds)
{
    const bool read = !o.format.isEmpty();
    const auto number = [read](int64_t v) { return read ? std::to_string(v) : std::string("null"); };
    const auto decimal = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", v);
        return std::string(text);
    };
    const std::string repaired = !o.ok ? "null"
                                 : o.mono ? "{\"M\":" + std::to_string(o.left) + "}"
                                          : "{\"L\":" + std::to_string(o.left) + ",\"R\":" + std::to_string(o.right) + "}";
    const bool changed = o.ok && read;
    return "{\"input\":" + jsonString(in) + ",\"output\":" + jsonString(out) +
           ",\"format\":" + (read ? jsonString(o.format) : "null") + ",\"rate\":" + number(o.rate) +
           ",\"channels\":" + number(o.channels) + ",\"frames\":" + number(o.frames) +
           ",\"candidates\":" + number(o.candidates) + ",\"repaired\":" + repaired +
           ",\"frames_changed\":" + (changed ? std::to_string(o.framesChanged) : "null") +
           ",\"changed_share\":" +
           (changed ? decimal(o.frames > 0 ? double(o.framesChanged) / double(o.frames) : 0.0) : "null") +
           ",\"crackle\":" + (changed ? std::to_string(o.crackle) : "null") + ",\"seconds\":" + decimal(seconds) +
           ",\"status\":" + (o.ok ? "\"repaired\"" : "\"failed\"") +
           ",\"reason\":" + (o.ok ? "null" : jsonString(o.failure)) + "}";
}

std::string summaryLine(const QString& in, const QString& out, const FileOutcome& outcome)
{
    const std::string repaired = outcome.mono ? "{\"M\":" + std::to_string(outcome.left) + "}"
                                              : "{\"L\":" + std::to_string(outcome.left) +
                                                    ",\"R\":" + std::to_string(outcome.right) + "}";
    return "{\"input\":" + jsonString(in) + ",\"output\":" + jsonString(out) + ",\"repaired\":" + repaired + "}";
}

int run(const QStringList& args, const Streams& io)
{
    const ParsedArguments parsed = parseArguments(args);
    Console console(io);
    if (!parsed.error.isEmpty()) {
        console.err(parsed.error);
        console.err(seeHelpText());
        return kExitUsage;
    }
    const Options& o = parsed.options;
    switch (o.command) {
    case Command::Help:
        std::fputs(usageText().toStdString().c_str(), io.out);
        return kExitDone;
    case Command::Version:
        std::fputs("hushpad-cli " HUSHPAD_VERSION "\n", io.out);
        return kExitDone;
    case Command::Detect:
        return detect(o, console);
    case Command::Repair: {
        const int status = repair(o, io, console);
        if (status == kExitUsage) console.err(seeHelpText());
        return status;
    }
    }
    return kExitUsage;
}

} // namespace hush::cli
