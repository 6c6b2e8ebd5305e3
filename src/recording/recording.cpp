#include "recording/recording.h"

#include <algorithm>

namespace hush {

void Recording::announce(const Change& c)
{
    changed_.notify(c);
}

void Recording::replace(WavHeaderInfo header, FrameArray frames, std::optional<WaveSummary> built)
{
    wavdata_.swap(frames);
    frames = {}; // frees the previous recording
    wavhead_ = std::move(header.wavhead);
    datapos_ = header.datapos;
    rate_ = header.rate;
    playmin_ = header.playmin;
    playsec_ = header.playsec;
    lastErase_.reset();
    if (built && built->complete())
        summary_ = std::move(*built);
    else
        summary_.build(wavdata_);
    announce({true, {0, size()}});
}

std::variant<Recording::Journaled, Recording::EraseFailure>
Recording::writeJournal(FrameRange range, const edit::EraseMethod& m, const QString& journalPath,
                        const Progress& progress) const
{
    const FrameRange r = clamp(range.begin, range.size());
    if (const auto refused = edit::eraseRefusal(size(), r, m)) return *refused;
    Journaled j{r, {}, 0};
    if (r.empty()) return j;
    edit::JournalWriteFailure failure;
    const auto before = std::span<const SampleFrame>(wavdata_).subspan(size_t(r.begin), size_t(r.size()));
    if (!edit::writeJournal(journalPath, before, &failure, &j.sum, progress)) return failure;
    j.path = journalPath;
    return j;
}

Recording::Change Recording::eraseFrames(Channel ch, const Journaled& j, const edit::EraseMethod& m)
{
    const FrameRange r = j.range;
    lastErase_ = LastErase{int32_t(r.begin), int32_t(r.size()), ch, j.path, j.sum, {}};
    if (r.empty()) return {false, r};
    edit::eraseRange(wavdata_, r, ch, m); // not refused: checked by writeJournal
    summary_.update(wavdata_, r.begin, r.size());
    return {false, r};
}

void Recording::erase(Channel ch, const Journaled& j, const edit::EraseMethod& m)
{
    const Change c = eraseFrames(ch, j, m);
    if (!c.frames.empty()) announce(c);
}

std::optional<Recording::EraseFailure> Recording::erase(Channel ch, FrameRange range, const edit::EraseMethod& m,
                                                        const QString& journalPath, const Progress& progress)
{
    auto journaled = writeJournal(range, m, journalPath, progress);
    if (auto* failure = std::get_if<EraseFailure>(&journaled)) return *failure;
    erase(ch, std::get<Journaled>(journaled), m);
    return std::nullopt;
}

edit::JournalFault Recording::erasedSamples(FrameRange part, std::vector<int16_t>& erased, int64_t* first,
                                            const Progress& progress) const
{
    erased.clear();
    *first = lastErase_ ? lastErase_->undostart : 0;
    if (!lastErase_ || lastErase_->undocount <= 0) return edit::JournalFault::None;
    const LastErase& e = *lastErase_;
    const FrameRange r = clamp(e.undostart, e.undocount);
    if (r.size() != e.undocount) return edit::JournalFault::Foreign;
    const auto frames = std::span<const SampleFrame>(wavdata_).subspan(size_t(r.begin), size_t(r.size()));
    const int64_t keepBegin = std::clamp(part.begin, r.begin, r.end);
    const int64_t keepEnd = std::clamp(part.end, keepBegin, r.end);
    *first = keepBegin;
    return edit::readJournal(e.undopath, frames, e.undoch, erased, e.undosum,
                             {keepBegin - r.begin, keepEnd - r.begin}, e.undofrom, progress);
}

UndoOutcome Recording::undo(const Progress& progress)
{
    if (!lastErase_) return {};
    LastErase& e = *lastErase_;
    const FrameRange r = clamp(e.undostart, e.undocount);
    if (e.undocount <= 0 || r.size() != e.undocount) {
        const bool none = e.undocount <= 0;
        lastErase_.reset();
        return {none ? edit::JournalFault::None : edit::JournalFault::Foreign, {}};
    }
    // Checked whole in blocks, then restored in blocks: no copy of the span.
    const std::span<SampleFrame> frames = std::span(wavdata_).subspan(size_t(r.begin), size_t(r.size()));
    const edit::JournalUndo u = edit::undoFromJournal(e.undopath, frames, e.undoch, e.undosum, e.undofrom, progress);
    if (u.fault == edit::JournalFault::Cancelled) return {u.fault, {}};
    if (u.fault == edit::JournalFault::None || !u.checked) {
        lastErase_.reset();
    } else {
        e.undostart = int32_t(r.begin + u.restored);
        e.undocount = int32_t(r.size() - u.restored);
        e.undofrom = u.next;
    }
    const FrameRange restored = u.restored > 0 ? FrameRange{r.begin, r.begin + u.restored} : FrameRange{};
    if (!restored.empty()) {
        summary_.update(wavdata_, restored.begin, restored.size());
        announce({false, restored});
    }
    return {u.fault, restored};
}

} // namespace hush
