#pragma once
// A recording put into the window the way a user puts one there: its frames
// written as a WAV file and loaded through the window's own loader, so that
// everything a load sets up (summary, labels, view, Undo) is as in use.

#include "base/frames.h"
#include "ui/form4.h"

#include <QString>
#include <cstdint>

namespace hush::test {

// Writes `frames` at `rate` as folder/name and loads it with Form4::fread.
// False when the file could not be written or the window did not take it
// (for instance a play time under one second: the rate must not exceed the
// frame count).
bool loadFrames(Form4& w, const QString& folder, const FrameArray& frames, uint32_t rate,
                const QString& name = QStringLiteral("recording.wav"));

// What a load sets in the window, as one line to compare before and after:
// the recording's header, bookkeeping and frame count, the view, the
// selection, Undo, the labels, the caption, the view boxes and the log. A
// refused or cancelled load leaves it exactly as it was.
QString describeWindow(Form4& w);

} // namespace hush::test
