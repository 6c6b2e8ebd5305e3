// The wheel and the keys on the waveform and Enter in the view boxes, driven
// through the real window: the view and the boxes after each event, the
// recording's ends, the drawing they leave, and a flood of wheel steps that
// redraws once.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

using namespace hush;

namespace {

using Texts = std::array<QString, 4>;

// A shown window over 65 seconds at 1000 frames a second, the first second
// in view and the focus on the waveform.
struct Window {
    test::FakePlatform platform;
    Form4 form{platform};
    QTemporaryDir files;
    test::Controls c = test::ui(form);
    QTimer* redraw = form.findChild<QTimer*>(QStringLiteral("viewRedraw"));

    explicit Window(bool loaded = true)
    {
        if (loaded && !test::loadFrames(form, files.path(), test::patternFrames(65000), 1000))
            qFatal("recording not loaded");
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form)) qFatal("window not active");
        c.Picture1->setFocus();
    }

    const View& view() const { return form.editor().state().view; }
    Texts texts() const { return {c.Text2->text(), c.Text3->text(), c.Text4->text(), c.Text5->text()}; }

    // A wheel turn over the waveform, px pixels right of its drawing's left edge.
    void wheel(int delta, Qt::KeyboardModifiers mods = Qt::NoModifier, int px = 0)
    {
        const QPointF pos(c.Picture1->contentsRect().left() + px, c.Picture1->contentsRect().center().y());
        QWheelEvent e(pos, c.Picture1->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(c.Picture1, &e);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(c.Picture1, k, mods); }

    // Waits for the pending redraw of a moved view.
    bool redrawn() { return QTest::qWaitFor([&] { return !redraw->isActive(); }); }
};

View at(int64_t first, int32_t scale)
{
    return View{int32_t(first / 60000), int32_t(first / 1000 % 60), int32_t(first % 1000), scale};
}

Texts textsOf(const View& v)
{
    return {QString::number(v.stmin), QString::number(v.stsec), QString::number(v.stoff), QString::number(v.scale)};
}

enum Input { Wheel, CtrlWheel, Key, ShiftKey };

} // namespace

