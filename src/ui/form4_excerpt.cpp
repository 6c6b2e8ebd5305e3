// The excerpt: the view written to tmpdata.wav and played.
#include "ui/form4.h"

#include "ui/messages.h"
#include "wav/excerpt.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace hush {

namespace {

const QString kExcerptName = QStringLiteral("tmpdata.wav");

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
        w.platform().message(&w, QStringLiteral("WAVファイルを再生できませんでした。\r\n") + why, w.st.apptitle);
}

} // namespace

void Form4::Command6_Click()
{
    if (rec_.rate() == 0) return;
    // Only the part of the view that lies inside the recording is written.
    const FrameRange view = rec_.clamp(viewstart(st.view, rec_.rate()), st.view.scale);
    if (view.empty()) {
        platform_.message(this,
                          QStringLiteral("スケール内に出力できる波形がありません。\r\n"
                                         "表示開始位置とスケール幅を確かめてください。"),
                          st.apptitle);
        return;
    }
    if (uint64_t(view.size()) > kMaxExcerptFrames) {
        platform_.message(this,
                          QStringLiteral("スケール内の波形が大きすぎるため、WAVファイルに出力できません。\r\n"
                                         "スケール幅を %1 サンプル以下にしてください。")
                              .arg(kMaxExcerptFrames),
                          st.apptitle);
        return;
    }
    const QString folder = workFolder();
    if (!folder.isEmpty()) st.tmppath = QDir(folder).filePath(kExcerptName);
    const std::span<const SampleFrame> frames(rec_.wavdata().data() + view.begin, size_t(view.size()));
    ExcerptFailure failure;
    if (folder.isEmpty() || !writeExcerpt(st.tmppath, rec_.wavhead(), frames, &failure)) {
        const QString where = folder.isEmpty() ? QDir(platform_.executableFolder()).filePath(kExcerptName) : st.tmppath;
        platform_.message(this,
                          withReason(QStringLiteral("WAV出力中にエラーが発生しました。\r\n%1 に書き込めません。").arg(where),
                                     folder.isEmpty() ? QString() : failure.reason),
                          st.apptitle);
        return;
    }
    playExcerpt(*this, st.tmppath);
}

void Form4::Command7_Click()
{
    const QString folder = workFolder();
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(kExcerptName);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        platform_.message(this,
                          QStringLiteral("再生するWAVファイルがありません。\r\n"
                                         "先に「WAV出力」でスケール内の波形を出力してください。"),
                          st.apptitle);
        return;
    }
    playExcerpt(*this, path);
}

} // namespace hush
