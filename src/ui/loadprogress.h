#pragma once
// Reading a recording's frames without freezing the window: the read runs on
// a worker thread while the window's thread waits for it; a read that takes
// longer than a moment shows a modal progress box that can cancel it.

#include "base/frames.h"
#include "recording/wavesummary.h"
#include "wav/wavload.h"

#include <QString>
#include <chrono>

class QIODevice;
class QWidget;

namespace hush {

enum class LoadOutcome { Loaded, Failed, Cancelled };

// Reads the frames of an accepted header h from dev into frames, building
// their summary as they arrive. The calling thread waits; when the read is
// not done after showAfter, a modal box (title `title`, "読み込み中: NAME",
// the percent read, a "取消" button; Esc cancels too) stays up until it is.
// Nothing else of the window runs meanwhile. Cancelled: the read stopped at
// its next block, frames and summary are empty. Failed: as readWavFrames,
// with the reason in *failure.
LoadOutcome readFramesWithProgress(QWidget* parent, QIODevice& dev, const WavHeaderInfo& h, const QString& fileName,
                                   const QString& title, FrameArray& frames, WaveSummary& summary,
                                   LoadFailure* failure,
                                   std::chrono::milliseconds showAfter = std::chrono::milliseconds(300));

} // namespace hush
