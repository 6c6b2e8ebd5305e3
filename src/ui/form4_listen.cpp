// The audition: the view with a stretch of the recording before and after it,
// streamed to the sound server while the window goes on answering, with a
// line that follows the sound across the waveform. listen/audition.h says
// which frames are played; here the menu, the keys, the cursor and the
// messages.
#include "ui/form4.h"

#include "display/waveform.h"
#include "listen/audition.h"
#include "platform/pulsestream.h"
#include "ui/colours.h"
#include "ui/messages.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace hush {

namespace {

// Longer auditions are refused: their frames are copied before they play,
// and nobody judges a click by ten minutes of sound.
constexpr int64_t kMaxAuditionSeconds = 600;
constexpr int kCursorTickMs = 30;
const QColor kPlayCursorColour(255, 255, 0);

// Whether the focused control has a use of its own for a key the menu also
// takes: text boxes and combo boxes type Space, buttons are pressed by it.
bool controlUsesKey(const QWidget* w, const QKeyEvent& k)
{
    if (!w) return false;
    const bool space = k.key() == Qt::Key_Space &&
                       (k.modifiers() == Qt::NoModifier || k.modifiers() == Qt::ShiftModifier);
    if (!space) return false;
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// Lets a key through to the focused control before the window's shortcuts
// see it. Installed on the window, which a key's shortcut check reaches when
// the focused control has not claimed the key itself.
class KeyKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride) return false;
        if (!controlUsesKey(QApplication::focusWidget(), *static_cast<QKeyEvent*>(e))) return false;
        e->accept();
        return true;
    }
};

QAction* item(QMenu* menu, const QString& text, const char* name, QActionGroup* group = nullptr)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    if (group) {
        a->setCheckable(true);
        group->addAction(a);
    }
    return a;
}

} // namespace

void Form4::buildListenMenu()
{
    NLISTEN = menuBar()->addMenu(QStringLiteral("試聴"));
    NLISTEN->setObjectName(QStringLiteral("NLISTEN"));
    NLISTEN->menuAction()->setObjectName(QStringLiteral("NLISTEN"));
    NLISTEN->setFont(font());
    audition = item(NLISTEN, QStringLiteral("前後を含めて再生"), "audition");
    audition->setShortcut(Qt::Key_Space);
    auditionbefore = item(NLISTEN, QStringLiteral("消去前を再生"), "auditionbefore");
    auditionbefore->setShortcut(QKeyCombination(Qt::ShiftModifier, Qt::Key_Space));
    stopplay = item(NLISTEN, QStringLiteral("停止"), "stopplay");
    stopplay->setShortcut(Qt::Key_Escape);
    stopplay->setEnabled(false);
    NLISTEN->addSeparator();
    auto* rolls = new QActionGroup(this);
    roll05 = item(NLISTEN, QStringLiteral("前後0.5秒"), "roll05", rolls);
    roll1 = item(NLISTEN, QStringLiteral("前後1秒"), "roll1", rolls);
    roll2 = item(NLISTEN, QStringLiteral("前後2秒"), "roll2", rolls);
    roll3 = item(NLISTEN, QStringLiteral("前後3秒"), "roll3", rolls);
    roll1->setChecked(true);
    NLISTEN->addSeparator();
    auto* ears = new QActionGroup(this);
    playboth = item(NLISTEN, QStringLiteral("両ch"), "playboth", ears);
    playleft = item(NLISTEN, QStringLiteral("左chを両耳で"), "playleft", ears);
    playright = item(NLISTEN, QStringLiteral("右chを両耳で"), "playright", ears);
    playboth->setChecked(true);

    // The last erase can be heard as it was exactly when it can be undone.
    auditionbefore->setEnabled(Undo->isEnabled());
    connect(Undo, &QAction::enabledChanged, auditionbefore, &QAction::setEnabled);

    connect(audition, &QAction::triggered, this, &Form4::audition_Click);
    connect(auditionbefore, &QAction::triggered, this, &Form4::auditionbefore_Click);
    connect(stopplay, &QAction::triggered, this, &Form4::stopplay_Click);
    installEventFilter(new KeyKeeper(this));

    // What plays was copied from frames that a load, an erase or an undo
    // is about to make stale.
    auditionStop_ = rec_.subscribe([this](const Recording::Change&) { stopAudition(); });

    playCursor = new QWidget(Picture1);
    playCursor->setObjectName(QStringLiteral("playCursor"));
    playCursor->setAttribute(Qt::WA_TransparentForMouseEvents);
    fillBackground(playCursor, kPlayCursorColour);
    playCursor->hide();
    playTimer_ = new QTimer(this);
    playTimer_->setInterval(kCursorTickMs);
    connect(playTimer_, &QTimer::timeout, this, &Form4::movePlayCursor);
}

