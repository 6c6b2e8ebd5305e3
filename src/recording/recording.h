#pragma once
// Recording owns the loaded audio and everything that must change with it:
// the frames, the header they came with, their rate and play time, the
// min/max summary of the frames and the bookkeeping of the undo journal.
// It changes only through its operations, each of which keeps all of these
// in step: replace (a load), erase (journal first, then the frames, then the
// summary) and undo (the journal checked, then the frames, then the
// summary). Anything else derived from the frames subscribes to the changes.

#include "base/frames.h"
#include "base/progress.h"
#include "base/subscription.h"
#include "edit/erase.h"
#include "edit/journal.h"
#include "recording/wavesummary.h"
#include "wav/wavload.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace hush {

// What the last erase journaled, for its Undo and for hearing its span as it
// was: `undocount` frames from `undostart` of channel `undoch`, in the
// journal at `undopath` whose records sum to `undosum`. An erase of no
// frames has a count of 0 and no journal, and is still the one to undo.
// After an Undo that restored only the first blocks, the erase left to undo
// is the rest: its frames begin at journal record undofrom.record, whose
// records before it sum to undofrom.sumBefore. Example: an erase of 200,000
// frames from frame 1,000 whose Undo stopped in its third block of 65,536
// becomes undostart 132,072, undocount 68,928, undofrom.record 131,072.
struct LastErase {
    int32_t undostart = 0;
    int32_t undocount = 0;
    Channel undoch = Channel::Left;
    QString undopath;
    uint64_t undosum = 0;
    edit::JournalPosition undofrom;
    friend bool operator==(const LastErase&, const LastErase&) = default;
};

// What an Undo did: fault None when every frame of the erase is restored;
// otherwise `restored` is the stretch that did change (empty when none did).
struct UndoOutcome {
    edit::JournalFault fault = edit::JournalFault::None;
    FrameRange restored;
};

class Recording {
public:
    // What changed: the whole recording (replaced), or frames [begin, end)
    // in place.
    struct Change {
        bool replaced = false;
        FrameRange frames;
    };
    using Subscriber = std::function<void(const Change&)>;

    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Calls s after every change, for as long as the returned handle lives.
    [[nodiscard]] Subscription subscribe(Subscriber s) { return changed_.subscribe(std::move(s)); }

    const FrameArray& wavdata() const { return wavdata_; }
    int64_t size() const { return int64_t(wavdata_.size()); }
    bool empty() const { return wavdata_.empty(); }
    // The loaded file's bytes up to the data size (see WavHeaderInfo).
    const std::vector<uint8_t>& wavhead() const { return wavhead_; }
    int32_t datapos() const { return datapos_; }
    int32_t rate() const { return rate_; }
    int32_t playmin() const { return playmin_; }
    int32_t playsec() const { return playsec_; }
    const WaveSummary& summary() const { return summary_; }

    // The part of [first, first + count) inside the recording.
    FrameRange clamp(int64_t first, int64_t count) const { return clampToRecording(first, count, size()); }

    // The erase that Undo would undo; nothing when there is none.
    const std::optional<LastErase>& lastErase() const { return lastErase_; }
    bool canUndo() const { return lastErase_.has_value(); }
    // What the last erase overwrote within `part`: the samples of its
    // channel over [undostart, undostart + undocount) ∩ part as they were,
    // the first of them belonging to frame *first. The journal of every
    // frame still to undo is read and checked against the frames as they
    // are now and the sum the erase kept; only that part is kept in memory.
    // Nothing changes.
    // JournalFault::None with `erased` filled (empty when the erase and the
    // part do not meet); nothing is read when canUndo() is false.
    // `progress` counts the frames of the journal read; a cancel gives
    // JournalFault::Cancelled and nothing in `erased`.
    edit::JournalFault erasedSamples(FrameRange part, std::vector<int16_t>& erased, int64_t* first,
                                     const Progress& progress = {}) const;

    // Takes over an accepted header and the frames read for it; the previous
    // frames are freed and its journal forgotten (its records belong to
    // other frames and must never be written into these).
    // `built`, when given, is the summary of these frames made as they were
    // read (WaveSummary::buildUpTo); it is taken over instead of a new pass.
    void replace(WavHeaderInfo header, FrameArray frames, std::optional<WaveSummary> built = std::nullopt);

    // Why an erase did not happen: the method refused the range, or the
    // journal could not be written.
    using EraseFailure = std::variant<edit::EraseRefusal, edit::JournalWriteFailure>;

    // Erases channel ch over `range` (clamped to the recording) with a
    // method. A range the method refuses is refused before anything is
    // written. The frames as they were go to a new journal at journalPath
    // first; when it cannot be written nothing changes, the previous journal
    // stays the one to undo, and the failure is returned. An empty range
    // writes no journal and changes no frame, yet becomes the erase to undo.
    // `progress` counts the frames journaled; a cancel is a failure of kind
    // JournalWriteFailure::Cancelled that changes nothing, as above.
    std::optional<EraseFailure> erase(Channel ch, FrameRange range, const edit::EraseMethod& m,
                                      const QString& journalPath, const Progress& progress = {});

    // The same erase in two steps, so that the long one can run on a worker
    // while the frames stay as they are: writeJournal checks the method
    // against the range (clamped) and writes the journal, only reading the
    // frames; erase(ch, journaled, m) then changes them and takes the
    // journal as the erase to undo. Nothing may change the frames between
    // the two.
    struct Journaled {
        FrameRange range;
        QString path; // empty for an empty range
        uint64_t sum = 0;
    };
    std::variant<Journaled, EraseFailure> writeJournal(FrameRange range, const edit::EraseMethod& m,
                                                       const QString& journalPath, const Progress& progress = {}) const;
    void erase(Channel ch, const Journaled& journaled, const edit::EraseMethod& m);
    // The second step for a caller that erases a long stretch on a worker
    // thread too: eraseFrames changes the frames, their summary and the last
    // erase and returns the change, which the caller then announces with
    // announce() on the thread its subscribers live on. Nothing may read or
    // change the recording between the two.
    Change eraseFrames(Channel ch, const Journaled& journaled, const edit::EraseMethod& m);
    void announce(const Change& c);

    // Undoes the last erase: the whole journal is read and checked against
    // the recording before one frame is restored (edit::undoFromJournal).
    // A fault the check finds forgets the erase and changes nothing. A
    // journal that changes between the check and the restoring stops the
    // restoring at the block where it differs: the blocks before it stay
    // restored and are announced, and the frames not yet restored stay the
    // erase to undo (see LastErase). Fault None when every frame is restored
    // (or there were none); nothing happens when canUndo() is false.
    // `progress` counts twice the frames, the check then the restoring; a
    // cancel is heard during the check only and leaves everything as it
    // was, the erase still to undo (JournalFault::Cancelled).
    UndoOutcome undo(const Progress& progress = {});

private:

    FrameArray wavdata_;
    std::vector<uint8_t> wavhead_;
    int32_t datapos_ = 0;
    int32_t rate_ = 0;
    int32_t playmin_ = 0;
    int32_t playsec_ = 0;
    WaveSummary summary_;

    std::optional<LastErase> lastErase_;

    Notifier<const Change&> changed_;
};

} // namespace hush
