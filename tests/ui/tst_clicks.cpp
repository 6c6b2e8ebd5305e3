// The click finder in the window: the background scan after a load, the
// menu's title, the marks on the ruler, next/previous, the one-key repair and
// its rescan, keys typed into the text boxes, and loads, erases, Undo and
// closing the window while the worker scans.
#include "detect/clickfinder.h"
#include "edit/erase.h"
#include "navigation/navigation.h"
#include "support/controls.h"
#include "support/clickedmusic.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/threads.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;

namespace {

// Pure red is the colour counted as a click mark on the ruler image; redColumns compares pixels
// against it exactly.
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

using test::Planted;
using test::clickedMusic;

const std::vector<Planted> kPlanted = {
    {Channel::Left, 20000, 3}, {Channel::Right, 60000, 12}, {Channel::Left, 100000, 30}, {Channel::Right, 115000, 6}};

// True when the candidate is on the planted click's channel and its span contains the whole
// planted span. Example: for {Left, 20000, 3}, a Left candidate starting at 19998 with end() 20004
// covers it, since 19998 ≤ 20000 and 20004 ≥ 20003.
bool covers(const ClickCandidate& c, const Planted& p)
{
    return c.channel == p.channel && c.start <= p.start && c.end() >= p.start + p.length;
}

// Counts image columns holding at least one pure red pixel, so a tick several pixels tall counts
// once. Zero means no click marks are drawn.
int redColumns(const QImage& img)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == kRed) {
                // Stop at the first red pixel so this column is not counted again.
                ++n;
                break;
            }
    return n;
}

// A shown, active window over a fake platform. The platform is declared before the form, so the
// form is built with it and destroyed before it.
struct Window {
    test::FakePlatform platform;
    Form4 form{platform};
    QTemporaryDir files;

    // Keyboard tests need the window active; qFatal aborts the whole run if it never becomes
    // active.
    Window()
    {
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form)) qFatal("window not active");
    }
    // Writes the frames at 44100 frames a second into the temporary folder and loads them. A
    // second load in the same window passes a different name.
    void load(const FrameArray& frames, const QString& name = QStringLiteral("music.wav"))
    {
        if (!test::loadFrames(form, files.path(), frames, 44100, name)) qFatal("recording not loaded");
    }
    // Done only when the editor has settled and the menu title no longer carries the in-progress
    // text shown as クリック(検出中 0%). Right after a load or a sensitivity change both are checked as
    // false.
    bool scanned() const { return form.editor().settled() && !test::ui(form).NCLICK->title().contains(QStringLiteral("検出中")); }
    // A reference into the editor's live list, which a rescan replaces; tests copy it with auto
    // before acting.
    const std::vector<ClickCandidate>& candidates() const { return form.editor().clicks().candidates(); }
    // First frame of the current view. Example: the view typed as 0, 2, 0, 1000 starts at 2 ×
    // 44100 = 88200.
    int64_t viewStart() const { return viewstart(form.editor().state().view, 44100); }
    // The four view boxes in order, so one window's view can be typed into another.
    std::array<QString, 4> texts() const
    {
        return {test::ui(form).Text2->text(), test::ui(form).Text3->text(), test::ui(form).Text4->text(), test::ui(form).Text5->text()};
    }
};

// A point px pixels into the surface's contents, at mid height, for mouse events.
QPoint at(Surface* s, int px) { return {s->contentsRect().left() + px, s->contentsRect().center().y()}; }

// The leftmost pixel whose press (or release) selects frame f.
int pixelFor(int32_t f, const Form4& w, bool press)
{
    // Starts at pixel 1, so 0 is never returned and callers can treat any value above 0 as found.
    for (int px = 1; px < test::ui(w).Picture1->width(); ++px) {
        // 15 twips per pixel, the usual 96-dpi conversion the navigation functions take their
        // positions in.
        const double x = px * 15.0;
        const int32_t g = press ? nav::pressFrame(x, test::ui(w).Picture1->widthTwips(), w.editor().state().view.scale)
                                : nav::pointerFrame(x, test::ui(w).Picture1->widthTwips(), w.editor().state().view.scale);
        if (g == f) return px;
    }
    // No pixel maps to frame f.
    return -1;
}

} // namespace

