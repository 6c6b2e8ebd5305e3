#pragma once
// The wait for long work the editor runs on a worker thread (a load, a save,
// a journal written or checked): the window's thread goes on handling
// everything but the user's input, and a modal progress box comes up when the
// work is not done after a moment.

#include "editor/longwork.h"

#include <QString>
#include <chrono>

class QWidget;

namespace hush {

// Returns once `work` has finished. When it is not finished after showAfter,
// a modal box (title `title`, the work's text, its percent and, when the work
// can be stopped, a "取消" button; Esc cancels too) stays up until it is.
// True when the user cancelled.
bool waitInProgressBox(QWidget* parent, const LongWork& work, const QString& title,
                       std::chrono::milliseconds showAfter = std::chrono::milliseconds(300));

} // namespace hush
