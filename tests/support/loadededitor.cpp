#include "support/loadededitor.h"

#include "support/wavgen.h"

#include <QDir>
#include <QtTest>

namespace hush::test {

QString writeRecording(const QString& folder, const FrameArray& frames, const QString& name)
{
    WavLayout layout;
    layout.data = frameBytes(frames);
    const QString path = QDir(folder).filePath(name);
    return writeFile(path, makeWav(layout)) ? path : QString();
}

LoadedEditor::LoadedEditor(const FrameArray& frames)
{
    host.exeFolder = dir.path();
    editor.setAudioStream(&host.stream);
    const QString path = writeRecording(dir.path(), frames);
    if (editor.load(path) != LoadResult::Loaded) qFatal("recording not loaded");
    settle();
    said.texts.clear();
    host.works.clear();
}

void LoadedEditor::settle()
{
    QTRY_VERIFY_WITH_TIMEOUT(editor.settled(), 20000);
}

} // namespace hush::test
