#pragma once
// WorkSession owns the work file of the recording being edited and what
// goes with it: the keeper of its lines, the lock that keeps other windows
// off it, the file the work belongs to (the one loaded, then the one
// saved), and whether a failure ended the keeping. The file is begun
// before the first change after a load or a save (keyed by the content as
// it is then), kept after each command, offered back after a load and
// moved to the file a save wrote. It reads the recording and the set-aside
// candidates and speaks to the user only through its EditorLink.

#include "editor/editorhost.h"
#include "editor/workkeeper.h"
#include "recording/recording.h"
#include "work/workfile.h"
#include "work/worklog.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace hush {

class WorkSession {
public:
    // Work a crash left, read back, found to belong to the content loaded,
    // and accepted by the user: the editor puts it back, then resumes it.
    struct Offer {
        QString file;
        work::WorkFile read;
        int64_t fixCount = 0;
    };

    // The recording, the set-aside candidates and the host must outlive it.
    WorkSession(const Recording& rec, const WorkKeeper::Excluded& excluded, EditorHost& host, EditorLink link);
    WorkSession(const WorkSession&) = delete;
    WorkSession& operator=(const WorkSession&) = delete;

    // The work file, while one is kept.
    QString file() const { return keeper_.open() ? keeper_.file() : QString(); }

    // A recording was loaded from `path` (absolute): the work of the one
    // before is let go, and the keeping starts over.
    void startOver(const QString& path);
    // Before a change: the work file is begun if none is kept yet.
    void prepare();
    // After a command: what changed is appended. `undone` is the step an
    // Undo took back in full.
    void keep(std::optional<uint64_t> undone = std::nullopt);
    // Ends the keeping until the next load or save, telling the user once.
    void fail(const QString& why);
    // After a load: the work a crash left for the file loaded, when it
    // belongs to that content and the user wants it back.
    std::optional<Offer> offer();
    // Goes on with the work file of an offer the editor has put back.
    void resume(const Offer& offer);
    // The work now belongs to the file a save just wrote.
    void move(const QString& savedPath);

private:
    std::optional<QByteArray> framesMd5();
    void begin(const QString& file);
    void end();
    bool claim(const QString& file);

    const Recording& rec_;
    const WorkKeeper::Excluded& excluded_;
    EditorHost& host_;
    EditorLink link_;
    WorkKeeper keeper_;
    work::WorkLock lock_; // held while this window may keep path_'s work
    QString path_;        // the file the work belongs to: the one loaded, then the one saved
    bool stopped_ = false; // a failure ended the keeping until the next load or save
    bool warned_ = false;  // the user was told of it
};

} // namespace hush