class TestClicks : public QObject {
    Q_OBJECT
private slots:
    void scanFindsPlantedClicksAndMarksRuler()
    {
        Window w;
        // Before any load the title has no count.
        QCOMPARE(test::ui(w.form).NCLICK->title(), QStringLiteral("クリック"));
        w.load(clickedMusic(3, kPlanted));
        // The scan runs on: the title shows it until its result is back here.
        QCOMPARE(test::ui(w.form).NCLICK->title(), QStringLiteral("クリック(検出中 0%)"));
        // The longer title must still fit inside the menu bar.
        QVERIFY(w.form.menuBar()->actionGeometry(test::ui(w.form).NCLICK->menuAction()).right() < w.form.menuBar()->width());
        // QTRY polls with Qt's default five-second timeout while the event loop delivers the
        // scan's result.
        QTRY_VERIFY(w.scanned());
        for (const Planted& p : kPlanted)
            QVERIFY2(std::any_of(w.candidates().begin(), w.candidates().end(), [&](const auto& c) { return covers(c, p); }),
                     qPrintable(QStringLiteral("click at %1 not found").arg(p.start)));
        // Exactly four candidates: no extra ones around the planted clicks.
        QCOMPARE(w.candidates().size(), kPlanted.size());
        QCOMPARE(test::ui(w.form).NCLICK->title(), QStringLiteral("クリック(4)"));

        // Red ticks over the grey ones, gone while clickmarks is off.
        QVERIFY(redColumns(test::ui(w.form).Picture2->image()) >= 2);
        // clickmarks toggles, so two triggers bring the marks back.
        test::ui(w.form).clickmarks->trigger();
        QCOMPARE(redColumns(test::ui(w.form).Picture2->image()), 0);
        test::ui(w.form).clickmarks->trigger();
        QVERIFY(redColumns(test::ui(w.form).Picture2->image()) >= 2);

        // A new sensitivity scans everything again.
        test::ui(w.form).clickhigh->trigger();
        // The sensitivity change starts a new background scan at once.
        QVERIFY(!w.scanned());
        QTRY_VERIFY(w.scanned());
        // A higher sensitivity may find more than the planted clicks, so only a lower bound holds.
        QVERIFY(w.candidates().size() >= kPlanted.size());
        test::ui(w.form).clickcrackle->trigger();
        // The two sensitivities are exclusive: choosing crackle unchecks high.
        QVERIFY(test::ui(w.form).clickcrackle->isChecked() && !test::ui(w.form).clickhigh->isChecked());
        QVERIFY(!w.scanned());
        QTRY_VERIFY(w.scanned());
        QVERIFY(w.candidates().size() >= kPlanted.size());
    }

    void noClicksLeavesRulerAsDrawn()
    {
        Window w;
        w.load(clickedMusic(2, {}));
        // Captured before the scan finishes, so a scan that finds nothing must not redraw the
        // ruler at all.
        const QImage ruler = test::ui(w.form).Picture2->image();
        QTRY_VERIFY(w.scanned());
        QCOMPARE(test::ui(w.form).NCLICK->title(), QStringLiteral("クリック(0)"));
        QCOMPARE(test::ui(w.form).Picture2->image(), ruler);
        // With no candidates, next, previous and repair must all leave the view as it was.
        const View v = w.form.editor().state().view;
        test::ui(w.form).nextclick->trigger();
        test::ui(w.form).prevclick->trigger();
        test::ui(w.form).repairclick->trigger();
        QCOMPARE(w.form.editor().state().view, v);
    }

