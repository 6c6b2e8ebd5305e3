// The commands on files: a load (with the work a crash left offered back),
// a save, and the excerpt tmpdata.wav.
#include "editor/editor.h"

#include "texts/messages.h"
#include "texts/loadtexts.h"
#include "texts/savetexts.h"
#include "wav/excerpt.h"
#include "wav/wavheader.h"
#include "wav/wavload.h"
#include "wav/wavsave.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace hush {

namespace {

const QString kExcerptName = QStringLiteral("tmpdata.wav");
const QString kLoadFailureTitle = QStringLiteral("ドライブのエラー");

} // namespace

LoadResult Editor::load(const QString& path)
{
    removeStaleTemporaries(QFileInfo(path).absolutePath());
    const uint64_t available = host_.availablePhysicalMemory();
    const std::unique_ptr<QFile> opened = openLoadFile(path);
    QFile& file = *opened;
    LoadFailure failure;
    if (!openWavFile(file, &failure)) {
        messages.notify({loadFailureText(failure, {}, file.fileName()), kLoadFailureTitle, std::nullopt});
        return LoadResult::Failed;
    }

    // The header goes into a record of its own; the recording takes it
    // over only when the frames are in memory too.
    WavHeaderInfo h = readWavHeader(file);
    const uint64_t needed = loadBytes(h, file.size());
    if (needed > available / 2 && !host_.askOkCancel(texts::memoryQuestion(available, needed), st_.apptitle))
        return LoadResult::Declined;

    switch (h.verdict) {
    case WavVerdict::Accepted:
        break;
    case WavVerdict::NoDataTag:
        say(refusalText(h.verdict));
        return LoadResult::Refused;
    case WavVerdict::Failure:
        messages.notify({loadFailureText({h.fault, {}}, h, path), kLoadFailureTitle, std::nullopt});
        return LoadResult::Failed;
    case WavVerdict::UnderOneSecond:
    case WavVerdict::NotStereo16:
        messages.notify({refusalText(h.verdict), st_.apptitle, RefusedFile{h.rate, h.playmin, h.playsec}});
        return LoadResult::Refused;
    }

    FrameArray frames;
    WaveSummary built;
    FramesRead outcome = FramesRead::Failed;
    built.beginBuild(h.framesHeld());
    const WorkEnd end = runLong(QStringLiteral("読み込み中: ") + QFileInfo(path).fileName(), true,
                                [&](const Progress& progress) {
                                    outcome = readWavFrames(
                                        file, h, frames, &failure,
                                        [&](int64_t upto) { return progress(upto, h.framesHeld()); },
                                        [&](int64_t upto) { built.buildUpTo(frames, upto); });
                                });
    if (end == WorkEnd::NoThread) {
        say(texts::noThread(QStringLiteral("読み込みませんでした。")));
        return LoadResult::Failed;
    }
    // A cancelled load leaves everything as it was and says nothing.
    if (end == WorkEnd::Cancelled || outcome == FramesRead::Stopped) return LoadResult::Cancelled;
    if (outcome != FramesRead::Done) {
        frames = {};
        messages.notify({loadFailureText(failure, h, path), kLoadFailureTitle, std::nullopt});
        return LoadResult::Failed;
    }
    file.close();

    // The recording forgets the previous one's journal with it; what
    // changed in it before is told first.
    announceChanges();
    stopScan();
    clickShown_.reset();
    excluded_.clear();
    longErases_.clear();
    rec_.replace(std::move(h), std::move(frames), std::move(built));
    path_ = QFileInfo(path).absoluteFilePath();
    work_.startOver(path_);
    st_.selx1 = 0;
    replaced.notify();
    undoChanged.notify(false);
    setView({0, 0, 0, rec_.rate()}, ViewBoxes::All);
    offerWork();
    return LoadResult::Loaded;
}

void Editor::offerWork()
{
    const std::optional<WorkSession::Offer> offer = work_.offer();
    if (!offer) return;
    const work::WorkState& state = offer->read.state;
    std::vector<Correction> kept;
    for (const work::Fix& fix : state.fixes)
        if (!fix.before.empty() && !fix.putBack)
            kept.push_back({fix.span.channel, fix.span.start,
                            fix.kind == work::FixKind::Repair ? CorrectionKind::Repaired : CorrectionKind::Manual,
                            float(fix.score), uint64_t(fix.group), fix.before, fix.after});
    QString why;
    bool restored = false;
    FrameChange how;
    how.restoring = true;
    changeFrames(how, [&](const Progress&) {
        restored = rec_.restore([&](std::span<SampleFrame> frames) { return work::applyFixes(frames, state, &why); },
                                std::move(kept));
    });
    if (!restored) {
        say(QStringLiteral("前回の作業を復元できませんでした（%1）。\r\n波形は変更していません。").arg(why));
        return;
    }
    excluded_.clear();
    longErases_.clear();
    for (const work::Fix& fix : state.fixes)
        if (fix.before.empty()) longErases_.push_back({0, {fix.span.channel, fix.span.start, fix.span.length}});
    for (const work::Span& s : state.excluded) excluded_.insert({s.start, s.channel, s.length});
    unsaved_ = std::any_of(state.fixes.begin(), state.fixes.end(), [](const work::Fix& fix) { return !fix.saved; });
    work_.resume(*offer);
    candidatesChanged.notify();
    logged.notify(QStringLiteral("前回の作業（修復 %1 か所）を復元しました\r\n").arg(offer->fixCount));
}