class TestViewMoves : public QObject {
    Q_OBJECT
private slots:
    // One window, the events in the order of the rows; each row the view
    // after its event. The waveform is 8415 twips wide: at pixel 280
    // (4200 twips) a view of 1000 frames has frame 499 under the pointer,
    // of 500 frames frame 249, of 2000 frames frame 998.
    void eventsMoveTheView()
    {
        struct Row {
            const char* what;
            Input input;
            int value; // the wheel's delta, or the key
            int px;    // the pointer, for the wheel
            View after;
        };
        const Row rows[] = {
            {"wheel towards: a tenth later", Wheel, -120, 0, at(100, 1000)},
            {"wheel away: a tenth earlier", Wheel, 120, 0, at(0, 1000)},
            {"wheel away at the start", Wheel, 120, 0, at(0, 1000)},
            {"Right", Key, Qt::Key_Right, 0, at(100, 1000)},
            {"Shift+Right: a width later", ShiftKey, Qt::Key_Right, 0, at(1100, 1000)},
            {"Left", Key, Qt::Key_Left, 0, at(1000, 1000)},
            {"Shift+Left", ShiftKey, Qt::Key_Left, 0, at(0, 1000)},
            {"Left at the start", Key, Qt::Key_Left, 0, at(0, 1000)},
            {"End", Key, Qt::Key_End, 0, at(64000, 1000)},
            {"wheel towards at the end", Wheel, -120, 0, at(64000, 1000)},
            {"Shift+Right at the end", ShiftKey, Qt::Key_Right, 0, at(64000, 1000)},
            {"Ctrl+wheel away, middle: half around 64499", CtrlWheel, 120, 280, at(64250, 500)},
            {"Ctrl+wheel towards, middle: back", CtrlWheel, -120, 280, at(64000, 1000)},
            {"Ctrl+wheel towards, held at the end", CtrlWheel, -120, 280, at(63000, 2000)},
            {"touchpad, a quarter notch", Wheel, 30, 0, at(63000, 2000)},
            {"touchpad, two quarters", Wheel, 30, 0, at(63000, 2000)},
            {"touchpad, three quarters", Wheel, 30, 0, at(63000, 2000)},
            {"touchpad, a whole notch: 200 earlier", Wheel, 30, 0, at(62800, 2000)},
            {"Ctrl+wheel, eight notches away, left edge: 16 frames", CtrlWheel, 960, 0, at(62800, 16)},
            {"Ctrl+wheel away at 16 frames", CtrlWheel, 120, 0, at(62800, 16)},
            {"Left at 16 frames: 2 (1.6) earlier", Key, Qt::Key_Left, 0, at(62798, 16)},
            {"Ctrl+wheel, twenty notches towards: the whole", CtrlWheel, -2400, 0, at(0, 65000)},
            {"wheel towards over the whole", Wheel, -120, 0, at(0, 65000)},
            {"End over the whole", Key, Qt::Key_End, 0, at(0, 65000)},
            {"Ctrl+wheel away, near the right edge: half around 64304", CtrlWheel, 120, 555, at(32152, 32500)},
            {"Home", Key, Qt::Key_Home, 0, at(0, 32500)},
        };
        Window w;
        QCOMPARE(w.c.Picture1->widthTwips(), 8415);
        for (const Row& r : rows) {
            switch (r.input) {
            case Wheel: w.wheel(r.value, Qt::NoModifier, r.px); break;
            case CtrlWheel: w.wheel(r.value, Qt::ControlModifier, r.px); break;
            case Key: w.key(Qt::Key(r.value)); break;
            case ShiftKey: w.key(Qt::Key(r.value), Qt::ShiftModifier); break;
            }
            QVERIFY2(w.view() == r.after, r.what);
            QVERIFY2(w.texts() == textsOf(r.after), r.what);
        }
    }

