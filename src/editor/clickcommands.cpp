// The click finder's commands: its scans started and stopped on the scan
// worker, the sensitivity, the steps from candidate to candidate (N, B),
// the repair of the one shown, and the candidates set aside.
#include "editor/editor.h"

#include "display/waveform.h"
#include "editor/clicksteps.h"
#include "texts/messages.h"
#include "navigation/navigation.h"
#include "navigation/spanview.h"

#include <QTimer>
#include <algorithm>

namespace hush {

namespace {

bool sameSpan(const ClickCandidate& a, const ClickCandidate& b)
{
    return a.channel == b.channel && a.start == b.start && a.length == b.length;
}

// The view whose first frame is f, as minutes, seconds and frame offset.
View viewAt(int64_t f, int64_t count, int32_t rate)
{
    const int64_t perMinute = int64_t(rate) * 60;
    return View{int32_t(f / perMinute), int32_t(f % perMinute / rate), int32_t(f % rate), int32_t(count)};
}

} // namespace

void Editor::stopScan(bool restart)
{
    if (!scanner_.running()) return;
    scanner_.stop();
    // A change of the frames restarts the work itself; when none follows
    // (a load or an erase that failed), this does.
    if (restart) QTimer::singleShot(0, this, [this] { startScan(); });
}

// The worker reads the frames and computes; its results come back to this
// thread through its mailbox and go to the watch, which calls watchChanged.
// None starts while the frames change or their change is not yet told to
// the watch: the announcement starts the scan that covers it.
void Editor::startScan()
{
    const ClickWatch::Job& job = clicks_.pending();
    if (job.work == ClickWatch::Work::None || scanner_.running() || rec_.empty() || busy_ || changing_ || held_)
        return;
    const ScanStatus::Kind kind = job.work == ClickWatch::Work::Whole ? ScanStatus::Whole : ScanStatus::Range;
    if (!scanner_.start(std::span<const SampleFrame>(rec_.wavdata()))) {
        // Without a thread the candidates stay as they are until the next
        // change; the menu says the scan did not run.
        setScan({ScanStatus::Idle, 0});
        say(texts::noThread(QStringLiteral("クリックの検出を行いませんでした。")));
        return;
    }
    setScan({kind, 0});
}

void Editor::setScan(ScanStatus s)
{
    scan_ = s;
    scanChanged.notify(s);
}

void Editor::watchChanged()
{
    startScan();
    if (clicks_.complete() && !scanner_.running()) setScan({ScanStatus::Idle, 0});
    candidatesChanged.notify();
}

void Editor::setSensitivity(ClickSensitivity s)
{
    if (s == clicks_.finder().sensitivity()) return;
    stopScan(false);
    clicks_.setSensitivity(s);
}

std::optional<size_t> Editor::currentClick() const
{
    if (!clickShown_) return std::nullopt;
    const auto& cs = clicks_.candidates();
    const auto it =
        std::find_if(cs.begin(), cs.end(), [&](const ClickCandidate& c) { return sameSpan(c, clickShown_->first); });
    if (it == cs.end()) return std::nullopt;
    return size_t(it - cs.begin());
}

std::optional<ClickCandidate> Editor::shownClick() const
{
    const auto at = currentClick();
    if (!at) return std::nullopt;
    return clicks_.candidates()[*at];
}

bool Editor::stepClick(bool forward, int width)
{
    if (rec_.empty() || rec_.rate() == 0) return false;
    StepFrom from;
    from.viewStart = viewstart(st_.view, rec_.rate());
    if (clickShown_ && st_.view == clickShown_->second) {
        from.shown = clickShown_->first;
        from.touched = clickTouched_;
    }
    const auto to = stepClickFrom(clicks_.candidates(), from, forward,
                                  [this](const ClickCandidate& c) { return excluded(c); });
    if (!to) return false;
    showClick(clicks_.candidates()[*to], width);
    return true;
}

// Frames changed near the candidate shown: the next step looks there first.
// Only a change of one click's size counts (a repair, its Undo, a revert):
// the stretch of a step of many spans, or a long erase, would send the next
// step back to the first candidate they cover.
void Editor::noteTouched(FrameRange r)
{
    if (!clickShown_ || r.empty() || r.size() > kMaxCorrectionFrames) return;
    const ClickCandidate& c = clickShown_->first;
    if (r.end + kNearFrames <= c.start || c.end() + kNearFrames <= r.begin) return;
    clickTouched_ = clickTouched_ ? FrameRange{std::min(clickTouched_->begin, r.begin), std::max(clickTouched_->end, r.end)}
                                  : r;
}

std::optional<std::pair<size_t, size_t>> Editor::clickPlace() const
{
    if (!clickShown_ || st_.view != clickShown_->second) return std::nullopt;
    const auto at = currentClick();
    if (!at) return std::nullopt;
    return std::pair(*at + 1, clicks_.candidates().size());
}

// The view around the candidate, shown as a redisplay shows a typed view,
// and the candidate selected by the drag that selects exactly its frames.
void Editor::showClick(const ClickCandidate& c, int width)
{
    const View v = nav::viewAround(c.start, c.length, rec_.size(), rec_.rate());
    clickShown_.emplace(c, v);
    clickTouched_.reset();
    setView(v, ViewBoxes::All);
    const int64_t first = viewstart(v, rec_.rate());
    const auto drag = nav::dragOver(int32_t(c.start - first), int32_t(c.end() - 1 - first), width, v.scale,
                                   display::kTwipsPerPixel);
    if (!drag) return;
    pressWave(drag->x1, width);
    releaseWave(drag->x2, width);
}

// The candidate's own frames are rebuilt in its channel by the
// interpolation, as hushpad-cli repairs them, whatever the erase method of
// the window says (a crackle candidate with the small model); the view stays
// the one shown around it.
EraseResult Editor::repairClick(int width)
{
    const auto c = shownClick();
    if (!c) return EraseResult::NothingLoaded;
    showClick(*c, width);
    const FrameRange r = rec_.clamp(c->start, c->length);
    const EraseChoice interp{edit::Method::Interp, QString(), c->crackle};
    return eraseRange(c->channel, r, interp, viewAt(r.begin, r.size(), rec_.rate()), CorrectionKind::Repaired,
                      c->score);
}

std::optional<ClickCandidate> Editor::shownSpan() const
{
    if (!clickShown_ || st_.view != clickShown_->second) return std::nullopt;
    return clickShown_->first;
}
bool Editor::excluded(const ClickCandidate& c) const
{
    return excluded_.count({c.start, c.channel, c.length}) > 0;
}

void Editor::toggleExcluded(const std::vector<ClickCandidate>& cs)
{
    work_.prepare();
    for (const ClickCandidate& c : cs)
        if (!excluded_.erase({c.start, c.channel, c.length})) excluded_.insert({c.start, c.channel, c.length});
    work_.keep();
    candidatesChanged.notify();
}
} // namespace hush
