// The façade's own part: the editor made and ended, the work folder, long
// work on a worker thread, and the one path every change of the frames
// takes (changeFrames).
#include "editor/editor.h"

#include "base/threads.h"
#include "texts/messages.h"
#include "files/statefolder.h"

#include <QDir>
#include <QTemporaryFile>
#include <QTimer>

namespace hush {

Editor::Editor(EditorHost& host, QObject* parent)
    : QObject(parent), host_(host),
      work_(rec_, excluded_, host, link())
{
    st_.apptitle = QStringLiteral("Hushpad");
    // What plays was copied from frames that a load is about to make stale.
    // A change in place was taken in by changeFrames already (the audition
    // stopped, the work unsaved); here it is told, once a pass, to the window.
    recordingSub_ = rec_.subscribe([this](const Recording::Change& c) {
        if (!c.replaced) return framesChanged.notify(c.frames);
        stopAudition();
        unsaved_ = false;
    });
    clicks_.changed = [this] { watchChanged(); };
    scanner_.progress = [this](int percent) { setScan({ScanStatus::Whole, percent}); };
    listening_.changed = [this](bool playing) { auditionChanged.notify(playing); };
}

Editor::~Editor()
{
    clicks_.changed = nullptr;
    stopScan(false);
    stopAudition();
}

EditorLink Editor::link()
{
    return {[this](const QString& text, bool cancellable, const std::function<void(const Progress&)>& body) {
                return runLong(text, cancellable, body) != WorkEnd::NoThread;
            },
            [this](const QString& question) { return host_.askOkCancel(question, st_.apptitle); },
            [this](const QString& text) { say(text); }, [this](const QString& line) { logged.notify(line); }};
}

QString Editor::workFolder() const
{
    const auto writable = [](const QString& dir) {
        if (dir.isEmpty() || !QDir().mkpath(dir)) return false;
        QTemporaryFile probe(dir + QStringLiteral("/.hushpad-probe-XXXXXX"));
        return probe.open();
    };
    const QString exe = host_.executableFolder();
    if (writable(exe)) return exe;
    const QString state = userStateFolder();
    if (writable(state)) return state;
    return QString();
}

// --- long work ---------------------------------------------------------------

Editor::WorkEnd Editor::runLong(const QString& text, bool cancellable, const std::function<void(const Progress&)>& body)
{
    LongWork work(text, cancellable);
    std::atomic<bool> stop{false};
    const Progress progress = [&](int64_t done, int64_t total) {
        work.report(done, total);
        return !stop.load(std::memory_order_relaxed);
    };
    std::thread t;
    if (!startThread(t, "hushpad-work", [&] {
            work.awaitStart();
            body(progress);
            work.finish();
        }))
        return WorkEnd::NoThread;
    // The host handles timers and hand-overs while it waits; no scan may
    // start meanwhile, since the frames may change as soon as the work ends.
    ++busy_;
    const bool cancelled = host_.waitForWork(work) && cancellable;
    if (cancelled) stop = true;
    work.start();
    t.join();
    --busy_;
    if (held_) queueAnnounce();
    QTimer::singleShot(0, this, [this] { startScan(); });
    return cancelled ? WorkEnd::Cancelled : WorkEnd::Done;
}

// --- the one path of every change of the frames --------------------------------

Editor::WorkEnd Editor::changeFrames(FrameChange& how, const std::function<void(const Progress&)>& change)
{
    stopScan();
    stopAudition();
    changing_ = true;
    if (!how.restoring) work_.prepare();
    const std::optional<LastErase> lastBefore = rec_.lastErase();
    if (!held_) {
        held_ = true;
        rec_.hold();
    }
    WorkEnd end = WorkEnd::Done;
    if (how.longWork.isEmpty())
        change({});
    else
        end = runLong(how.longWork, how.cancellable, change);
    const std::optional<Recording::Change> made = rec_.settle();
    if (made) {
        unsaved_ = true;
        noteTouched(made->frames);
    }
    if (!how.restoring) work_.keep(how.undone);
    changing_ = false;
    // Whether Undo is possible is the state of a button, told as it changes.
    if (made || rec_.lastErase() != lastBefore) undoChanged.notify(rec_.canUndo());
    queueAnnounce();
    return end;
}

// Queued: the commands of this pass, and what follows from them, have run
// by the time it does. A message box or long work waited for during a
// command runs the queue too; then the change is not yet whole, and the
// change or the long work queues it again as it ends.
void Editor::queueAnnounce()
{
    if (announceQueued_) return;
    announceQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            announceQueued_ = false;
            if (!busy_ && !changing_) announceChanges();
        },
        Qt::QueuedConnection);
}

void Editor::announceChanges()
{
    if (!held_) return;
    held_ = false;
    rec_.release();
    startScan();
}

} // namespace hush
