#pragma once
// Listening owns the audition: the stream it plays through (one given, or
// the host's made at the first audition; never owned) and what plays on it
// (the kind heard, the frames played and the view they were started for).
// It makes the frames heard from the recording: as it is now, before the
// last erase, before every change, or what those changes took out.

#include "base/frames.h"
#include "editor/editorhost.h"
#include "listen/audition.h"
#include "recording/recording.h"
#include "state/view.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace hush {

class AudioStream;

// How an audition plays: the stretch before and after the view, and which
// channels reach which ear.
struct AuditionChoice {
    int64_t rollMs = 1000;
    listen::Ears ears = listen::Ears::Both;
};

// Now: as the recording is; Before: with the last erase's span as it was;
// AllBefore: as it was before every change in it; Difference: what those
// changes took out.
enum class AuditionKind { Now, Before, AllBefore, Difference };
enum class AuditionResult { Playing, Stopped, Refused, Failed, Cancelled };

// Erases longer than kMaxCorrectionFrames, which no correction keeps, by
// their step (0 for those restored from a work file).
using LongErases = std::vector<std::pair<uint64_t, ChannelSpan>>;

class Listening : public QObject {
public:
    // The recording, the long erases and the host must outlive it.
    Listening(const Recording& rec, const LongErases& longErases, EditorHost& host, EditorLink link);
    ~Listening() override;

    // The stream is not owned and must outlive this.
    void setStream(AudioStream* s);
    // Plays `kind` around `view`; the same kind again stops it.
    AuditionResult start(AuditionKind kind, const AuditionChoice& how, const View& view);
    // From the repaired sound to the sound before every change, or back.
    bool switchKind();
    void stop();
    bool playing() const { return playing_.has_value(); }
    std::optional<AuditionKind> kind() const { return playing_ ? std::optional(playing_->kind) : std::nullopt; }
    // The frame of `view` being heard, while that view plays.
    std::optional<int64_t> frame(const View& view) const;

    // Called as an audition starts or switches (true) and as it ends (false).
    std::function<void(bool)> changed;

private:
    void end();
    AudioStream* sound();
    std::optional<std::vector<SampleFrame>> framesBeforeChanges(AuditionKind kind, FrameRange played,
                                                                listen::Ears ears);

    struct Played {
        AuditionKind kind;    // heard now
        AuditionKind started; // the command that started it: the same one again stops it
        listen::Ears ears;
        int64_t from;  // the first frame played, of the recording
        int64_t view;  // viewstart of the view played
        int32_t scale; // and its width
        int64_t count; // the frames played
    };

    const Recording& rec_;
    const LongErases& longErases_;
    EditorHost& host_;
    EditorLink link_;
    AudioStream* sound_ = nullptr;
    std::optional<Played> playing_;
};

} // namespace hush
