#pragma once
// Form4, the program's only working window. It owns the recording, the editor
// state and every control, and runs each command to its end on the one
// thread: loading and
// saving (form4_wav.cpp), the excerpt (form4_excerpt.cpp), view controls and
// selection (form4_navigation.cpp), erase and undo (form4_edit.cpp), the click
// finder's menu (form4_clicks.cpp), and here the layout, the drawing and the
// small commands of the window itself.

#include "detect/clickwatch.h"
#include "platform/platform.h"
#include "recording/recording.h"
#include "state/editorstate.h"
#include "ui/clicklabel.h"
#include "ui/frmabout1.h"
#include "ui/surface.h"

#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace hush {

class AudioStream;

class Form4 : public QMainWindow {
    Q_OBJECT
public:
    // The window does not own the platform; it must outlive the window.
    explicit Form4(Platform& platform, QWidget* parent = nullptr);
    ~Form4() override;

    EditorState st;
    // The loaded recording; it changes only through the commands.
    const Recording& recording() const { return rec_; }

    // Drawing procedures.
    void lines();
    void wdraw();
    void timetable();

    // Which view boxes show a new view: all four, or none (the view was read
    // from them); Width is the width reset, which shows only the width (the
    // other boxes keep what was typed) and leaves the ruler as it is.
    enum class ViewBoxes { All, Width, None };
    // The one way the view changes: v becomes the view, the boxes show it,
    // and the waveform and, but for the width reset, the ruler are drawn anew.
    void setView(const View& v, ViewBoxes boxes);

    // The view to and from the text boxes Text2..Text5. readview gives
    // nothing (after a message) when a box is empty or not a number.
    void showview();
    std::optional<View> readview();

    // Loads a WAV file; every outcome is shown to the user.
    void fread(const QString& path);
    // Erases the view in one channel.
    void erasech(Channel channel);

    // Opens the file a load reads; tests hand in a slower or failing file.
    std::function<std::unique_ptr<QFile>(const QString& path)> openLoadFile = [](const QString& path) {
        return std::make_unique<QFile>(path);
    };

    // Commands, named after the control that starts them.
    void WREAD_Click();
    void WSAVE_Click();
    void Command6_Click();
    void Command7_Click();
    void rewave_Click();
    void Label2_Click();
    void Combo1_Click();
    void Picture2_MouseDown(double x);
    void Picture1_MouseDown(double x);
    void Picture1_MouseMove(double x);
    void Picture1_MouseUp(double x);
    void Picture1_OLEDragDrop(const QStringList& paths);
    void rescale_Click();
    void Label16_Click();
    void leftch_Click();
    void rightch_Click();
    void Undo_Click();
    void Option1_Click(int index);
    void seever_Click();

    Platform& platform() { return platform_; }
    // Folder for undo.dat and tmpdata.wav: the executable's folder when it can
    // be written, else the user's state folder; empty when neither can.
    QString workFolder();

    FrmAbout1* aboutBox() const { return about_; }

    // Controls, by their names.
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label15 = nullptr;
    ClickLabel* Label2 = nullptr;
    ClickLabel* Label16 = nullptr;
    QRadioButton* Option1_0 = nullptr;
    QRadioButton* Option1_1 = nullptr;
    QRadioButton* Option1_2 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLineEdit* Text5 = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    Surface* Picture1 = nullptr;
    Surface* Picture2 = nullptr;
    Surface* Picture3 = nullptr;

    QMenu* WFILE = nullptr;
    QMenu* NERASE = nullptr;
    QAction* WREAD = nullptr;
    QAction* WSAVE = nullptr;
    QAction* leftch = nullptr;
    QAction* rightch = nullptr;
    QAction* Undo = nullptr;
    QAction* rewave = nullptr;
    QAction* rescale = nullptr;
    QAction* seever = nullptr;

    // The file name last chosen in the open or the save dialog.
    QString dialogFileName;