    void nextAndPreviousWalkToTheEnds()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        // A copy, because the live list changes as the view moves.
        const auto cs = w.candidates();
        // Nothing lies before the first view's start.
        test::ui(w.form).prevclick->trigger();
        // The view right after a load: one second from frame 0.
        QCOMPARE(w.form.editor().state().view, (View{0, 0, 0, 44100}));
        for (const ClickCandidate& c : cs) {
            test::ui(w.form).nextclick->trigger();
            QCOMPARE(test::ui(w.form).NCLICK->title(),
                     QStringLiteral("クリック(%1/%2)").arg(&c - cs.data() + 1).arg(cs.size()));
            QVERIFY(w.viewStart() <= c.start && c.end() <= w.viewStart() + w.form.editor().state().view.scale);
            // Example: a 30-frame candidate gets max(256, 240) = 256; a 40-frame one would get
            // 320.
            QCOMPARE(w.form.editor().state().view.scale, std::max(256, 8 * c.length));
            // Centred on the candidate: for 30 frames at 100000 with scale 256, the view starts at
            // 100000 + 15 - 128 = 99887.
            QCOMPARE(w.viewStart(), c.start + c.length / 2 - w.form.editor().state().view.scale / 2);
        }
        const View last = w.form.editor().state().view;
        // Next on the last candidate leaves the view where it is.
        test::ui(w.form).nextclick->trigger();
        QCOMPARE(w.form.editor().state().view, last);
        // Counts i from size - 2 down to 0; with four candidates, i is 2, 1, 0.
        for (size_t i = cs.size() - 1; i-- > 0;) {
            test::ui(w.form).prevclick->trigger();
            QVERIFY(w.viewStart() <= cs[i].start && cs[i].start < w.viewStart() + w.form.editor().state().view.scale);
        }
        const View first = w.form.editor().state().view;
        test::ui(w.form).prevclick->trigger();
        QCOMPARE(w.form.editor().state().view, first);

