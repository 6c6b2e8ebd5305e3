#include "support/loadedwindow.h"

#include "support/wavgen.h"

#include <QDir>

namespace hush::test {

bool loadFrames(Form4& w, const QString& folder, const FrameArray& frames, uint32_t rate, const QString& name)
{
    WavLayout layout;
    layout.rate = rate;
    layout.data = frameBytes(frames);
    const QString path = QDir(folder).filePath(name);
    if (!writeFile(path, makeWav(layout))) return false;
    w.fread(path);
    return w.recording().wavdata() == frames && w.recording().rate() == int32_t(rate);
}

} // namespace hush::test