    // The click finder's menu (form4_clicks.cpp): candidates found in the
    // background after a load, rescanned after each change of the frames,
    // marked on the ruler and visited one at a time.
    QMenu* NCLICK = nullptr;
    QAction* nextclick = nullptr;
    QAction* prevclick = nullptr;
    QAction* repairclick = nullptr;
    QAction* clicklow = nullptr;
    QAction* clickmid = nullptr;
    QAction* clickhigh = nullptr;
    QAction* clickmarks = nullptr;
    void nextclick_Click();
    void prevclick_Click();
    void repairclick_Click();
    void clickSensitivity_Click(ClickSensitivity s);
    void clickmarks_Click();
    const ClickWatch& clickWatch() const { return clicks_; }

    // The audition (form4_listen.cpp): the view with a stretch before and
    // after it, played while the window goes on answering. The stream is not
    // owned and must outlive the window; without one the window makes its own
    // sound-server stream when it first plays.
    void setAudioStream(AudioStream* s);
    void audition_Click();
    void auditionbefore_Click();
    void stopplay_Click();
    QMenu* NLISTEN = nullptr;
    QAction* audition = nullptr;
    QAction* auditionbefore = nullptr;
    QAction* stopplay = nullptr;
    QAction* roll05 = nullptr;
    QAction* roll1 = nullptr;
    QAction* roll2 = nullptr;
    QAction* roll3 = nullptr;
    QAction* playboth = nullptr;
    QAction* playleft = nullptr;
    QAction* playright = nullptr;
    // The thin line that follows the sound across Picture1 while the view
    // itself plays; hidden otherwise.
    QWidget* playCursor = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildControls();
    void buildMenus();
    void connectEvents();
    void formLoad();
    void applyResizeRules();

    // The audition's side.
    enum class Playing { None, Now, Before };
    void buildListenMenu();
    AudioStream* sound();
    void playAudition(Playing kind);
    void stopAudition();
    void endAudition();
    void movePlayCursor();
    AudioStream* sound_ = nullptr;
    QTimer* playTimer_ = nullptr;
    Playing playing_ = Playing::None;
    int64_t playedFrom_ = 0;  // the first frame played, of the recording
    int64_t playedView_ = 0;  // viewstart of the view played, of the recording
    int32_t playedScale_ = 0; // and its scale

    Platform& platform_;
    Recording rec_;
    Subscription auditionStop_; // a change of rec_ ends the audition

    // The click finder's side of the window (form4_clicks.cpp). The worker
    // only reads rec_'s frames: stopClickScan() cancels and joins it before
    // they change or go, and with `restart` lets it start again afterwards
    // when no change of the frames does.
    void buildClickMenu();
    void stopClickScan(bool restart = true);
    void startClickScan();
    void clicksChanged();
    void clickScanProgress(uint64_t run, int percent);
    // The worker hands its calls to this thread through a mailbox under a
    // mutex of this program's own, so that the hand-over is a lock that
    // ThreadSanitizer sees (Qt's event queue waits on futexes it does not);
    // the queued takeClickMail() only says that there is mail.
    void postFromClickWorker(std::function<void()> call);
    Q_INVOKABLE void takeClickMail();
    void paintClickMarks();
    std::vector<int> clickMarkColumns() const;
    void stepClick(bool forward);
    void showClick(const ClickCandidate& c);
    std::optional<size_t> currentClick() const;
    ClickWatch clicks_{rec_};
    std::thread clickWorker_;
    std::atomic<bool> clickCancel_{false};
    uint64_t clickRun_ = 0;
    std::mutex clickMailLock_;
    std::vector<std::function<void()>> clickMail_;
    std::vector<int> clickMarksPainted_;
    // The candidate shown last by nextclick/prevclick, with the view shown for it.
    std::optional<std::pair<ClickCandidate, View>> clickShown_;
    QPointer<FrmAbout1> about_;
    bool shownOnce_ = false;
};

} // namespace hush
