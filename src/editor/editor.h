#pragma once
// Editor is the one object the window and the tests talk to: every command
// of the window on one recording. It is a façade over parts that each own
// one thing: the Recording (the frames and the record of their changes),
// the ClickWatch and the ScanWorker that scans for it, the WorkSession (the
// work file and crash recovery), the Listening (the audition), the view and
// the selection (EditorState); its commands are implemented by family
// (filecommands, erasecommands, clickcommands, viewselection).
// Long work (a load, a save, an erase, an Undo) runs on a worker thread
// while its host waits. It announces what changed (the changes of the
// frames of one pass of the event loop as one, at its end), and the window
// paints from those announcements: frames in a range, a new recording, the view,
// the selection, the candidates and the scan, whether Undo is possible, the
// audition, log lines and messages.
//
// Every method runs on the thread that made the editor; the workers only
// read the frames, and are stopped before the frames change or go: every
// change of the frames passes changeFrames, which stops them first.

#include "base/channel.h"
#include "base/progress.h"
#include "base/subscription.h"
#include "edit/erase.h"
#include "editor/clickwatch.h"
#include "editor/editorhost.h"
#include "editor/editorstate.h"
#include "editor/listening.h"
#include "editor/longwork.h"
#include "editor/scanworker.h"
#include "editor/worksession.h"
#include "listen/audition.h"
#include "navigation/viewmove.h"
#include "recording/recording.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace hush {

class AudioStream;

// A refused file's rate and play time, which the window shows in its labels
// while the refusal's message is up.
struct RefusedFile {
    int32_t rate = 0;
    int32_t playmin = 0;
    int32_t playsec = 0;
};

// A message for the user, shown in a box with its title.
struct Message {
    QString text;
    QString title;
    std::optional<RefusedFile> refused;
};

// How the erase commands erase: the method of 消去方法, with the strength
// text of the log method as the user picked or typed it.
struct EraseChoice {
    edit::Method method = edit::Method::Log;
    QString strengthText = QStringLiteral("2(標準)");
    bool crackle = false; // a candidate taken as crackle (R): the interpolation's small model
};

// Which view boxes show a new view: all four, or none (the view was read
// from them); Width is the width reset, which shows only the width (the
// other boxes keep what was typed) and leaves the ruler as it is.
enum class ViewBoxes { All, Width, None };

// What happened to the mouse selection on the waveform.
enum class SelectionEvent {
    Cleared,  // the selection mark goes
    Pressed,  // a drag began at selidx1
    Hovered,  // the pointer is over hoveridx
    Released, // the drag ended at selidx2: the mark spans selx1..selx2
};

// The click finder's work, for the title of its menu.
struct ScanStatus {
    enum Kind { Idle, Whole, Range } kind = Idle;
    int percent = 0;
};

// The keys that move the view along the recording: a tenth of its width, a
// whole width, or to either end.
enum class ViewStep { TenthEarlier, TenthLater, WidthEarlier, WidthLater, Start, End };

enum class LoadResult { Loaded, Refused, Failed, Declined, Cancelled };
enum class SaveResult { Saved, Refused, Failed, Cancelled };
enum class EraseResult { Erased, NothingLoaded, Refused, Failed, Cancelled };
enum class UndoResult { Undone, Nothing, Partly, Failed, Cancelled };

class Editor : public QObject {
    Q_OBJECT
public:
    // The host must outlive the editor.
    explicit Editor(EditorHost& host, QObject* parent = nullptr);
    ~Editor() override;

    const Recording& recording() const { return rec_; }
    const EditorState& state() const { return st_; }
    const ClickWatch& clicks() const { return clicks_; }
    ScanStatus scanStatus() const { return scan_; }
    // The candidates are in step with the frames: every change is told and
    // no scan is pending or under way.
    bool settled() const { return !held_ && clicks_.complete() && scan_.kind == ScanStatus::Idle; }
    bool canUndo() const { return rec_.canUndo(); }
    // The file loaded last (absolute), empty before the first load.
    const QString& path() const { return path_; }
    // Whether the frames changed since the last load or save: work that a
    // close or another load would lose.
    bool unsaved() const { return unsaved_; }
    // Folder for undo.dat and tmpdata.wav: the executable's folder when it
    // can be written, else the user's state folder; empty when neither can.
    QString workFolder() const;