        // A view put elsewhere by hand: the first candidate after its start
        // (2 s = frame 88200).
        test::ui(w.form).Text2->setText(QStringLiteral("0"));
        test::ui(w.form).Text3->setText(QStringLiteral("2"));
        test::ui(w.form).Text4->setText(QStringLiteral("0"));
        test::ui(w.form).Text5->setText(QStringLiteral("1000"));
        test::ui(w.form).rewave->trigger();
        test::ui(w.form).nextclick->trigger();
        const auto after = std::find_if(cs.begin(), cs.end(), [](const auto& c) { return c.start > 88200; });
        QVERIFY(after != cs.end() && after != cs.begin());
        QCOMPARE(w.viewStart(), after->start + after->length / 2 - w.form.editor().state().view.scale / 2);
        // And back from there: the last one before it.
        test::ui(w.form).prevclick->trigger();
        const auto before = after - 1;
        QCOMPARE(w.viewStart(), before->start + before->length / 2 - w.form.editor().state().view.scale / 2);
    }

    void nextClickEqualsTypedViewAndDrag()
    {
        const FrameArray frames = clickedMusic(3, kPlanted);
        Window w;
        w.load(frames);
        QTRY_VERIFY(w.scanned());
        test::ui(w.form).nextclick->trigger();
        test::ui(w.form).nextclick->trigger();
        // The candidate shown after two nexts is the second one.
        const ClickCandidate c = w.candidates()[1];

        // A second window reaches the same view by hand: typed boxes, then a drag over the
        // candidate.
        Window hand;
        hand.load(frames);
        const auto t = w.texts();
        test::ui(hand.form).Text2->setText(t[0]);
        test::ui(hand.form).Text3->setText(t[1]);
        test::ui(hand.form).Text4->setText(t[2]);
        test::ui(hand.form).Text5->setText(t[3]);
        test::ui(hand.form).rewave->trigger();
        // The candidate's first frame relative to the view's start, as the pointer functions count
        // it.
        const int32_t first = int32_t(c.start - w.viewStart());
        const int p1 = pixelFor(first, hand.form, true);
        // The release pixel is found with pointerFrame, for the last frame of the candidate.
        const int p2 = pixelFor(first + c.length - 1, hand.form, false);
        QVERIFY(p1 > 0 && p2 > 0);
        QTest::mousePress(test::ui(hand.form).Picture1, Qt::LeftButton, {}, at(test::ui(hand.form).Picture1, p1));
        QTest::mouseRelease(test::ui(hand.form).Picture1, Qt::LeftButton, {}, at(test::ui(hand.form).Picture1, p2));

        // Next must leave the view, boxes, labels and both images as the typed view and drag did.
        QCOMPARE(w.form.editor().state().view, hand.form.editor().state().view);
        QCOMPARE(w.texts(), hand.texts());
        QCOMPARE(test::ui(w.form).Label3->text(), test::ui(hand.form).Label3->text());
        QCOMPARE(test::ui(w.form).Label15->text(), test::ui(hand.form).Label15->text());
        QCOMPARE(test::ui(w.form).Picture3->image(), test::ui(hand.form).Picture3->image());
        QCOMPARE(test::ui(w.form).Picture1->image(), test::ui(hand.form).Picture1->image());

        // The narrowing shows exactly the candidate.
        test::ui(w.form).rescale->trigger();
        QCOMPARE(w.viewStart(), c.start);
        QCOMPARE(w.form.editor().state().view.scale, c.length);
    }

    void repairRemovesOnlyThatCandidate()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        const auto before = w.candidates();
        test::ui(w.form).nextclick->trigger();
        test::ui(w.form).nextclick->trigger();
        // The candidate shown after two nexts.
        const ClickCandidate c = before[1];
        const QString log = test::ui(w.form).Text1->toPlainText();
        const View shown = w.form.editor().state().view;
        // The expected frames, built by erasing the candidate's span and channel with
        // interpolation and its crackle flag.
        FrameArray rebuilt = w.form.editor().recording().wavdata();
        edit::eraseRange(rebuilt, {c.start, c.end()}, c.channel, {edit::Method::Interp, 0, c.crackle});
        // R rebuilds with 補間 whatever 消去方法 says (log使用 here, as at start).
        QVERIFY(test::ui(w.form).Option1_0->isChecked());
        test::ui(w.form).repairclick->trigger();

        // The view stays the one shown around the candidate; the log names
        // exactly its frames.
        QCOMPARE(w.form.editor().state().view, shown);
        QVERIFY(w.form.editor().recording().wavdata() == rebuilt);
        // Only the text added by the repair.
        const QString line = test::ui(w.form).Text1->toPlainText().mid(log.size());
        QVERIFY2(line.contains(QStringLiteral("%1サンプルを補間で消去しました").arg(c.length)), qPrintable(line));
        QCOMPARE(test::ui(w.form).Label16->isVisible(), false);
        QVERIFY(test::ui(w.form).Undo->isEnabled());
        QTRY_VERIFY(w.scanned());
        // Every other candidate survives the rescan unchanged; only the repaired one is gone.
        auto expected = before;
        expected.erase(expected.begin() + 1);
        QCOMPARE(w.candidates(), expected);
        QCOMPARE(test::ui(w.form).NCLICK->title(), QStringLiteral("クリック(%1)").arg(expected.size()));

        // After the repair, next goes on from the repaired stretch.
        test::ui(w.form).nextclick->trigger();
        // Next continues from the repaired stretch to the one that was third.
        QVERIFY(w.viewStart() <= before[2].start && before[2].start < w.viewStart() + w.form.editor().state().view.scale);

        // Undo brings the click back, and its candidate with it.
        test::ui(w.form).Undo->trigger();
        QTRY_VERIFY(w.scanned());
        // Undo restores the frames, and the rescan finds the full list again.
        QCOMPARE(w.candidates(), before);
    }

    // すべて修復 and 修復を取り消す follow この候補を修復 in the menu;
    // Ctrl+R repairs every candidate with one log line and Undo.
    void repairAllFromTheMenu()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        const FrameArray before = w.form.editor().recording().wavdata();
        const size_t n = w.candidates().size();
        // The menu's items in order, to check what follows この候補を修復.
        const QList<QAction*> items = test::ui(w.form).NCLICK->actions();
        const qsizetype r = items.indexOf(test::ui(w.form).repairclick);
        QCOMPARE(items[r + 1]->objectName(), QStringLiteral("repairall"));
        QCOMPARE(items[r + 1]->text(), QStringLiteral("すべて修復"));
        QCOMPARE(items[r + 1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(items[r + 2]->objectName(), QStringLiteral("revertclick"));
        QCOMPARE(items[r + 2]->shortcut(), QKeySequence(Qt::Key_U));

        // Ctrl+R is sent to the focused waveform, where the menu's shortcuts apply.
        test::ui(w.form).Picture1->setFocus();
        QTest::keyClick(test::ui(w.form).Picture1, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(test::ui(w.form).Text1->toPlainText().endsWith(QStringLiteral("%1個のクリックを補間で修復しました\n").arg(n)));
        QVERIFY(test::ui(w.form).Undo->isEnabled());
        QTRY_VERIFY(w.scanned());
        // After the rescan no candidate is left.
        QCOMPARE(w.candidates().size(), size_t(0));
        test::ui(w.form).Undo->trigger();
        // One Undo restores every repair at once.
        QCOMPARE(w.form.editor().recording().wavdata(), before);
    }

    void keysInTextBoxesKeepTheirMeaning()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        const View v = w.form.editor().state().view;
        // Each text box and combo in turn gets focus and the three shortcut letters.
        for (QWidget* box : std::initializer_list<QWidget*>{test::ui(w.form).Text2, test::ui(w.form).Combo1, test::ui(w.form).Combo2}) {
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            for (Qt::Key k : {Qt::Key_N, Qt::Key_B, Qt::Key_R})
                QTest::keyClick(QApplication::focusWidget(), k);
            // The letters were typed, not taken as shortcuts, so the view is untouched.
            QCOMPARE(w.form.editor().state().view, v);
        }
        QVERIFY(test::ui(w.form).Text2->text().endsWith(QStringLiteral("nbr")));
        QVERIFY(test::ui(w.form).Combo1->currentText().endsWith(QStringLiteral("nbr")));
        QVERIFY(test::ui(w.form).Combo2->currentText().endsWith(QStringLiteral("nbr")));

        // On the waveform the keys are the menu's.
        test::ui(w.form).Picture1->setFocus();
        QTRY_VERIFY(test::ui(w.form).Picture1->hasFocus());
        QTest::keyClick(test::ui(w.form).Picture1, Qt::Key_N);
        // N on the waveform acts as next: the view holds the first candidate, and a short click
        // gives the minimum scale of 256.
        QVERIFY(w.viewStart() <= w.candidates()[0].start);
        QCOMPARE(w.form.editor().state().view.scale, 256);
    }

    void loadDuringScanKeepsOnlyTheNewFile()
    {
        Window w;
        // A long recording whose scan is still running when the second load arrives.
        w.load(clickedMusic(40, {{Channel::Left, 500000, 10}, {Channel::Right, 900000, 20}}, 5), QStringLiteral("long.wav"));
        QVERIFY(!w.scanned());
        const FrameArray second = clickedMusic(2, {{Channel::Right, 30000, 8}});
        w.load(second, QStringLiteral("short.wav"));
        QTRY_VERIFY(w.scanned());
        std::vector<ClickCandidate> expected;
        // The default sensitivity is Mid: a direct scan at Mid must equal what the window ends
        // with.
        QVERIFY(scanClicks(second, ClickDetectorParams::forSensitivity(ClickSensitivity::Mid), {}, expected));
        // Nothing from the first file's unfinished scan is kept.
        QCOMPARE(w.candidates(), expected);
        QCOMPARE(w.candidates().size(), size_t(1));
    }

    // Erase, Undo and a change of sensitivity while the worker scans: what it
    // was doing is dropped, and the candidates end as a whole scan of the
    // frames as they are left. The steps: "erase" the planted click at
    // 11.3 s in the left channel, "long" erase 20 s of the left channel
    // (rescanned on the worker), "undo", "high" sensitivity (a whole scan
    // again), "wait" for the scan; "erase", "long" and "undo" are taken while
    // a scan runs.
    void changesDuringAScanEndAsAFreshScan_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("erase during the load's scan") << "erase";
        QTest::newRow("erase and undo during the load's scan") << "erase undo";
        QTest::newRow("undo during a scan at another sensitivity") << "erase wait high undo";
        QTest::newRow("undo during a long rescan") << "long undo";
    }
    void changesDuringAScanEndAsAFreshScan()
    {
        QFETCH(QString, steps);
        Window w;
        const FrameArray original = clickedMusic(40, {{Channel::Left, 500000, 10}, {Channel::Right, 900000, 20}}, 5);
        w.load(original, QStringLiteral("long.wav"));
        // Steps run in the order written in the data row.
        for (const QString& step : steps.split(' ')) {
            if (step == "wait") {
                // A twenty-second timeout, since the long recording takes longer to scan.
                QTRY_VERIFY_WITH_TIMEOUT(w.scanned(), 20000);
                continue;
            }
            // Every step except high must be taken while a scan is running.
            QVERIFY2(step == "high" || !w.scanned(), qPrintable(step));
            if (step == "erase" || step == "long") {
                // Erase shows one second from 11 s, which holds the left click at frame 500000;
                // long shows 20 s from 5 s.
                w.form.editor().setView(step == "erase" ? View{0, 11, 0, 44100} : View{0, 5, 0, 20 * 44100},
                               ViewBoxes::All);
                w.form.leftch_Click();
                QVERIFY(test::ui(w.form).Undo->isEnabled());
            } else if (step == "undo") {
                w.form.Undo_Click();
                // Undo must restore the loaded frames exactly.
                QVERIFY(w.form.editor().recording().wavdata() == original);
            } else if (step == "high") {
                test::ui(w.form).clickhigh->trigger();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.scanned(), 20000);
        std::vector<ClickCandidate> expected;
        // The finder's current sensitivity, so rows that switch to high are compared with a high
        // scan.
        const auto params = ClickDetectorParams::forSensitivity(w.form.editor().clicks().finder().sensitivity());
        QVERIFY(scanClicks(w.form.editor().recording().wavdata(), params, {}, expected));
        // Whatever was interrupted, the candidates equal one whole scan of the frames as left.
        QCOMPARE(w.candidates(), expected);
        QCOMPARE(test::ui(w.form).NCLICK->title(), QStringLiteral("クリック(%1)").arg(expected.size()));
    }

    // Closing the window in the middle of a scan ends its worker with it.
    void closingDuringAScanLeavesNoThread()
    {
        // Held by pointer so the window can be destroyed in the middle of the test.
        auto w = std::make_unique<Window>();
        w->load(clickedMusic(40, {{Channel::Left, 500000, 10}}, 5), QStringLiteral("long.wav"));
        QVERIFY(!w->scanned());
        QVERIFY(test::threadsNamed("hushpad-scan") >= 1); // its helpers inherit the name
        // Destroys the form, then the platform, while the scan is still running.
        w.reset();
        // No scan thread may outlive the window's destruction.
        QCOMPARE(test::threadsNamed("hushpad-scan"), 0);
        // Events the worker posted before the window went must be delivered without effect.
        QCoreApplication::sendPostedEvents(); // what the worker posted is dropped with the window
    }
};

QTEST_MAIN(TestClicks)
#include "tst_clicks.moc"
