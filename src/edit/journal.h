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
// is handed back: it must hold exactly current.size() records, and the
// other channel, which the erase did not change, must equal that of `current`
// (a journal from another recording, or overwritten since, fails there).
// When the erase's `sum` is given, the records must also have that
// journalSum, which catches a change in the erased channel too.
// `keep` limits what is handed back (not what is checked) to the records of
// that range of frames, counted from the journal's first; a part of an hour
// costs the memory of that part. `progress` counts frames read; on a cancel
// `erased` is left as it was.
JournalFault readJournal(const QString& path, std::span<const SampleFrame> current, Channel ch,
                         std::vector<int16_t>& erased, std::optional<uint64_t> sum = std::nullopt,
                         FrameRange keep = {0, INT64_MAX}, const Progress& progress = {});

// Undoes an erase of channel `ch` over `frames` from its journal, with no
// more memory than a block of records: a first pass reads the whole file in
// blocks and makes every check readJournal makes (length, the other
// channel, the sum when given); only when all pass does a second pass read
// it again and put the erased channel back. On any fault of the first pass
// nothing has changed. The file stays open between the passes, so a journal
// renamed over meanwhile is not read; should the second read fail (the
// first just read the same bytes), the frames up to there are restored and
// the fault is Unreadable. `progress` counts twice the frames, the check
// then the restoring; a cancel is heard during the check only (up to its
// last block), and then nothing has changed.
JournalFault undoFromJournal(const QString& path, std::span<SampleFrame> frames, Channel ch,
                             std::optional<uint64_t> sum = std::nullopt, const Progress& progress = {});

// Puts journaled samples back into channel `ch`; the other channel is kept.
void restoreChannel(std::span<SampleFrame> frames, Channel ch, std::span<const int16_t> samples);

} // namespace hush::edit