void Form4::setAudioStream(AudioStream* s)
{
    stopAudition();
    if (sound_) sound_->disconnect(this);
    sound_ = s;
    if (!sound_) return;
    connect(sound_, &AudioStream::finished, this, &Form4::endAudition);
    connect(sound_, &AudioStream::failed, this, [this](const QString& reason) {
        endAudition();
        platform_.message(this, QStringLiteral("試聴を再生できませんでした。\r\n") + reason, st.apptitle);
    });
}

AudioStream* Form4::sound()
{
    if (!sound_) setAudioStream(new PulseStream({}, this));
    return sound_;
}

void Form4::audition_Click() { playAudition(Playing::Now); }
void Form4::auditionbefore_Click() { playAudition(Playing::Before); }
void Form4::stopplay_Click() { stopAudition(); }

void Form4::playAudition(Playing kind)
{
    if (rec_.rate() == 0) return;
    // The same command again stops its sound; the other one replaces it.
    const bool again = playing_ == kind;
    stopAudition();
    if (again) return;
    if (kind == Playing::Before && !rec_.canUndo()) return;

    const int64_t rollMs = roll05->isChecked() ? 500 : roll2->isChecked() ? 2000 : roll3->isChecked() ? 3000 : 1000;
    const listen::Ears ears = playleft->isChecked()    ? listen::Ears::Left
                              : playright->isChecked() ? listen::Ears::Right
                                                       : listen::Ears::Both;
    const int64_t first = viewstart(st.view, rec_.rate());
    const listen::Audition a =
        listen::auditionRange(first, st.view.scale, listen::rollFrames(rec_.rate(), rollMs), rec_.size());
    if (a.played.empty()) {
        platform_.message(this,
                          QStringLiteral("スケール内に再生できる波形がありません。\r\n"
                                         "表示開始位置とスケール幅を確かめてください。"),
                          st.apptitle);
        return;
    }
    if (a.played.size() > kMaxAuditionSeconds * rec_.rate()) {
        platform_.message(this,
                          QStringLiteral("試聴できるのは前後を含めて %1 分までです。\r\n"
                                         "スケール幅を狭めてください。")
                              .arg(kMaxAuditionSeconds / 60),
                          st.apptitle);
        return;
    }

    std::vector<SampleFrame> frames;
    if (kind == Playing::Before) {
        std::vector<int16_t> erased;
        int64_t erasedFirst = 0;
        if (const edit::JournalFault fault = rec_.erasedSamples(a.played, erased, &erasedFirst);
            fault != edit::JournalFault::None) {
            platform_.message(this, journalFaultText(fault) + QStringLiteral("\r\n消去前の波形を再生できませんでした。"),
                              st.apptitle);
            return;
        }
        frames = listen::auditionBeforeFrames(rec_.wavdata(), a.played, ears, erasedFirst, rec_.lastErase()->undoch, erased);
    } else {
        frames = listen::auditionFrames(rec_.wavdata(), a.played, ears);
    }

    AudioStream* stream = sound(); // made before the state is set: setting a stream ends an audition
    playing_ = kind;
    playedFrom_ = a.played.begin;
    playedView_ = first;
    playedScale_ = st.view.scale;
    stopplay->setEnabled(true);
    stream->start(std::move(frames), rec_.rate());
    playTimer_->start();
    movePlayCursor();
}

void Form4::stopAudition()
{
    if (playing_ == Playing::None) return;
    if (sound_) sound_->stop();
    endAudition();
}

void Form4::endAudition()
{
    playing_ = Playing::None;
    if (playTimer_) playTimer_->stop();
    if (playCursor) playCursor->hide();
    if (stopplay) stopplay->setEnabled(false);
}

void Form4::movePlayCursor()
{
    if (playing_ == Playing::None || !sound_->playing()) return;
    // Shown only while the frame being heard is one of the view drawn, at
    // the x of that frame's stroke.
    const int64_t k = playedFrom_ + sound_->position() - playedView_;
    const bool sameView = viewstart(st.view, rec_.rate()) == playedView_ && st.view.scale == playedScale_;
    if (!sameView || k < 0 || k >= playedScale_) {
        playCursor->hide();
        return;
    }
    const QRect inner = Picture1->contentsRect();
    const int x = display::pixelOf(display::strokeX(k, playedScale_, Picture1->widthTwips()));
    playCursor->setGeometry(inner.left() + x, inner.top(), 1, inner.height());
    playCursor->show();
}

} // namespace hush
