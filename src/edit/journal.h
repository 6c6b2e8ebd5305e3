#pragma once
// The undo journal "undo.dat": the frames an erase is about to change, as they
// were, one 4-byte record each (left then right, signed 16-bit little-endian)
// from the first byte of the file, with no header. Written and read in blocks
// of many frames; the bookkeeping that says which frames and which channel the
// records belong to lives with the Recording, not in the file.

#include "base/frames.h"
#include "base/progress.h"
#include "edit/erase.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hush::edit {

inline constexpr int64_t kJournalRecordBytes = 4;
// Records per read or write call: 256 KiB.
inline constexpr int64_t kJournalBlockFrames = int64_t(1) << 16;

// A fingerprint of a journal's records, kept in memory by the erase that
// wrote them so that Undo can tell whether the file is still the one it
// wrote. Each pair of records r (their 8 bytes as a little-endian number; a
// last record of an odd count alone, as 4 bytes) takes the sum s to
// (s xor r) * 0x100000001b3 mod 2^64; every step is one-to-one in s and in r,
// so changing any single record always changes the sum. A sum carried from
// one call to the next is the same as one call's only when the earlier calls
// covered an even number of records.
inline constexpr uint64_t kJournalSumStart = 0xcbf29ce484222325u;
uint64_t journalSum(std::span<const uchar> records, uint64_t sum = kJournalSumStart);

// Where reading a journal begins: the record of the first frame handed over
// and the journalSum of the records before it. An Undo that restored only
// its first blocks leaves the rest to be read from there, the sum carried
// on; `record` is then a whole number of blocks, even as the sum needs.
struct JournalPosition {
    int64_t record = 0;
    uint64_t sumBefore = kJournalSumStart;
    friend bool operator==(const JournalPosition&, const JournalPosition&) = default;
};

// Why a journal could not be written: the system's reason, a file that came
// out shorter than its records without the system saying why, or a cancel.
struct JournalWriteFailure {
    enum Kind { System, Short, Cancelled } kind = System;
    QString reason;       // for System: the system's reason ("No space left on device")
    int64_t written = 0;  // for Short: the bytes the file holds
    int64_t expected = 0; // and the bytes it should hold
};

// Writes `frames` as the new journal at `path`. The records go to a temporary
// file beside it that replaces the old journal only once every byte is
// written, flushed, found to have the right size and closed without error; on
// any failure the old journal stays as it was and *failure says why. On
// success *sum, when asked for, is the journalSum of the records written.
// The journal is not synced to disk: no later run reads it. `progress`
// counts frames written; a cancel, heard up to the last block, is a failure
// of kind Cancelled that leaves the old journal as it was.
bool writeJournal(const QString& path, std::span<const SampleFrame> frames, JournalWriteFailure* failure,
                  uint64_t* sum = nullptr, const Progress& progress = {});

enum class JournalFault {
    None,
    Missing,     // no file at the path
    WrongLength, // not exactly one record per journaled frame
    Unreadable,  // could not be opened or read to its end
    Foreign,     // the channel the erase left alone differs from the recording
    Altered,     // the records are not those the erase wrote (their sum differs)
    Cancelled,   // the caller's progress asked to stop
};

// Reads the journal of an erase of channel `ch` over `current`, the same
// frames as they are now, and hands back the erased channel's samples as they
// were before the erase. The whole file is read and checked before anything
// is handed back: it must hold exactly from.record + current.size() records,
// the first `from.record` of them (frames already restored) passed over, and
// for the rest the other channel, which the erase did not change, must equal
// that of `current` (a journal from another recording, or overwritten since,
// fails there). When the erase's `sum` is given, the records must also have
// that journalSum, carried on from from.sumBefore, which catches a change in
// the erased channel too.
// `keep` limits what is handed back (not what is checked) to the records of
// that range of frames, counted from current's first; a part of an hour
// costs the memory of that part. `progress` counts frames read; on a cancel
// `erased` is left as it was.
JournalFault readJournal(const QString& path, std::span<const SampleFrame> current, Channel ch,
                         std::vector<int16_t>& erased, std::optional<uint64_t> sum = std::nullopt,
                         FrameRange keep = {0, INT64_MAX}, JournalPosition from = {},
                         const Progress& progress = {});

// How far an undo got: `restored` frames from the first put back (all of
// them when the fault is None; otherwise whole blocks, perhaps none), and
// where the journal of the frames not yet restored begins. `checked` says
// that the first pass found the journal sound, so that a fault came later.
struct JournalUndo {
    JournalFault fault = JournalFault::None;
    bool checked = false;
    int64_t restored = 0;
    JournalPosition next;
};

// Undoes an erase of channel `ch` over `frames` from its journal (read from
// `from` on, as readJournal does), with no more memory than a block of
// records: a first pass reads the rest of the file in blocks and makes every
// check readJournal makes, keeping the running sum at the end of every block;
// only when all pass does a second pass read the blocks again and put the
// erased channel back, block by block, each only once its running sum is
// the one the first pass saw. On any fault of the first pass nothing has
// changed. The file stays open between the passes, so a journal renamed
// over meanwhile is not read; one cut short, changed in place or failing to
// read between the passes stops the second pass at that block with
// WrongLength, Altered or Unreadable, the blocks before it restored.
// `progress` counts twice the frames, the check then the restoring; a
// cancel is heard during the check only (up to its last block), and then
// nothing has changed.
JournalUndo undoFromJournal(const QString& path, std::span<SampleFrame> frames, Channel ch,
                            std::optional<uint64_t> sum = std::nullopt, JournalPosition from = {},
                            const Progress& progress = {});

// Puts journaled samples back into channel `ch`; the other channel is kept.
void restoreChannel(std::span<SampleFrame> frames, Channel ch, std::span<const int16_t> samples);

} // namespace hush::edit
