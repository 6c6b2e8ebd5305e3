// The click finder in the window: the background scan after a load, the
// menu's title, the marks on the ruler, next/previous, the one-key repair and
// its rescan, keys typed into the text boxes, and loads, erases, Undo and
// closing the window while the worker scans.
#include "detect/clickfinder.h"
#include "navigation/navigation.h"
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
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <random>

using namespace hush;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

struct Planted {
    Channel channel;
    int64_t start;
    int32_t length;
};

// `seconds` of two chords with a little noise at 44100, and a click of
// `length` frames at each planted place: alternating spikes of 12000.
FrameArray clickedMusic(int seconds, const std::vector<Planted>& clicks, uint32_t seed = 3)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 15.0);
    FrameArray f(size_t(seconds) * 44100);
    for (size_t t = 0; t < f.size(); ++t) {
        const double s = double(t) / 44100.0;
        const double l = 2500 * std::sin(2 * M_PI * 247 * s) + 900 * std::sin(2 * M_PI * 618 * s + 1);
        const double r = 2100 * std::sin(2 * M_PI * 165 * s + 2) + 1100 * std::sin(2 * M_PI * 523 * s);
        f[t] = {int16_t(std::lround(l + noise(rng))), int16_t(std::lround(r + noise(rng)))};
    }
    for (const Planted& c : clicks)
        for (int i = 0; i < c.length; ++i) {
            int16_t& v = sampleOf(f[size_t(c.start + i)], c.channel);
            v = int16_t(std::clamp(v + (i % 2 ? -12000 : 12000), -32768, 32767));
        }
    return f;
}

const std::vector<Planted> kPlanted = {
    {Channel::Left, 20000, 3}, {Channel::Right, 60000, 12}, {Channel::Left, 100000, 30}, {Channel::Right, 115000, 6}};

bool covers(const ClickCandidate& c, const Planted& p)
{
    return c.channel == p.channel && c.start <= p.start && c.end() >= p.start + p.length;
}

int redColumns(const QImage& img)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == kRed) {
                ++n;
                break;
            }
    return n;
}

struct Window {
    test::FakePlatform platform;
    Form4 form{platform};
    QTemporaryDir files;

    Window()
    {
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form)) qFatal("window not active");
    }
    void load(const FrameArray& frames, const QString& name = QStringLiteral("music.wav"))
    {
        if (!test::loadFrames(form, files.path(), frames, 44100, name)) qFatal("recording not loaded");
    }
    bool scanned() const { return form.clickWatch().complete() && !form.NCLICK->title().contains(QStringLiteral("検出中")); }
    const std::vector<ClickCandidate>& candidates() const { return form.clickWatch().candidates(); }
    int64_t viewStart() const { return viewstart(form.st.view, 44100); }
    std::array<QString, 4> texts() const
    {
        return {form.Text2->text(), form.Text3->text(), form.Text4->text(), form.Text5->text()};
    }
};

QPoint at(Surface* s, int px) { return {s->contentsRect().left() + px, s->contentsRect().center().y()}; }

// The leftmost pixel whose press (or release) selects frame f.
int pixelFor(int32_t f, const Form4& w, bool press)
{
    for (int px = 1; px < w.Picture1->width(); ++px) {
        const double x = px * 15.0;
        const int32_t g = press ? nav::pressFrame(x, w.Picture1->widthTwips(), w.st.view.scale)
                                : nav::pointerFrame(x, w.Picture1->widthTwips(), w.st.view.scale);
        if (g == f) return px;
    }
    return -1;
}

} // namespace

class TestClicks : public QObject {
    Q_OBJECT
private slots:
    void scanFindsPlantedClicksAndMarksRuler()
    {
        Window w;
        QCOMPARE(w.form.NCLICK->title(), QStringLiteral("クリック"));
        w.load(clickedMusic(3, kPlanted));
        // The scan runs on: the title shows it until its result is back here.
        QCOMPARE(w.form.NCLICK->title(), QStringLiteral("クリック(検出中 0%)"));
        QVERIFY(w.form.menuBar()->actionGeometry(w.form.NCLICK->menuAction()).right() < w.form.menuBar()->width());
        QTRY_VERIFY(w.scanned());
        for (const Planted& p : kPlanted)
            QVERIFY2(std::any_of(w.candidates().begin(), w.candidates().end(), [&](const auto& c) { return covers(c, p); }),
                     qPrintable(QStringLiteral("click at %1 not found").arg(p.start)));
        QCOMPARE(w.candidates().size(), kPlanted.size());
        QCOMPARE(w.form.NCLICK->title(), QStringLiteral("クリック(4)"));

        // Red ticks over the grey ones, gone while clickmarks is off.
        QVERIFY(redColumns(w.form.Picture2->image()) >= 2);
        w.form.clickmarks->trigger();
        QCOMPARE(redColumns(w.form.Picture2->image()), 0);
        w.form.clickmarks->trigger();
        QVERIFY(redColumns(w.form.Picture2->image()) >= 2);

        // A new sensitivity scans everything again.
        w.form.clickhigh->trigger();
        QVERIFY(!w.scanned());
        QTRY_VERIFY(w.scanned());
        QVERIFY(w.candidates().size() >= kPlanted.size());
    }

