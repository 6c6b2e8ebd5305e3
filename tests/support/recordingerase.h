#pragma once
// An erase of a recording in one call, for tests that look at the recording
// alone: the two steps the editor takes on its worker (writeJournal, then
// eraseFrames) and the announcement it makes on its own thread.

#include "recording/recording.h"

#include <optional>

namespace hush::test {

inline std::optional<Recording::EraseFailure> eraseAndAnnounce(Recording& r, Channel ch, FrameRange range,
                                                               const edit::EraseMethod& m, const QString& journalPath,
                                                               const Progress& progress = {})
{
    auto journaled = r.writeJournal(range, m, journalPath, progress);
    if (auto* failure = std::get_if<Recording::EraseFailure>(&journaled)) return *failure;
    const Recording::Change c = r.eraseFrames(ch, std::get<Recording::Journaled>(journaled), m);
    if (!c.frames.empty()) r.announce(c);
    return std::nullopt;
}

} // namespace hush::test