    // What the wheel draws is what the same view typed and applied draws;
    // the selection's mark and the view return stay as after a typed view.
    void drawsAsATypedView()
    {
        Window w;
        QTest::mousePress(w.c.Picture1, Qt::LeftButton, {}, QPoint(w.c.Picture1->contentsRect().left() + 100, 20));
        QTest::mouseRelease(w.c.Picture1, Qt::LeftButton, {}, QPoint(w.c.Picture1->contentsRect().left() + 200, 20));
        w.c.rescale->trigger();
        QTest::mousePress(w.c.Picture1, Qt::LeftButton, {}, QPoint(w.c.Picture1->contentsRect().left() + 50, 20));
        QTest::mouseRelease(w.c.Picture1, Qt::LeftButton, {}, QPoint(w.c.Picture1->contentsRect().left() + 90, 20));
        const QImage strip = w.c.Picture3->image();
        const auto sel = std::make_tuple(w.form.editor().state().selx1, w.form.editor().state().selidx1,
                                         w.form.editor().state().selidx2);
        const View narrowed = w.view();

        w.wheel(-120);
        w.wheel(120, Qt::ControlModifier, 300);
        w.key(Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(w.redrawn());
        const QImage wave = w.c.Picture1->image();
        QVERIFY(w.view() != narrowed);
        w.c.rewave->trigger();
        QCOMPARE(w.c.Picture1->image(), wave);

        QVERIFY(w.c.Label16->isVisible());
        QCOMPARE(w.c.Picture3->image(), strip);
        QCOMPARE(std::make_tuple(w.form.editor().state().selx1, w.form.editor().state().selidx1,
                                 w.form.editor().state().selidx2),
                 sel);
        QTest::mouseClick(w.c.Label16, Qt::LeftButton);
        QCOMPARE(w.view(), at(0, 1000));
    }

    // A touchpad's flood: every step moves the view at once, and the drawing
    // follows in one redraw, not one per step.
    void floodRedrawsOnce()
    {
        Window w;
        QSignalSpy redraws(w.redraw, &QTimer::timeout);
        for (int i = 0; i < 1000; ++i) w.wheel(-12);
        // Ten steps a notch, 100 notches of a tenth: 10 s later.
        QCOMPARE(w.view(), at(10000, 1000));
        QCOMPARE(w.texts(), textsOf(at(10000, 1000)));
        QVERIFY(w.redrawn());
        QCOMPARE(redraws.size(), 1);
        const QImage wave = w.c.Picture1->image();
        w.c.rewave->trigger();
        QCOMPARE(w.c.Picture1->image(), wave);
        // A typed view drawn at once drops a redraw still pending.
        w.wheel(120);
        w.c.rewave->trigger();
        QVERIFY(!w.redraw->isActive());
    }

    // The keys belong to the waveform only; a box keeps its arrows.
    void keysNeedTheWaveform()
    {
        Window w;
        w.c.Text5->setFocus();
        w.c.Text5->setCursorPosition(1);
        QTest::keyClick(w.c.Text5, Qt::Key_Right);
        QCOMPARE(w.c.Text5->cursorPosition(), 2);
        QTest::keyClick(w.c.Text5, Qt::Key_End);
        QCOMPARE(w.c.Text5->cursorPosition(), 4);
        QCOMPARE(w.view(), at(0, 1000));
    }

    void nothingLoaded()
    {
        Window w(false);
        w.wheel(-120);
        w.wheel(120, Qt::ControlModifier, 100);
        w.key(Qt::Key_End);
        w.key(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(w.view(), (View{}));
        QVERIFY(w.c.Text2->text().isEmpty());
        QVERIFY(!w.redraw->isActive());
        QVERIFY(w.platform.messages.isEmpty());
    }

    // A width of 0 applied by hand stays: nothing moves it but a new width.
    void zeroWidthStays()
    {
        Window w;
        w.form.editor().setView(View{0, 5, 0, 0}, ViewBoxes::All);
        w.wheel(-120);
        w.wheel(120, Qt::ControlModifier);
        w.key(Qt::Key_End);
        QCOMPARE(w.view(), (View{0, 5, 0, 0}));
    }

    void enterAppliesTheBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::newRow("Text2") << "Text2" << int(Qt::Key_Return);
        QTest::newRow("Text3") << "Text3" << int(Qt::Key_Return);
        QTest::newRow("Text4") << "Text4" << int(Qt::Key_Return);
        QTest::newRow("Text5") << "Text5" << int(Qt::Key_Return);
        QTest::newRow("Text5, keypad Enter") << "Text5" << int(Qt::Key_Enter);
    }
    void enterAppliesTheBoxes()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        Window w;
        const qsizetype said = w.platform.messages.size();
        const QImage first = w.c.Picture1->image();
        w.c.Text2->setText(QStringLiteral("0"));
        w.c.Text3->setText(QStringLiteral("12"));
        w.c.Text4->setText(QStringLiteral("345"));
        w.c.Text5->setText(QStringLiteral("600"));
        auto* edit = w.form.findChild<QLineEdit*>(box);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(w.view(), (View{0, 12, 345, 600}));
        QVERIFY(w.c.Picture1->image() != first);
        QCOMPARE(w.texts(), (Texts{"0", "12", "345", "600"}));

        // As with 波形再表示: an empty minutes box applies nothing, and an
        // unreadable box says so and keeps the view.
        w.c.Text2->clear();
        w.c.Text3->setText(QStringLiteral("20"));
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(w.view(), (View{0, 12, 345, 600}));
        QCOMPARE(w.platform.messages.size(), said);
        w.c.Text2->setText(QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key(key));
        QCOMPARE(w.view(), (View{0, 12, 345, 600}));
        QCOMPARE(w.platform.messages.size(), said + 1);
    }
};

QTEST_MAIN(TestViewMoves)
#include "tst_viewmoves.moc"
