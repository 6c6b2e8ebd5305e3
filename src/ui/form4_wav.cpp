// Loading and saving: the window's side of the WAV file commands, the file
// dialogs and the drop.
#include "ui/form4.h"

#include <QApplication>
#include <QTimer>

namespace hush {

void Form4::fread(const QString& path) { editor_.load(path); }

void Form4::WREAD_Click()
{
    const QString path = platform().openFileName(
        this, FileFilter{QStringLiteral("WAVEファイル(*.wav)"), QStringLiteral("*.wav")}, dialogFileName);
    if (path.isEmpty()) return;
    dialogFileName = path;
    fread(path);
}

void Form4::Picture1_OLEDragDrop(const QStringList& paths)
{
    if (paths.isEmpty() || paths.first().isEmpty()) return;
    // Loaded once the drop has returned, so that the program the file was
    // dragged from is not held while a message box waits for the user.
    const QString path = paths.first();
    QTimer::singleShot(0, this, [this, path] { fread(path); });
}

void Form4::WSAVE_Click()
{
    if (!editor_.readyToSave()) return;
    const QString path = platform().saveFileName(
        this, FileFilter{QStringLiteral("WAVファイル(*.wav)"), QStringLiteral("*.wav")}, dialogFileName);
    if (path.isEmpty()) return;
    dialogFileName = path;
    editor_.save(path);
}

} // namespace hush
