#pragma once
// Finding clicks: short disturbances that the music around them cannot
// predict. An autoregressive model of each channel, re-estimated every block
// of a few thousand frames, predicts every sample from the ones before it
// (and, to confirm, from the ones after it); a click is a burst of prediction
// error far above the error's own robust spread.

#include "base/channel.h"
#include "base/frames.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace hush {

// One stretch of one channel that looks like a click.
struct ClickCandidate {
    Channel channel = Channel::Left;
    int64_t start = 0;  // first frame
    int32_t length = 0; // frames
    float score = 0;    // the smaller peak of the two prediction errors over the stretch, in robust deviations
                        // (just above the seed at least when the stretch holds full-scale samples)
    // Judged crackle by its level (crackle sensitivity only): a piece of a
    // longer candidate, or a short candidate louder than the music but not by
    // as much as a click; the repair's small model rebuilds it whatever its
    // length.
    bool crackle = false;
    int64_t end() const { return start + length; }
    friend bool operator==(const ClickCandidate&, const ClickCandidate&) = default;
};

// Low, Mid and High differ in the seed threshold. Crackle also takes
// the short candidates that are no louder than the music around them (dense
// crackle of a worn record) unless the music grows louder right after them.
enum class ClickSensitivity { Low, Mid, High, Crackle };

// The detector's settings. A frame seeds a candidate when its forward
// prediction error exceeds `seed` times the local robust deviation (the
// median absolute error / 0.6745 over `scaleBlock` frames, taken as the
// largest of that block and its two neighbours, so that the error spread
// after a loud attack covers the attack too). The candidate then grows while
// the error stays above `grow` deviations (bridging quieter runs of up to
// `gap` frames): forwards in time the forward error fixes its first frame,
// and the backward error, whose disturbance ends where the click ends, fixes
// its last. Both errors must reach `seed` over it.
struct ClickDetectorParams {
    int order = 24;          // model order p
    int block = 4096;        // frames per coefficient estimate (a power of two, a multiple of scaleBlock)
    int overlap = 1024;      // frames each side of a block that its estimate also sees (Hann window)
    float modelGate = 8.0f;  // samples above this many times the median |sample| there are left out of the estimate (0: none)
    int scaleBlock = 1024;   // frames per robust deviation
    float seed = 10.0f;
    float grow = 3.0f;
    int gap = 8;
    int widen = 2;           // frames added after a grown candidate
    int lead = 1;            // frames added before it: the forward error rises at a click's first sample or one after
                             // (a quiet first sample); without this frame a repair can leave a click behind
    float padLevel = 1.5f;   // a frame of the lead or the widening of a candidate shorter than `padShort` is added
    int padShort = 8;        // only where the music outside it predicts it no closer than this many deviations
                             // (0: always)
    int merge = 8;           // candidates of one channel closer than this become one
    int maxLength = 512;     // longer disturbances are music, not clicks
    int tailSearch = 256;    // frames past a candidate's first end that its true end is looked for in
    // A candidate whose peak sample is below `levelRatio` times the music's
    // level within `levelWindow` frames on either side (the upper quartile of
    // the peaks of 256-frame pieces, other candidates left out) is a musical
    // attack unless its score reaches `strongScore`. A run of full-scale
    // samples seeds a candidate of its own (a clipped click); a candidate
    // within `order` frames of one is the music's own clipping when the music
    // there is loud enough to reach full scale and does so elsewhere in that
    // window, or when full scale is reached all over the window.
    float levelRatio = 1.2f;
    float strongScore = 80.0f;
    // Below `strongScore`, a candidate is also a musical attack when the other
    // channel's forward error over the same frames (its fourth largest, in
    // the other channel's robust deviations) reaches `stereoRatio` times its
    // score (the music sounds in both channels), unless the music after it
    // goes on as before it: a model fitted on `continueWindow` frames on
    // one side predicts the other side within `continueRatio` times its own
    // median error, both ways (a scratch through both walls of the groove
    // leaves the music as it was; an attack brings something new).
    float stereoRatio = 0.5f;
    // A candidate the other channel shows must also stand `bothLevel` times
    // above the music's level (see levelRatio) to be kept so: a drum hit in
    // dense music stands a little above it, a scratch well above. One that
    // stands `clearLevel` times above it (0: none) is kept whatever follows
    // it: over dense drums the music seldom goes on as it was for a whole
    // window, and a drum hit in both channels does not stand that high.
    int continueWindow = 1024;
    float continueRatio = 2.0f;
    float bothLevel = 1.6f;
    float clearLevel = 4.0f;
    int levelWindow = 2048;
    float minDeviation = 0.5f; // floor of the robust deviation, in 16-bit steps: silence has no clicks
    // Crackle: a candidate of at most `crackleLength` frames (0: none) is
    // taken whatever its level, unless the music's energy over `attackWindow`
    // frames after it exceeds `attackRatio` times that over as many before it
    // (the music grows louder there: an attack). A longer one that the level
    // test rejects is seeded again without a tail search or merging, and the
    // short pieces it falls into are judged so. A longer one below
    // `crackleLevel` times the music's level becomes its pieces when each of
    // them passes and they stand `crackleApart` frames apart (the growth
    // bridging `crackleGap` frames), and is itself taken as crackle when it
    // stays and is at most `smallCrackle` frames.
    int crackleLength = 0;
    int attackWindow = 256;
    float attackRatio = 4.0f;
    float crackleLevel = 2.0f;
    int crackleGap = 4;
    int crackleApart = 16;
    int smallCrackle = 15;
    // Finds candidates a second time on the music with the first ones'
    // frames filled in from the music around them: the model is no longer
    // pulled by dense crackle, and impulses that stood beside others stand
    // alone.
    bool secondPass = false;
    // Where a candidate of one channel has nothing over its frames in the
    // other, those frames of the other channel are seeded again at
    // `twinRatio` times `seed` (0: not). A scratch crosses both walls of the
    // groove, one often much less than the other.
    float twinRatio = 0.5f;