    // Announcements.
    Notifier<FrameRange> framesChanged; // frames changed in place
    Notifier<> replaced;                // a new recording was loaded
    Notifier<ViewBoxes> viewChanged;    // the view or the magnification
    Notifier<SelectionEvent> selectionChanged;
    Notifier<bool> narrowedChanged;     // whether a narrowing can be gone back from
    Notifier<> candidatesChanged;
    Notifier<ScanStatus> scanChanged;
    Notifier<bool> undoChanged;
    Notifier<bool> auditionChanged;     // playing or not
    Notifier<QString> logged;           // a line for the log, with its CR LF
    Notifier<Message> messages;

    // Opens the file a load reads; tests hand in a slower or failing file.
    std::function<std::unique_ptr<QFile>(const QString& path)> openLoadFile = [](const QString& path) {
        return std::make_unique<QFile>(path);
    };

    // Loads a WAV file; every outcome but a cancel is told in a message.
    LoadResult load(const QString& path);
    // Whether the recording can be saved at all: a message when not.
    bool readyToSave();
    // Saves the whole recording to path.
    SaveResult save(const QString& path);

    // Erases the view in one channel.
    EraseResult erase(Channel ch, const EraseChoice& how);
    UndoResult undo();

    // The view.
    void setView(const View& v, ViewBoxes boxes);
    void setMag(const QString& mag);
    void resetWidth();
    // A press on the ruler at x (twips) of a ruler `width` twips wide.
    void pressRuler(double x, int width);
    // The mouse on the waveform, `width` twips wide.
    void pressWave(double x, int width);
    void moveWave(double x, int width);
    void releaseWave(double x, int width);
    void narrow();
    void narrowBack();
    // The view moved along the recording or zoomed, kept inside it and shown
    // in all four boxes, as a typed view is shown; the selection and the view
    // return stay. Nothing is announced when the view stays as it was.
    void stepView(ViewStep step);
    // A wheel turned by `delta` eighths of a degree (120 a notch; positive:
    // away from the user) over a waveform `width` twips wide with the pointer
    // at x. Each notch moves the view a tenth of its width, earlier for a turn
    // away; with `zoom` each notch away halves the width and each one towards
    // doubles it, around the frame under the pointer.
    void turnWheel(int delta, bool zoom, double x, int width);

    // The click finder.
    void setSensitivity(ClickSensitivity s);
    // Shows the next or previous candidate, selected as a drag over it on a
    // waveform `width` twips wide would select it; false when there is none.
    bool stepClick(bool forward, int width);
    // Repairs the candidate shown last in its channel with the interpolation,
    // whatever the erase method; the view stays around it.
    EraseResult repairClick(int width);
    // The candidate shown last, while it is still a candidate.
    std::optional<ClickCandidate> shownClick() const;
    // While the view is the one shown for a candidate still there: its place
    // among the candidates (from 1) and their number.
    std::optional<std::pair<size_t, size_t>> clickPlace() const;
    // Repairs every candidate not excluded, each in its own channel with the
    // interpolation, in position order, as one erase for Undo; candidates the
    // interpolation refuses stay. Logs how many were repaired.
    // With `only`, just those of them (the rows picked in the list).
    EraseResult repairAll(const std::optional<std::vector<ClickCandidate>>& only = std::nullopt);
    // Shows a span as N shows a candidate (a row picked in the list); not
    // while long work runs, whose worker may be changing the frames drawn.
    void showSpan(const ClickCandidate& c, int width)
    {
        if (!busy()) showClick(c, width);
    }
    // Whether long work runs on a worker while the host waits.
    bool busy() const { return busy_ > 0; }
    // The span shown by N, B or showSpan while the view is still its view.
    std::optional<ClickCandidate> shownSpan() const;
    // Puts back what the corrections at these indices (of
    // recording().corrections()) replaced, the latest first; the ones whose
    // frames changed after them stay, with a message. A repair put back sets
    // its candidate aside. The number put back.
    int revert(std::vector<size_t> indices);
    // Reverts the corrections inside the view (the repaired click shown).
    int revertInView();
    // Candidates the user set aside: すべて修復, N and B pass them by.
    bool excluded(const ClickCandidate& c) const;
    void toggleExcluded(const std::vector<ClickCandidate>& cs);

    // The excerpt: the view written to tmpdata.wav in the work folder. Its
    // path, or nothing after a message.
    std::optional<QString> writeExcerpt();
    // tmpdata.wav when there is one to play, or nothing after a message.
    std::optional<QString> excerptToPlay();

