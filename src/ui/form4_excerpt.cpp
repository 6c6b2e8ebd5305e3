// The excerpt: the view the editor wrote to tmpdata.wav, played to its end
// while the window waits.
#include "ui/form4.h"


#include <QApplication>
#include <QEvent>

namespace hush {

namespace {

// Eats the clicks and keys that reach the application while it is installed:
// those the user gave while the sound played, which must not start commands
// once it has ended.
class InputEater : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            e->accept();
            return true;
        default:
            return false;
        }
    }
};

// Plays the file to its end with the window blocked, then reports a failure.
void playExcerpt(Form4& w, const QString& path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString why;
    const bool played = w.platform().playWavSync(path, &why);
    {
        InputEater eater;
        qApp->installEventFilter(&eater);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&eater);
    }
    QApplication::restoreOverrideCursor();
    if (!played)
        w.editor().say(QStringLiteral("WAVファイルを再生できませんでした。\r\n") + why);
}

} // namespace

void Form4::Command6_Click()
{
    if (const auto path = editor_.writeExcerpt()) playExcerpt(*this, *path);
}

void Form4::Command7_Click()
{
    if (const auto path = editor_.excerptToPlay()) playExcerpt(*this, *path);
}

} // namespace hush
