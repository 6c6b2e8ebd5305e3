#pragma once
// The one place where hushpad-cli meets the click finder and the repairs:
// finding candidates in a recording and repairing one candidate's span in its
// channel. Everything else in the command-line program is reading, checking
// and writing around these two calls.

#include "base/frames.h"
#include "detect/clickfinder.h"
#include "edit/erase.h"
#include "repair/repair.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace hush::cli {

enum class Sensitivity { Low, Mid, High, Crackle };
enum class RepairMethod { Interp, Hold, Log };

// The longest span one repair rebuilds, in frames.
inline constexpr int64_t kMaxSpanFrames = repair::kMaxRepairFrames;

// Every candidate in the recording, sorted by first frame, then channel
// (left first).
std::vector<ClickCandidate> detectClicks(std::span<const SampleFrame> frames, Sensitivity sensitivity);

// Repairs click.length frames of click.channel from click.start in `all`
// (the whole recording, so that a repair may look at the frames around the
// span); the other channel and every frame outside the span stay as they
// are. The log method uses `strength` (0..edit::kMaxStrength); the hold
// method repeats the sample just before the span. False, with the reason in
// *why and nothing changed, when the span does not lie inside `all` or is
// longer than kMaxSpanFrames.
bool repairSpan(std::span<SampleFrame> all, const ClickCandidate& click, RepairMethod method, int strength, QString* why);

} // namespace hush::cli
