#include "editor/listening.h"

#include "texts/messages.h"
#include "listen/audiostream.h"

namespace hush {

namespace {

// Longer auditions are refused: their frames are copied before they play,
// and nobody judges a click by ten minutes of sound.
constexpr int64_t kMaxAuditionSeconds = 600;

} // namespace

Listening::Listening(const Recording& rec, const LongErases& longErases, EditorHost& host, EditorLink link)
    : rec_(rec), longErases_(longErases), host_(host), link_(std::move(link))
{
}

// The owner stops the audition first when it should be told; a stream
// still playing is silenced without a word.
Listening::~Listening()
{
    changed = nullptr;
    stop();
    if (sound_) sound_->disconnect(this);
}

void Listening::setStream(AudioStream* s)
{
    stop();
    if (sound_) sound_->disconnect(this);
    sound_ = s;
    if (!sound_) return;
    connect(sound_, &AudioStream::finished, this, [this] { end(); });
    connect(sound_, &AudioStream::failed, this, [this](const QString& reason) {
        end();
        link_.say(QStringLiteral("試聴を再生できませんでした。\r\n") + reason);
    });
}

AudioStream* Listening::sound()
{
    if (!sound_) setStream(host_.newAudioStream());
    return sound_;
}

AuditionResult Listening::start(AuditionKind kind, const AuditionChoice& how, const View& view)
{
    if (rec_.rate() == 0) return AuditionResult::Refused;
    // The same command again stops its sound; the other one replaces it.
    const bool again = playing_ && playing_->started == kind;
    stop();
    if (again) return AuditionResult::Stopped;
    if (kind == AuditionKind::Before && !rec_.canUndo()) return AuditionResult::Refused;

    const int64_t first = viewstart(view, rec_.rate());
    const listen::Audition a =
        listen::auditionRange(first, view.scale, listen::rollFrames(rec_.rate(), how.rollMs), rec_.size());
    if (a.played.empty()) {
        link_.say(QStringLiteral("スケール内に再生できる波形がありません。\r\n") + texts::kCheckView);
        return AuditionResult::Refused;
    }
    if (a.played.size() > kMaxAuditionSeconds * rec_.rate()) {
        link_.say(QStringLiteral("試聴できるのは前後を含めて %1 分までです。\r\n"
                                 "スケール幅を狭めてください。")
                      .arg(kMaxAuditionSeconds / 60));
        return AuditionResult::Refused;
    }

    std::vector<SampleFrame> frames;
    if (kind == AuditionKind::Before) {
        // The whole journal is read and checked, on a worker: an erase of an
        // hour takes a while.
        std::vector<int16_t> erased;
        int64_t erasedFirst = 0;
        std::vector<SampleFrame> was; // for a step of many spans: the played frames as they were
        const bool many = !rec_.lastErase()->spans.empty();
        edit::JournalFault fault = edit::JournalFault::None;
        if (!link_.wait(QStringLiteral("Undo用ファイルを確認中"), true, [&](const Progress& p) {
                fault = many ? rec_.framesBefore(a.played, was, p) : rec_.erasedSamples(a.played, erased, &erasedFirst, p);
            })) {
            link_.say(texts::noThread(QStringLiteral("消去前の波形を再生しませんでした。")));
            return AuditionResult::Failed;
        }
        if (fault == edit::JournalFault::Cancelled) return AuditionResult::Cancelled;
        if (fault != edit::JournalFault::None) {
            link_.say(texts::journalFaultText(fault) + QStringLiteral("\r\n消去前の波形を再生できませんでした。"));
            return AuditionResult::Failed;
        }
        frames = many ? listen::auditionFrames(was, {0, int64_t(was.size())}, how.ears)
                      : listen::auditionBeforeFrames(rec_.wavdata(), a.played, how.ears, erasedFirst,
                                                     rec_.lastErase()->undoch, erased);
    } else if (kind == AuditionKind::AllBefore || kind == AuditionKind::Difference) {
        auto made = framesBeforeChanges(kind, a.played, how.ears);
        if (!made) return AuditionResult::Failed;
        frames = std::move(*made);
    } else {
        frames = listen::auditionFrames(rec_.wavdata(), a.played, how.ears);
    }

    AudioStream* stream = sound(); // made before the state is set: setting a stream ends an audition
    playing_ = Played{kind, kind, how.ears, a.played.begin, first, view.scale, a.played.size()};
    stream->start(std::move(frames), rec_.rate());
    if (changed) changed(true);
    return AuditionResult::Playing;
}

// The played frames as they were before every change (AllBefore) or what
// the changes took out (Difference); nothing after a message or a cancel.
// The changes come from the corrections, the journal of a last erase too
// long for one, and are noted in the log where an older long erase is in
// the stretch.
std::optional<std::vector<SampleFrame>> Listening::framesBeforeChanges(AuditionKind kind, FrameRange played,
                                                                       listen::Ears ears)
{
    const auto meets = [&](int64_t begin, int64_t end) { return begin < played.end && end > played.begin; };
    std::vector<listen::PastChange> changes;
    for (const Correction& c : rec_.corrections())
        if (meets(c.start, c.end())) changes.push_back({c.ch, c.start, c.before});

    // The last erase, when too long for a correction, is the latest change:
    // its samples come from the journal, read and checked on a worker.
    std::vector<int16_t> erased;
    int64_t erasedFirst = 0;
    const auto& last = rec_.lastErase();
    const bool lastLong = last && last->spans.empty() && last->undocount > kMaxCorrectionFrames &&
                          meets(last->undostart, int64_t(last->undostart) + last->undocount);
    bool unheard = false;
    if (lastLong) {
        edit::JournalFault fault = edit::JournalFault::None;
        if (!link_.wait(QStringLiteral("Undo用ファイルを確認中"), true, [&](const Progress& p) {
                fault = rec_.erasedSamples(played, erased, &erasedFirst, p);
            })) {
            link_.say(texts::noThread(QStringLiteral("修復前の波形を再生しませんでした。")));
            return std::nullopt;
        }
        if (fault == edit::JournalFault::Cancelled) return std::nullopt;
        if (fault == edit::JournalFault::None)
            changes.push_back({last->undoch, erasedFirst, erased});
        else
            unheard = true;
    }
    for (const auto& [step, span] : longErases_)
        if (meets(span.begin, span.end()) && !(lastLong && !unheard && last->step == step)) unheard = true;
    if (unheard)
        link_.log(QStringLiteral("この範囲には消去前の波形が残っていない消去(%1フレームを超える古い消去)があります。"
                                 "その部分は消去後の波形で再生します。\r\n")
                      .arg(kMaxCorrectionFrames));

    const auto& frames = rec_.wavdata();
    return kind == AuditionKind::AllBefore ? listen::auditionBeforeChanges(frames, played, ears, changes)
                                           : listen::auditionDifference(frames, played, ears, changes);
}

bool Listening::switchKind()
{
    if (!playing_ || !sound_ || !sound_->playing()) return false;
    const AuditionKind to = playing_->kind == AuditionKind::Now ? AuditionKind::AllBefore : AuditionKind::Now;
    const FrameRange played{playing_->from, playing_->from + playing_->count};
    std::vector<SampleFrame> frames;
    if (to == AuditionKind::Now) {
        frames = listen::auditionFrames(rec_.wavdata(), played, playing_->ears);
    } else {
        auto made = framesBeforeChanges(to, played, playing_->ears);
        if (!made || !playing_) return false;
        frames = std::move(*made);
    }
    sound_->switchTo(std::move(frames));
    playing_->kind = to;
    if (changed) changed(true);
    return true;
}

void Listening::stop()
{
    if (!playing_) return;
    if (sound_) sound_->stop();
    end();
}

void Listening::end()
{
    if (!playing_) return;
    playing_.reset();
    if (changed) changed(false);
}

std::optional<int64_t> Listening::frame(const View& view) const
{
    if (!playing_ || !sound_ || !sound_->playing()) return std::nullopt;
    const int64_t k = playing_->from + sound_->position() - playing_->view;
    const bool sameView = viewstart(view, rec_.rate()) == playing_->view && view.scale == playing_->scale;
    if (!sameView || k < 0 || k >= playing_->scale) return std::nullopt;
    return k;
}

} // namespace hush
