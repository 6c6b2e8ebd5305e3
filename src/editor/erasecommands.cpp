// The commands that change the frames: an erase of the view, Undo, the
// repair of many candidates and the revert of corrections, each through
// changeFrames.
#include "editor/editor.h"

#include "texts/messages.h"
#include "repair/repair.h"

#include <algorithm>

namespace hush {

EraseResult Editor::erase(Channel ch, const EraseChoice& how)
{
    if (rec_.rate() == 0 || rec_.empty()) return EraseResult::NothingLoaded;
    // Only the part of the view inside the recording is journaled and erased.
    const View& view = st_.view;
    const FrameRange r = rec_.clamp(viewstart(view, rec_.rate()), view.scale);
    if (view.scale > 0 && r.empty()) {
        say(QStringLiteral("表示範囲に録音のサンプルがありません。\r\n") + texts::kNotErased);
        return EraseResult::Refused;
    }
    return eraseRange(ch, r, how, view);
}

std::optional<QString> Editor::journalPath()
{
    const QString folder = workFolder();
    if (folder.isEmpty()) {
        say(QStringLiteral("Undo用ファイル(undo.dat)を置けるフォルダがありません。\r\n") + texts::kNotErased);
        return std::nullopt;
    }
    return folder + QStringLiteral("/undo.dat");
}

// Says why an erase did not happen; false for a cancel, which says nothing.
bool Editor::journalFailed(const Recording::EraseFailure& failure, const QString& path)
{
    if (const auto* refused = std::get_if<edit::EraseRefusal>(&failure)) {
        say(texts::eraseRefused(*refused));
        return true;
    }
    const auto& written = std::get<edit::JournalWriteFailure>(failure);
    if (written.kind == edit::JournalWriteFailure::Cancelled) return false;
    say(texts::journalWriteFailure(path, written));
    return true;
}

// Erases r in channel ch and logs it as an erase of `logView`: the view
// itself, or the part of it that lies inside the recording (from frame 0 when
// the view starts before it).
EraseResult Editor::eraseRange(Channel ch, FrameRange r, const EraseChoice& how, const View& logView,
                               CorrectionKind kind, float score)
{
    edit::EraseMethod method{how.method, 0, how.crackle};
    if (method.method == edit::Method::Log) {
        const auto k = edit::strengthFromText(how.strengthText);
        if (!k) {
            say(QStringLiteral("消去の強さが正しくありません。\r\n"
                               "0から4の数字で始まる値(1(強)、2(標準)、3(弱）など)を選んでください。\r\n") +
                texts::kNotErased);
            return EraseResult::Refused;
        }
        method.strength = *k;
    }
    QString path;
    if (!r.empty()) {
        const auto p = journalPath();
        if (!p) return EraseResult::Failed;
        path = *p;
    }
    if (const auto refused = edit::eraseRefusal(rec_.size(), r, method)) {
        say(texts::eraseRefused(*refused));
        return EraseResult::Refused;
    }

    // The journal is complete on disk before any frame changes; when it cannot
    // be written the old journal and its Undo stay valid. Both the journal and
    // the frames are written on a worker while this thread handles everything
    // but the frames.
    std::variant<Recording::Journaled, Recording::EraseFailure> journal = Recording::EraseFailure{};
    FrameChange change{QStringLiteral("消去中"), true, std::nullopt};
    const WorkEnd end = changeFrames(change, [&](const Progress& p) {
        journal = rec_.writeJournal(r, method, path, p);
        if (const auto* j = std::get_if<Recording::Journaled>(&journal)) {
            const Recording::Change c = rec_.eraseFrames(ch, *j, method, kind, score);
            if (!c.frames.empty()) rec_.announce(c);
        }
    });
    if (end == WorkEnd::NoThread) {
        say(texts::noThread(texts::kNotErased));
        return EraseResult::Failed;
    }
    if (const auto* failure = std::get_if<Recording::EraseFailure>(&journal)) {
        if (!journalFailed(*failure, path)) return EraseResult::Cancelled;
        return std::holds_alternative<edit::EraseRefusal>(*failure) ? EraseResult::Refused : EraseResult::Failed;
    }
    if (r.size() > kMaxCorrectionFrames) longErases_.push_back({rec_.lastErase()->step, {ch, r.begin, r.size()}});

    const bool startsInside = r.empty() || r.begin == viewstart(logView, rec_.rate());
    logged.notify(edit::eraseLogLine(ch, method.method, startsInside ? logView.stmin : 0,
                                     startsInside ? logView.stsec : 0, startsInside ? logView.stoff : 0,
                                     r.empty() ? logView.scale : r.size(), how.strengthText));
    return EraseResult::Erased;
}

UndoResult Editor::undo()
{
    if (!rec_.canUndo()) return UndoResult::Nothing;
    // The whole journal is read and checked before a frame is restored, on a
    // worker: an erase of an hour takes a while. A cancel is heard while it
    // is checked, and leaves the erase to undo.
    const uint64_t step = rec_.lastErase()->step;
    UndoOutcome outcome;
    FrameChange how{QStringLiteral("Undo中"), true, std::nullopt};
    const WorkEnd end = changeFrames(how, [&](const Progress& p) {
        outcome = rec_.undo(p);
        if (outcome.fault == edit::JournalFault::None) how.undone = step;
    });
    if (end == WorkEnd::NoThread) {
        say(texts::noThread(QStringLiteral("元に戻せませんでした。波形は変更していません。")));
        return UndoResult::Failed;
    }
    if (outcome.fault == edit::JournalFault::Cancelled) return UndoResult::Cancelled;
    if (outcome.fault != edit::JournalFault::None && !outcome.restored.empty())
        work_.fail(QStringLiteral("Undoが途中で止まりました"));
    switch (outcome.fault) {
    case edit::JournalFault::None:
        std::erase_if(longErases_, [step](const auto& e) { return e.first == step; });
        say(QStringLiteral("Undoしました"));
        return UndoResult::Undone;
    default:
        break;
    }
    if (!outcome.restored.empty()) {
        say(texts::undoPartly(outcome.fault, outcome.restored.size(), rec_.canUndo() ? rec_.lastErase()->undocount : 0));
        return UndoResult::Partly;
    }
    say(texts::journalFaultText(outcome.fault) + QStringLiteral("\r\n元に戻せませんでした。波形は変更していません。"));
    return UndoResult::Failed;
}
EraseResult Editor::repairAll(const std::optional<std::vector<ClickCandidate>>& only)
{
    if (rec_.rate() == 0 || rec_.empty()) return EraseResult::NothingLoaded;
    const edit::EraseMethod interp{edit::Method::Interp, 0};
    std::vector<ChannelSpan> spans;
    std::vector<float> scores;
    int refused = 0;
    for (const ClickCandidate& c : clicks_.candidates()) {
        if (only ? std::find(only->begin(), only->end(), c) == only->end() : excluded(c)) continue;
        const FrameRange r = rec_.clamp(c.start, c.length);
        if (r.empty() || edit::eraseRefusal(rec_.size(), r, interp)) {
            ++refused;
            continue;
        }
        spans.push_back({c.channel, r.begin, r.size(), c.crackle});
        scores.push_back(c.score);
    }
    const QString left = QStringLiteral("%1個の候補は補間できないため、候補のまま残しました"
                                        "(%2フレームを超えるか、前後に音がありません)。")
                             .arg(refused)
                             .arg(repair::kMaxRepairFrames);
    if (spans.empty()) {
        say(refused ? left : QStringLiteral("修復する候補がありません。"));
        return EraseResult::Refused;
    }
    const auto path = journalPath();
    if (!path) return EraseResult::Failed;

    std::variant<Recording::Change, Recording::EraseFailure> done = Recording::EraseFailure{};
    FrameChange how{QStringLiteral("修復中"), true, std::nullopt};
    const WorkEnd end = changeFrames(how, [&](const Progress& p) {
        done = rec_.eraseSpans(spans, scores, interp, *path, p);
        if (const auto* change = std::get_if<Recording::Change>(&done)) rec_.announce(*change);
    });
    if (end == WorkEnd::NoThread) {
        say(texts::noThread(texts::kNotErased));
        return EraseResult::Failed;
    }
    if (const auto* failure = std::get_if<Recording::EraseFailure>(&done))
        return journalFailed(*failure, *path) ? EraseResult::Failed : EraseResult::Cancelled;
    logged.notify(QStringLiteral("%1個のクリックを補間で修復しました\r\n").arg(spans.size()));
    if (refused) say(left);
    return EraseResult::Erased;
}

int Editor::revert(std::vector<size_t> indices)
{
    // The latest first, so that one made over another goes back before it.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::erase_if(indices, [&](size_t i) { return i >= rec_.corrections().size(); });
    if (indices.empty()) return 0;
    int reverted = 0;
    int changed = 0;
    // A repair taken back is the user saying it was no click: its candidate,
    // found again by the rescan the revert starts, is set aside (before the
    // revert, so that the rows it announces show it).
    std::vector<std::optional<std::tuple<int64_t, Channel, int32_t>>> setAside;
    for (size_t i : indices) {
        const Correction& k = rec_.corrections()[i];
        const std::tuple span{k.start, k.ch, int32_t(k.length())};
        const bool added = k.kind == CorrectionKind::Repaired && excluded_.insert(span).second;
        setAside.push_back(added ? std::optional(span) : std::nullopt);
    }
    FrameChange how;
    changeFrames(how, [&](const Progress&) {
        const auto refusals = rec_.revert(indices);
        for (size_t n = 0; n < refusals.size(); ++n) {
            if (refusals[n]) {
                ++changed;
                if (setAside[n]) excluded_.erase(*setAside[n]);
            } else {
                ++reverted;
            }
        }
    });
    if (changed)
        say(QStringLiteral("%1個の修復は、その後の消去で波形が変わっているため取り消せません。\r\n"
                           "その修復は変更していません。")
                .arg(changed));
    if (reverted) logged.notify(QStringLiteral("%1個の修復を取り消しました\r\n").arg(reverted));
    return reverted;
}

int Editor::revertInView()
{
    if (rec_.empty() || rec_.rate() == 0) return 0;
    const FrameRange view = rec_.clamp(viewstart(st_.view, rec_.rate()), st_.view.scale);
    std::vector<size_t> inside;
    const auto& cs = rec_.corrections();
    for (size_t i = 0; i < cs.size(); ++i)
        if (cs[i].start < view.end && view.begin < cs[i].end()) inside.push_back(i);
    if (inside.empty()) {
        say(QStringLiteral("表示範囲に取り消せる修復がありません。"));
        return 0;
    }
    return revert(std::move(inside));
}
} // namespace hush