bool Editor::readyToSave()
{
    SaveHeadFault fault;
    const std::optional<WavHeader44> head = saveHead(rec_.wavhead(), rec_.datapos(), rec_.size(), &fault);
    if (fault == SaveHeadFault::TooLarge) {
        say(QStringLiteral("録音データが大きすぎるため、WAVファイルに保存できません。\r\n"
                           "WAVファイルに入るデータは %1 バイトまでです。")
                .arg(kMaxWavDataBytes));
        return false;
    }
    if (!head) {
        say(texts::kSaveFailed);
        return false;
    }
    return true;
}

SaveResult Editor::save(const QString& path)
{
    SaveHeadFault fault;
    const std::optional<WavHeader44> head = saveHead(rec_.wavhead(), rec_.datapos(), rec_.size(), &fault);
    if (!head) return readyToSave() ? SaveResult::Failed : SaveResult::Refused;

    QString why;
    bool cancelled = false;
    bool written = false;
    const WorkEnd end = runLong(QStringLiteral("保存中: ") + QFileInfo(path).fileName(), true, [&](const Progress& p) {
        written = writeWav(path, *head, rec_.wavdata().data(), rec_.wavdata().size(), &why, Durability::Durable, p,
                           &cancelled);
    });
    if (end == WorkEnd::NoThread) {
        say(texts::noThread(QStringLiteral("保存しませんでした。")));
        return SaveResult::Failed;
    }
    if (cancelled) return SaveResult::Cancelled;
    if (!written) {
        say(texts::withReason(texts::kSaveFailed, why));
        return SaveResult::Failed;
    }
    unsaved_ = false;
    work_.move(path);
    // The file is in place; a folder that would not sync is told, as hushpad-cli tells it.
    say(why.isEmpty() ? QStringLiteral("保存しました") : QStringLiteral("保存しました\r\n") + folderNotSyncedText(why));
    return SaveResult::Saved;
}
std::optional<QString> Editor::writeExcerpt()
{
    if (rec_.rate() == 0) return std::nullopt;
    // Only the part of the view that lies inside the recording is written.
    const FrameRange view = rec_.clamp(viewstart(st_.view, rec_.rate()), st_.view.scale);
    if (view.empty()) {
        say(QStringLiteral("スケール内に出力できる波形がありません。\r\n") + texts::kCheckView);
        return std::nullopt;
    }
    if (uint64_t(view.size()) > kMaxExcerptFrames) {
        say(QStringLiteral("スケール内の波形が大きすぎるため、WAVファイルに出力できません。\r\n"
                           "スケール幅を %1 サンプル以下にしてください。")
                .arg(kMaxExcerptFrames));
        return std::nullopt;
    }
    const QString folder = workFolder();
    if (!folder.isEmpty()) st_.tmppath = QDir(folder).filePath(kExcerptName);
    const std::span<const SampleFrame> frames(rec_.wavdata().data() + view.begin, size_t(view.size()));
    ExcerptFailure failure;
    if (folder.isEmpty() || !hush::writeExcerpt(st_.tmppath, rec_.wavhead(), frames, &failure)) {
        const QString where = folder.isEmpty() ? QDir(host_.executableFolder()).filePath(kExcerptName) : st_.tmppath;
        say(texts::withReason(QStringLiteral("WAV出力中にエラーが発生しました。\r\n%1 に書き込めません。").arg(where),
                              folder.isEmpty() ? QString() : failure.reason));
        return std::nullopt;
    }
    return st_.tmppath;
}

std::optional<QString> Editor::excerptToPlay()
{
    const QString folder = workFolder();
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(kExcerptName);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        say(QStringLiteral("再生するWAVファイルがありません。\r\n"
                           "先に「WAV出力」でスケール内の波形を出力してください。"));
        return std::nullopt;
    }
    return path;
}
} // namespace hush