    static ClickDetectorParams forSensitivity(ClickSensitivity s);
    // Frames of music on each side of a stretch whose candidates depend on it.
    int64_t context() const;
};

// The candidates of one channel whose first frame lies in [from, to), in
// order of start. Reads the frames around the range that the model needs;
// the result for a range equals that part of a whole scan.
std::vector<ClickCandidate> detectClicks(std::span<const SampleFrame> frames, Channel channel, int64_t from,
                                         int64_t to, const ClickDetectorParams& params);

// How a whole scan reports and stops. `progress` is called on the calling
// thread with the percent done (0..100) whenever it grows; `cancel`, when
// set, is polled between pieces of work.
struct ClickScanControl {
    std::function<void(int percent)> progress;
    const std::atomic<bool>* cancel = nullptr;
    int threads = 2;
};

// Every candidate of both channels, sorted by start (then channel). Runs on
// the calling thread and `threads - 1` helpers that only read `frames`;
// returns false (and leaves `out` empty) when cancelled.
bool scanClicks(std::span<const SampleFrame> frames, const ClickDetectorParams& params,
                const ClickScanControl& control, std::vector<ClickCandidate>& out);

// The stretch [from, to) whose candidates change when frames [a, b) change,
// and its new candidates (both channels, sorted).
struct ClickRescan {
    int64_t from = 0;
    int64_t to = 0;
    std::vector<ClickCandidate> found;
};
// Scanned as a whole scan is, in pieces on the calling thread and a helper,
// `cancel` polled before every piece; nothing when cancelled.
std::optional<ClickRescan> rescanClicks(std::span<const SampleFrame> frames, int64_t a, int64_t b,
                                        const ClickDetectorParams& params, const std::atomic<bool>* cancel = nullptr);

// The click candidates of one recording, sorted by start, and the
// sensitivity they were found at. The scans themselves are the free
// functions above, so a worker thread can compute while the owner keeps this
// object; the owner then hands the result over with assign() or apply().
class ClickFinder {
public:
    ClickSensitivity sensitivity() const { return sensitivity_; }
    ClickDetectorParams params() const { return ClickDetectorParams::forSensitivity(sensitivity_); }
    // Changes the sensitivity and forgets the candidates: they need a new scan.
    void setSensitivity(ClickSensitivity s);

    const std::vector<ClickCandidate>& candidates() const { return candidates_; }
    void clear() { candidates_.clear(); }
    void assign(std::vector<ClickCandidate> sorted) { candidates_ = std::move(sorted); }
    // Replaces the candidates whose start lies in [rescan.from, rescan.to).
    void apply(const ClickRescan& rescan);

    // After frames [a, b) changed in place; on the calling thread alone.
    void rescan(std::span<const SampleFrame> frames, int64_t a, int64_t b);

private:
    ClickSensitivity sensitivity_ = ClickSensitivity::Mid;
    std::vector<ClickCandidate> candidates_;
};

} // namespace hush