    // The audition. The stream is not owned and must outlive the editor;
    // without one the host's is used when the first audition plays.
    void setAudioStream(AudioStream* s) { listening_.setStream(s); }
    AuditionResult audition(AuditionKind kind, const AuditionChoice& how)
    {
        return listening_.start(kind, how, st_.view);
    }
    void stopAudition() { listening_.stop(); }
    bool playing() const { return listening_.playing(); }
    // What is heard now: the kind started, or the one A switched to.
    std::optional<AuditionKind> playingKind() const { return listening_.kind(); }
    // A while a view's audition plays: from the repaired sound to the sound
    // before every change of the stretch played, or back (from the difference
    // and from the last erase before, to the repaired sound), at the point
    // being heard. False when nothing changed (nothing plays, or the other
    // sound could not be made, after a message).
    bool switchAudition() { return listening_.switchKind(); }
    // The frame of the view being heard (0 = the view's first), while the
    // view itself plays and is still the view shown.
    std::optional<int64_t> playingFrame() const { return listening_.frame(st_.view); }

    void say(const QString& text) { messages.notify(Message{text, st_.apptitle, std::nullopt}); }

    // The work file kept for the recording, while one is kept.
    QString workFile() const { return work_.file(); }

private:
    enum class WorkEnd { Done, Cancelled, NoThread };
    // Runs body on a worker thread while the host waits.
    WorkEnd runLong(const QString& text, bool cancellable, const std::function<void(const Progress&)>& body);

    // How a change of the frames runs: on a worker while the host shows
    // `longWork` (may it be cancelled), or on this thread when that is
    // empty; `undone` is set by the change to the step an Undo took back
    // in full, for the work file. `restoring`: the change is the work file
    // put back, which then goes on as it is instead of being begun or kept.
    struct FrameChange {
        QString longWork;
        bool cancellable = true;
        std::optional<uint64_t> undone;
        bool restoring = false;
    };
    // The one path of every change of the frames: the readers stop (the
    // scan worker, the audition), the work file is begun when this is the
    // first change since a load or a save, `change` runs, its corrections
    // join the list and the work file keeps it. What it changed is told at
    // the end of the pass of the event loop, together with every other
    // change of that pass (announceChanges).
    WorkEnd changeFrames(FrameChange& how, const std::function<void(const Progress&)>& change);
    // Tells the changes of the frames held since the first of this pass as
    // one: one redraw and one rebuild of the list over the stretch from the
    // first frame changed to the last, and one rescan of it. Runs queued at
    // the end of the pass, and before a load replaces the recording.
    void announceChanges();
    void queueAnnounce();
    EraseResult eraseRange(Channel ch, FrameRange r, const EraseChoice& how, const View& logView,
                           CorrectionKind kind = CorrectionKind::Manual, float score = 0);
    // The journal's path in the work folder; nothing after a message.
    std::optional<QString> journalPath();
    bool journalFailed(const Recording::EraseFailure& failure, const QString& path);

    void stopScan(bool restart = true);
    void startScan();
    void watchChanged();
    void setScan(ScanStatus s);
    void showClick(const ClickCandidate& c, int width);
    std::optional<size_t> currentClick() const;
    void showMoved(const std::optional<View>& v);

    // What the parts ask of the editor: its long work, questions and voice.
    EditorLink link();
    // After a load: the work a crash left, put back as one change when the
    // work session offers it.
    void offerWork();

    EditorHost& host_;
    EditorState st_;
    Recording rec_;
    QString path_;
    bool unsaved_ = false;
    // Excluded candidates by first frame, channel and length.
    WorkKeeper::Excluded excluded_;
    WorkSession work_;
    Subscription recordingSub_;

    ClickWatch clicks_{rec_};
    ScanWorker scanner_{clicks_};
    ScanStatus scan_;
    int busy_ = 0; // long work under way: no scan starts
    // The frames change in changeFrames: no scan starts, nothing is told.
    bool changing_ = false;
    // The recording's announcements are held for this pass.
    bool held_ = false;
    bool announceQueued_ = false;
    // Wheel turns not yet a whole notch, and whether they were zooming.
    nav::WheelTurns wheel_;
    bool wheelZoom_ = false;
    // The candidate shown last by stepClick, with the view shown for it.
    std::optional<std::pair<ClickCandidate, View>> clickShown_;
    // The frames changed near it since it was shown.
    std::optional<FrameRange> clickTouched_;
    void noteTouched(FrameRange r);

    // Erases longer than kMaxCorrectionFrames, which no correction keeps:
    // what they replaced is in the journal only while one is the last erase
    // (by its step; 0 for those restored from a work file).
    LongErases longErases_;
    Listening listening_{rec_, longErases_, host_, link()};
};

} // namespace hush