    void noClicksLeavesRulerAsDrawn()
    {
        Window w;
        w.load(clickedMusic(2, {}));
        const QImage ruler = w.form.Picture2->image();
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.form.NCLICK->title(), QStringLiteral("クリック(0)"));
        QCOMPARE(w.form.Picture2->image(), ruler);
        const View v = w.form.st.view;
        w.form.nextclick->trigger();
        w.form.prevclick->trigger();
        w.form.repairclick->trigger();
        QCOMPARE(w.form.st.view, v);
    }

    void nextAndPreviousWalkToTheEnds()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        const auto cs = w.candidates();
        // Nothing lies before the first view's start.
        w.form.prevclick->trigger();
        QCOMPARE(w.form.st.view, (View{0, 0, 0, 44100}));
        for (const ClickCandidate& c : cs) {
            w.form.nextclick->trigger();
            QVERIFY(w.viewStart() <= c.start && c.end() <= w.viewStart() + w.form.st.view.scale);
            QCOMPARE(w.form.st.view.scale, std::max(256, 8 * c.length));
            QCOMPARE(w.viewStart(), c.start + c.length / 2 - w.form.st.view.scale / 2);
        }
        const View last = w.form.st.view;
        w.form.nextclick->trigger();
        QCOMPARE(w.form.st.view, last);
        for (size_t i = cs.size() - 1; i-- > 0;) {
            w.form.prevclick->trigger();
            QVERIFY(w.viewStart() <= cs[i].start && cs[i].start < w.viewStart() + w.form.st.view.scale);
        }
        const View first = w.form.st.view;
        w.form.prevclick->trigger();
        QCOMPARE(w.form.st.view, first);

        // A view put elsewhere by hand: the first candidate after its start
        // (2 s = frame 88200).
        w.form.Text2->setText(QStringLiteral("0"));
        w.form.Text3->setText(QStringLiteral("2"));
        w.form.Text4->setText(QStringLiteral("0"));
        w.form.Text5->setText(QStringLiteral("1000"));
        w.form.rewave->trigger();
        w.form.nextclick->trigger();
        const auto after = std::find_if(cs.begin(), cs.end(), [](const auto& c) { return c.start > 88200; });
        QVERIFY(after != cs.end() && after != cs.begin());
        QCOMPARE(w.viewStart(), after->start + after->length / 2 - w.form.st.view.scale / 2);
        // And back from there: the last one before it.
        w.form.prevclick->trigger();
        const auto before = after - 1;
        QCOMPARE(w.viewStart(), before->start + before->length / 2 - w.form.st.view.scale / 2);
    }

    void nextClickEqualsTypedViewAndDrag()
    {
        const FrameArray frames = clickedMusic(3, kPlanted);
        Window w;
        w.load(frames);
        QTRY_VERIFY(w.scanned());
        w.form.nextclick->trigger();
        w.form.nextclick->trigger();
        const ClickCandidate c = w.candidates()[1];

        Window hand;
        hand.load(frames);
        const auto t = w.texts();
        hand.form.Text2->setText(t[0]);
        hand.form.Text3->setText(t[1]);
        hand.form.Text4->setText(t[2]);
        hand.form.Text5->setText(t[3]);
        hand.form.rewave->trigger();
        const int32_t first = int32_t(c.start - w.viewStart());
        const int p1 = pixelFor(first, hand.form, true);
        const int p2 = pixelFor(first + c.length - 1, hand.form, false);
        QVERIFY(p1 > 0 && p2 > 0);
        QTest::mousePress(hand.form.Picture1, Qt::LeftButton, {}, at(hand.form.Picture1, p1));
        QTest::mouseRelease(hand.form.Picture1, Qt::LeftButton, {}, at(hand.form.Picture1, p2));

        QCOMPARE(w.form.st.view, hand.form.st.view);
        QCOMPARE(w.texts(), hand.texts());
        QCOMPARE(w.form.Label3->text(), hand.form.Label3->text());
        QCOMPARE(w.form.Label15->text(), hand.form.Label15->text());
        QCOMPARE(w.form.Picture3->image(), hand.form.Picture3->image());
        QCOMPARE(w.form.Picture1->image(), hand.form.Picture1->image());

        // The narrowing shows exactly the candidate.
        w.form.rescale->trigger();
        QCOMPARE(w.viewStart(), c.start);
        QCOMPARE(w.form.st.view.scale, c.length);
    }

    void repairRemovesOnlyThatCandidate()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        const auto before = w.candidates();
        w.form.nextclick->trigger();
        w.form.nextclick->trigger();
        const ClickCandidate c = before[1];
        const QString log = w.form.Text1->toPlainText();
        w.form.repairclick->trigger();

        QCOMPARE(w.viewStart(), c.start);
        QCOMPARE(w.form.st.view.scale, c.length);
        QVERIFY(w.form.Text1->toPlainText().size() > log.size());
        QVERIFY(w.form.Undo->isEnabled());
        QTRY_VERIFY(w.scanned());
        auto expected = before;
        expected.erase(expected.begin() + 1);
        QCOMPARE(w.candidates(), expected);
        QCOMPARE(w.form.NCLICK->title(), QStringLiteral("クリック(%1)").arg(expected.size()));

        // After the repair, next goes on from the repaired stretch.
        w.form.nextclick->trigger();
        QVERIFY(w.viewStart() <= before[2].start && before[2].start < w.viewStart() + w.form.st.view.scale);

        // Undo brings the click back, and its candidate with it.
        w.form.Undo->trigger();
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.candidates(), before);
    }

    void keysInTextBoxesKeepTheirMeaning()
    {
        Window w;
        w.load(clickedMusic(3, kPlanted));
        QTRY_VERIFY(w.scanned());
        const View v = w.form.st.view;
        for (QWidget* box : std::initializer_list<QWidget*>{w.form.Text2, w.form.Combo1, w.form.Combo2}) {
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            for (Qt::Key k : {Qt::Key_N, Qt::Key_B, Qt::Key_R})
                QTest::keyClick(QApplication::focusWidget(), k);
            QCOMPARE(w.form.st.view, v);
        }
        QVERIFY(w.form.Text2->text().endsWith(QStringLiteral("nbr")));
        QVERIFY(w.form.Combo1->currentText().endsWith(QStringLiteral("nbr")));
        QVERIFY(w.form.Combo2->currentText().endsWith(QStringLiteral("nbr")));

        // On the waveform the keys are the menu's.
        w.form.Picture1->setFocus();
        QTRY_VERIFY(w.form.Picture1->hasFocus());
        QTest::keyClick(w.form.Picture1, Qt::Key_N);
        QVERIFY(w.viewStart() <= w.candidates()[0].start);
        QCOMPARE(w.form.st.view.scale, 256);
    }

    void loadDuringScanKeepsOnlyTheNewFile()
    {
        Window w;
        w.load(clickedMusic(40, {{Channel::Left, 500000, 10}, {Channel::Right, 900000, 20}}, 5), QStringLiteral("long.wav"));
        QVERIFY(!w.scanned());
        const FrameArray second = clickedMusic(2, {{Channel::Right, 30000, 8}});
        w.load(second, QStringLiteral("short.wav"));
        QTRY_VERIFY(w.scanned());
        std::vector<ClickCandidate> expected;
        QVERIFY(scanClicks(second, ClickDetectorParams::forSensitivity(ClickSensitivity::Mid), {}, expected));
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
        for (const QString& step : steps.split(' ')) {
            if (step == "wait") {
                QTRY_VERIFY_WITH_TIMEOUT(w.scanned(), 20000);
                continue;
            }
            QVERIFY2(step == "high" || !w.scanned(), qPrintable(step));
            if (step == "erase" || step == "long") {
                w.form.setView(step == "erase" ? View{0, 11, 0, 44100} : View{0, 5, 0, 20 * 44100},
                               Form4::ViewBoxes::All);
                w.form.leftch_Click();
                QVERIFY(w.form.Undo->isEnabled());
            } else if (step == "undo") {
                w.form.Undo_Click();
                QVERIFY(w.form.recording().wavdata() == original);
            } else if (step == "high") {
                w.form.clickhigh->trigger();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.scanned(), 20000);
        std::vector<ClickCandidate> expected;
        const auto params = ClickDetectorParams::forSensitivity(w.form.clickWatch().finder().sensitivity());
        QVERIFY(scanClicks(w.form.recording().wavdata(), params, {}, expected));
        QCOMPARE(w.candidates(), expected);
        QCOMPARE(w.form.NCLICK->title(), QStringLiteral("クリック(%1)").arg(expected.size()));
    }

    // Closing the window in the middle of a scan ends its worker with it.
    void closingDuringAScanLeavesNoThread()
    {
        auto w = std::make_unique<Window>();
        w->load(clickedMusic(40, {{Channel::Left, 500000, 10}}, 5), QStringLiteral("long.wav"));
        QVERIFY(!w->scanned());
        QVERIFY(test::threadsNamed("hushpad-scan") >= 1); // its helpers inherit the name
        w.reset();
        QCOMPARE(test::threadsNamed("hushpad-scan"), 0);
        QCoreApplication::sendPostedEvents(); // what the worker posted is dropped with the window
    }
};

QTEST_MAIN(TestClicks)
#include "tst_clicks.moc"
