#pragma once
// The one place where hushpad-cli meets the click finder and the repairs:
// finding candidates in a recording and repairing one candidate's span in its
// channel. Everything else in the command-line program is reading, checking
// and writing around these two calls.

#include "base/frames.h"
#include "base/progress.h"
#include "cli/sound.h"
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

// The finder's settings for a recording of `rate` frames a second: its
// lengths and blocks held in time, as they are at 44,100 (a 96,000 file's
// blocks hold the same milliseconds of music). The model's order stays 24:
// the faster a recording is sampled, the better each sample is predicted
// from the ones just before it, and the finder's time grows with the rate
// already (bench_archive compares the clicks found at 44,100 and 96,000).
// Rates outside 22,050..192,000 (only 16-bit stereo WAV files reach here
// with them) keep the frames of 44,100.
ClickDetectorParams detectorParamsAt(Sensitivity sensitivity, int rate);

// The repair's model for a span of `count` frames at `rate` (`crackle`: taken
// as crackle by the finder, see repair::paramsFor): the context that a span
// of the same time gets at 44,100, in frames of `rate`, and its order too for
// spans of 2.9 ms and longer; shorter spans take the order times
// sqrt(rate / 44,100), which rebuilds them as well for half the time
// (docs/benchmarks.md has the figures).
repair::RepairParams repairParamsAt(int64_t count, int rate, bool crackle = false);

// Every candidate in the recording, sorted by first frame, then channel
// (left first).
std::vector<ClickCandidate> detectClicks(std::span<const SampleFrame> frames, Sensitivity sensitivity, int rate = 44100);
// The same for a file read with libsndfile, looked at in pieces as 16-bit
// frames (a mono file's candidates are all left); the samples themselves
// are never rounded to 16 bits. *intact false: the file was cut short under
// its mapped samples, and what was found is not the whole.
// `progress` hears the pieces done of all, from whichever thread did one.
std::vector<ClickCandidate> detectClicks(const Sound& sound, Sensitivity sensitivity, bool* intact = nullptr,
                                         const Progress& progress = {});

// Repairs click.length frames of click.channel from click.start in `all`
// (the whole recording, so that a repair may look at the frames around the
// span); the other channel and every frame outside the span stay as they
// are. The log method uses `strength` (0..edit::kMaxStrength); the hold
// method repeats the sample just before the span. False, with the reason in
// *why and nothing changed, when the span does not lie inside `all` or is
// longer than kMaxSpanFrames.
bool repairSpan(std::span<SampleFrame> all, const ClickCandidate& click, RepairMethod method, int strength, QString* why,
                int rate = 44100);
// The same in a file's own precision: the interpolation is computed in double
// and rounded once to the file's format; the hold method copies the sample
// before the span exactly; the log method's levels are those of 16-bit
// samples scaled to the format's full scale. False with inputChangedText()
// when the file whose pages hold the samples was cut short meanwhile.
bool repairSpan(Sound& sound, const ClickCandidate& click, RepairMethod method, int strength, QString* why);

} // namespace hush::cli
