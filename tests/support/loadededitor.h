#pragma once
// An editor without a window, with a recording loaded from a file in a
// temporary folder and its first scan finished, its host's works and its
// messages forgotten.

#include "base/frames.h"
#include "editor/editor.h"
#include "support/fakehost.h"

#include <QTemporaryDir>

namespace hush::test {

// Writes frames as a 16-bit stereo WAV file at 44100 into folder.
QString writeRecording(const QString& folder, const FrameArray& frames, const QString& name = QStringLiteral("in.wav"));

struct LoadedEditor {
    QTemporaryDir dir;
    FakeHost host;
    Editor editor{host};
    Said said{editor};

    explicit LoadedEditor(const FrameArray& frames);
    // Waits until the candidates are in step with the frames.
    void settle();
};

} // namespace hush::test
