#pragma once

#include "base/progress.h"
#include "editor/longwork.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace hush {

class AudioStream;

// What the editor needs from whoever drives it: the desktop's facts, a
// question answered, and someone to wait while long work runs.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Physical memory available to a new allocation, in bytes.
    virtual uint64_t availablePhysicalMemory() = 0;
    // The folder of the running executable, without a trailing separator.
    virtual QString executableFolder() = 0;
    // The folder the work files are kept in; empty: none are kept.
    virtual QString workFilesFolder() = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool askOkCancel(const QString& text, const QString& title) = 0;
    // Returns once `work` has finished, showing its progress if it takes a
    // while. True when the user asked to stop it on the way (the editor
    // then stops it and waits for it).
    virtual bool waitForWork(const LongWork& work) = 0;
    // The stream auditions play through when none was set; owned by the host.
    virtual AudioStream* newAudioStream() = 0;
};

// What a part of the editor asks of the editor it serves.
struct EditorLink {
    // Runs body on a worker while the host waits, with a cancel when
    // `cancellable` (body hears it through its Progress); false when no
    // thread could run it.
    std::function<bool(const QString& text, bool cancellable, const std::function<void(const Progress&)>& body)> wait;
    // A question with OK and Cancel; true for OK.
    std::function<bool(const QString& question)> ask;
    // A message for the user.
    std::function<void(const QString& text)> say;
    // A line for the log, with its CR LF.
    std::function<void(const QString& line)> log;
};

} // namespace hush
