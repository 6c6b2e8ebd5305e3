// Moving, resizing and narrowing the view, driven through the window's own
// widgets: menu actions, label clicks, the magnification list and mouse
// events on the ruler and the waveform.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "ui/clicklabel.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

using namespace hush;

namespace {

// The tests match exact pixel colours: green columns in Picture1 count as drawn waveform, and grey
// in Picture3 and Picture2 counts as the selection mark and the ruler's strokes. If the drawing
// code changes either colour, these two must change with it.
const QColor kGreen(0, 128, 0);
const QColor kGrey(128, 128, 128);

// The pixel columns of an image that hold a colour anywhere.
std::set<int> columnsWith(const QImage& img, const QColor& c)
{
    // A std::set keeps each column once and in order, so callers read the leftmost column with
    // begin(), the rightmost with rbegin(), and the count of marked columns with size(). Every
    // pixel is read once, row by row.
    std::set<int> cols;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) cols.insert(x);
    return cols;
}

// Gives the first row, from the top, where the colour appears, or -1 if it is absent. A smaller
// result means a taller stroke, which is how magnification changes are measured.
int topmostRow(const QImage& img, const QColor& c)
{
    // Scanning rows outermost means the first match found is already the topmost one, so the
    // function can return at once.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) return y;
    return -1;
}

// The main window, shown on the offscreen platform.
struct Window {
    // Members are built in declaration order, so platform must come before form, which takes it,
    // and form must come before st, which binds to form's editor state. The reference st is live:
    // every read sees the editor's current values, not a snapshot.
    test::FakePlatform platform;
    Form4 form{platform};
    const EditorState& st = form.editor().state();
    // The folder that load() writes its files into; it is removed together with the Window.
    QTemporaryDir files;

    // extraWidth widens the window by that many pixels.
    explicit Window(int extraWidth = 0)
    {
        // The window has to be shown and exposed before widget sizes and mouse positions mean
        // anything. qFatal stops the whole test run, not just the current test.
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qFatal("window not exposed");
        // The widening happens after exposure. dragAndNarrow passes 3 so that the waveform is 564
        // pixels wide and its quarters fall on whole pixels.
        if (extraWidth) form.resize(form.width() + extraWidth, form.height());
        // A move without a button goes through the cursor, which only reports
        // a change of place: start each window with the cursor away from it.
        QCursor::setPos(0, 0);
    }

    // Loads the frames at `rate` as a user does: the first second in view,
    // no selection, everything drawn.
    void load(const FrameArray& frames, int32_t rate)
    {
        // A failed load is fatal, because every later check in the test depends on the recording
        // being present.
        if (!test::loadFrames(form, files.path(), frames, uint32_t(rate))) qFatal("recording not loaded");
    }

    // Fills the minutes, seconds, offset and width fields, in that order; they match View's four
    // fields. Nothing is applied until a test triggers rewave, so a typed value can differ from
    // the live view.
    void typeView(const QString& min, const QString& sec, const QString& off, const QString& width)
    {
        test::ui(form).Text2->setText(min);
        test::ui(form).Text3->setText(sec);
        test::ui(form).Text4->setText(off);
        test::ui(form).Text5->setText(width);
    }

    // Returns a copy of the view, so a value taken before an action stays unchanged for comparison
    // afterwards.
    View view() const { return st.view; }
    // Field texts are returned in the same order as typeView and View, so they compare directly
    // against a Texts literal.
    std::array<QString, 4> texts() const
    {
        return {test::ui(form).Text2->text(), test::ui(form).Text3->text(), test::ui(form).Text4->text(), test::ui(form).Text5->text()};
    }
};

// A point on a surface `px` pixels right of the drawing's left edge; the
// surface reports it as px * 15 twips.
QPoint at(Surface* s, int px) { return {s->contentsRect().left() + px, s->contentsRect().center().y()}; }

// Every frame carries the same left and right values, so each drawn stroke has one height and a
// colour test does not depend on where the stroke falls.
FrameArray constantFrames(size_t n, int16_t left, int16_t right)
{
    return FrameArray(n, SampleFrame{left, right});
}

using Texts = std::array<QString, 4>;

} // namespace

// Each test builds its own Window or Windows, so no view, selection or saved view carries over
// from one test to the next.
class TestNavigationUi : public QObject {
    Q_OBJECT
private slots:
    // With the minutes field empty, rewave keeps the load's default view {0,0,0,1000}, leaves the
    // drawing pixel for pixel, and shows no message. Unreadable seconds, tested below, do produce
    // a message.
    void rewaveNeedsMinutes()
    {
        Window w;
        // 3000 frames at 1000 Hz is three seconds; after loading, the view holds the first second.
        w.load(constantFrames(3000, 100, 100), 1000);
        const QImage wave = test::ui(w.form).Picture1->image();
        w.typeView(QString(), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("100"));
        test::ui(w.form).rewave->trigger();
        QCOMPARE(w.view(), (View{0, 0, 0, 1000}));
        QCOMPARE(test::ui(w.form).Picture1->image(), wave);
        QVERIFY(w.platform.messages.isEmpty());
    }

    void rewaveShowsTypedStart()
    {
        // One marked frame at 1:15; the rest silent.
        Window w;
        // 76 seconds of silence, with frame 75 * 44100 = 3307500 set to the left channel's
        // maximum, 32767.
        auto frames = constantFrames(76 * 44100, 0, 0);
        frames[75 * 44100] = {32767, 0};
        w.load(std::move(frames), 44100);
        // Before the rewave the view shows second 0, so the marked frame is out of view and the
        // top-left pixel is not green.
        QVERIFY(test::ui(w.form).Picture1->image().pixelColor(0, 0) != kGreen);
        w.typeView(QStringLiteral("0"), QStringLiteral("75"), QStringLiteral("0"), QStringLiteral("44100"));
        test::ui(w.form).rewave->trigger();
        QCOMPARE(w.view(), (View{0, 75, 0, 44100}));
        QCOMPARE(viewstart(w.st.view, w.form.editor().recording().rate()), int64_t(75) * 44100);
        // The marked frame is the view's first: its stroke reaches the top.
        QCOMPARE(test::ui(w.form).Picture1->image().pixelColor(0, 0), kGreen);
    }

    // The seconds text "x" cannot be read, so exactly one message appears and the whole view stays
    // at its default. The typed width of 500 is not applied on its own either.
    void rewaveKeepsViewOnUnreadableText()
    {
        Window w;
        w.load(constantFrames(3000, 100, 100), 1000);
        w.typeView(QStringLiteral("0"), QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("500"));
        test::ui(w.form).rewave->trigger();
        QCOMPARE(w.platform.messages.size(), 1);
        QCOMPARE(w.view(), (View{0, 0, 0, 1000}));
    }

    // Clicking Label2 resets only the width, to the rate of 44100, and keeps the applied minutes
    // 0, seconds 1 and offset 7. The "9" typed into minutes without a rewave stays in its field
    // but is not applied. The ruler image is unchanged, so the click redraws the waveform and not
    // the ruler.
    void widthReset()
    {
        Window w;
        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        w.typeView(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("300"));
        test::ui(w.form).rewave->trigger();
        // A ruler that differs from what timetable would draw shows whether
        // it is redrawn.
        test::ui(w.form).Picture2->clear();
        const QImage ruler = test::ui(w.form).Picture2->image();
        test::ui(w.form).Text2->setText(QStringLiteral("9"));
        QTest::mouseClick(test::ui(w.form).Label2, Qt::LeftButton);
        QCOMPARE(w.view(), (View{0, 1, 7, 44100}));
        QCOMPARE(w.texts(), (Texts{QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("44100")}));
        QCOMPARE(test::ui(w.form).Picture2->image(), ruler);
        QVERIFY(!columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
    }

    // With nothing loaded, the width reset yields 0, both in the field and in scale. The waveform
    // then shows red and no green, and the ruler stays as it was.
    void widthResetBeforeLoad()
    {
        Window w;
        const QImage ruler = test::ui(w.form).Picture2->image();
        QTest::mouseClick(test::ui(w.form).Label2, Qt::LeftButton);
        QCOMPARE(test::ui(w.form).Text5->text(), QStringLiteral("0"));
        QCOMPARE(w.st.view.scale, 0);
        QVERIFY(columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
        QVERIFY(!columnsWith(test::ui(w.form).Picture1->image(), Qt::red).empty());
        QCOMPARE(test::ui(w.form).Picture2->image(), ruler);
    }

    // Worked example for the rows: at 1000 Hz the 240-second recording spans the ruler's 7095
    // twips. 355 px = 5325 twips gives 180.13 s, shown as 3:00. 354 px = 5310 twips gives 179.62
    // s, shown as 2:59, so seconds are cut, not rounded. 468 px = 7020 twips gives 237.46 s, shown
    // as 3:57.
    void rulerJump_data()
    {
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("stmin");
        QTest::addColumn<int>("stsec");
        // The ruler's drawing is 469 pixels of its 473; three quarters of its
        // 7095 twips lie at 354.75 pixels.
        QTest::newRow("left edge") << 0 << int(Qt::LeftButton) << 0 << 0;
        QTest::newRow("three quarters") << 355 << int(Qt::LeftButton) << 3 << 0;
        QTest::newRow("just before, right button") << 354 << int(Qt::RightButton) << 2 << 59;
        QTest::newRow("right end, middle button") << 468 << int(Qt::MiddleButton) << 3 << 57;
    }
    // Any mouse button jumps. The view moves to the clicked second, the offset returns to 0 and
    // the width to the rate. The grey mark is cleared, but the four selection fields keep their
    // values.
    void rulerJump()
    {
        QFETCH(int, px);
        QFETCH(int, button);
        QFETCH(int, stmin);
        QFETCH(int, stsec);
        Window w;
        w.load(constantFrames(240 * 1000, 100, 100), 1000);
        // Every expected time in the data rows comes from 7095 twips, which is 473 pixels times
        // 15. If the layout changes, this check fails first.
        QCOMPARE(test::ui(w.form).Picture2->widthTwips(), 7095);
        // A view elsewhere and a marked selection, to see what the jump changes.
        w.typeView(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("400"));
        test::ui(w.form).rewave->trigger();
        // A drag from 100 to 200 pixels leaves a grey mark, so its clearing can be checked after
        // the ruler click.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        QVERIFY(!columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
        const auto sel = std::make_tuple(w.st.selx1, w.st.selx2, w.st.selidx1, w.st.selidx2);

        QTest::mouseClick(test::ui(w.form).Picture2, Qt::MouseButton(button), {}, at(test::ui(w.form).Picture2, px));
        QCOMPARE(w.view(), (View{stmin, stsec, 0, 1000}));
        QCOMPARE(w.texts(), (Texts{QString::number(stmin), QString::number(stsec), QStringLiteral("0"), QStringLiteral("1000")}));
        QVERIFY(columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
        QCOMPARE(std::make_tuple(w.st.selx1, w.st.selx2, w.st.selidx1, w.st.selidx2), sel);
    }

    void rulerIgnoresBorderAndMissingPlayTime()
    {
        Window w;
        w.load(constantFrames(240 * 1000, 100, 100), 1000);
        w.typeView(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("400"));
        test::ui(w.form).rewave->trigger();
        // The left border of the ruler lies outside its drawing.
        QTest::mouseClick(test::ui(w.form).Picture2, Qt::LeftButton, {}, QPoint(0, 5));
        QCOMPARE(w.view(), (View{1, 2, 3, 400}));

        // A ruler that stands for no time (nothing loaded, a width typed)
        // names no second.
        Window none;
        // With no recording, a typed view can still be applied, but the ruler then stands for no
        // duration, so a click on it changes neither the view nor the minutes text.
        none.typeView(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("400"));
        test::ui(none.form).rewave->trigger();
        QTest::mouseClick(test::ui(none.form).Picture2, Qt::LeftButton, {}, at(test::ui(none.form).Picture2, 200));
        QCOMPARE(none.view(), (View{1, 2, 3, 400}));
        QCOMPARE(test::ui(none.form).Text2->text(), QStringLiteral("1"));
    }

    void magnificationTakesOnlyListItems()
    {
        Window w;
        // Left samples of 5000 draw a stroke well below full height, so a larger magnification
        // visibly raises its top row.
        w.load(constantFrames(1000, 5000, 0), 1000);
        const int top1 = topmostRow(test::ui(w.form).Picture1->image(), kGreen);

        // Typed text, even with Enter, is not a choice.
        test::ui(w.form).Combo1->setFocus();
        // Selecting all first makes the typed text replace the current item rather than being
        // appended to it.
        test::ui(w.form).Combo1->lineEdit()->selectAll();
        QTest::keyClicks(test::ui(w.form).Combo1, QStringLiteral("3"));
        QTest::keyClick(test::ui(w.form).Combo1, Qt::Key_Return);
        QCOMPARE(test::ui(w.form).Combo1->currentText(), QStringLiteral("3"));
        // The combo box's text reads "3", yet mag stays "1": typed text that matches no item is
        // never taken as a choice.
        QCOMPARE(w.st.mag, QStringLiteral("1"));
        // Nor is typed text when something reports the box as chosen.
        w.form.Combo1_Click();
        QCOMPARE(w.st.mag, QStringLiteral("1"));
        QCOMPARE(topmostRow(test::ui(w.form).Picture1->image(), kGreen), top1);

        // Choosing "5" from the open list, over the typed text.
        test::ui(w.form).Combo1->showPopup();
        QAbstractItemView* list = test::ui(w.form).Combo1->view();
        // Row 2 is the list's third item, and the test expects its text to be "5". Clicking it
        // overrides the typed "3".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(2, 0)).center());
        QCOMPARE(w.st.mag, QStringLiteral("5"));
        // A smaller topmost row means the stroke grew taller under magnification 5.
        QVERIFY(topmostRow(test::ui(w.form).Picture1->image(), kGreen) < top1);

        // Typing an item's own text and Enter picks that item.
        test::ui(w.form).Combo1->lineEdit()->selectAll();
        QTest::keyClicks(test::ui(w.form).Combo1, QStringLiteral("10"));
        QTest::keyClick(test::ui(w.form).Combo1, Qt::Key_Return);
        QCOMPARE(w.st.mag, QStringLiteral("10"));
    }

    // A width of 0 draws a white waveform with no green, and leaves the ruler as it was. While the
    // width is 0, a press starts no drag and sets no selection, a release draws no mark, and a
    // ruler click moves nothing.
    void zeroWidthStopsPressesAndRulerClicks()
    {
        Window w;
        w.load(constantFrames(240 * 1000, 100, 100), 1000);
        const QImage ruler = test::ui(w.form).Picture2->image();
        w.typeView(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"));
        test::ui(w.form).rewave->trigger();
        QCOMPARE(w.st.view.scale, 0);
        QVERIFY(columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
        QVERIFY(!columnsWith(test::ui(w.form).Picture1->image(), Qt::white).empty());
        QCOMPARE(test::ui(w.form).Picture2->image(), ruler);

        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QVERIFY(!w.st.dragging);
        QCOMPARE(w.st.selx1, 0);
        QVERIFY(test::ui(w.form).Label3->text().isEmpty());
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        QVERIFY(columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
        QTest::mouseClick(test::ui(w.form).Picture2, Qt::LeftButton, {}, at(test::ui(w.form).Picture2, 300));
        QCOMPARE(w.view(), (View{1, 0, 0, 0}));

        // The width reset brings them back.
        QTest::mouseClick(test::ui(w.form).Label2, Qt::LeftButton);
        QTest::mouseClick(test::ui(w.form).Picture2, Qt::LeftButton, {}, at(test::ui(w.form).Picture2, 0));
        QCOMPARE(w.view(), (View{0, 0, 0, 1000}));
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QVERIFY(w.st.dragging);
        // This release ends the drag that the press above began.
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
    }

    // Unlike a zero width, a width of -5 redraws the ruler: grey returns after clear(). The
    // waveform stays empty.
    void negativeWidthRedrawsRuler()
    {
        Window w;
        w.load(constantFrames(240 * 1000, 100, 100), 1000);
        test::ui(w.form).Picture2->clear();
        w.typeView(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-5"));
        test::ui(w.form).rewave->trigger();
        QVERIFY(columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
        QVERIFY(!columnsWith(test::ui(w.form).Picture2->image(), kGrey).empty());
    }

    void viewPartlyOutsideRecording()
    {
        // 1000 frames; a view of 1000 frames across the 557-pixel drawing.
        Window w;
        w.load(constantFrames(1000, 20000, -20000), 1000);
        w.typeView(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("500"), QStringLiteral("1000"));
        test::ui(w.form).rewave->trigger();
        auto cols = columnsWith(test::ui(w.form).Picture1->image(), kGreen);
        QCOMPARE(*cols.begin(), 0);
        // With offset 500, recording frames 500 to 999 fill view frames 0 to 499. View frame 499
        // is at 499/1000 * 8415 = 4199.2 twips, which is 279.9 px, so column 279.
        QCOMPARE(*cols.rbegin(), 279); // frame 499 of the view: 499 / 1000 * 8415 twips

        test::ui(w.form).Text4->setText(QStringLiteral("-500"));
        test::ui(w.form).rewave->trigger();
        cols = columnsWith(test::ui(w.form).Picture1->image(), kGreen);
        // With offset -500, view frame 500 is recording frame 0: 500/1000 * 8415 = 4207.5 twips =
        // 280.5 px, so column 280.
        QCOMPARE(*cols.begin(), 280); // frame 500 of the view
        QCOMPARE(*cols.rbegin(), 556);

        // An offset of a whole width either way, or a huge one, leaves no recording frame in view,
        // so nothing green is drawn.
        for (const auto& start : {QStringLiteral("1000"), QStringLiteral("-1000"), QStringLiteral("2000000000")}) {
            test::ui(w.form).Text4->setText(start);
            test::ui(w.form).rewave->trigger();
            QVERIFY2(columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty(), qPrintable(start));
        }
        // Minutes, seconds and width near the int range limit are expected to draw nothing,
        // without failing.
        w.typeView(QStringLiteral("2000000000"), QStringLiteral("2000000000"), QStringLiteral("0"), QStringLiteral("2000000000"));
        test::ui(w.form).rewave->trigger();
        QVERIFY(columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
    }

    void dragAndNarrow()
    {
        // Three pixels wider, the waveform is 564 pixels (8460 twips), so its
        // quarters fall on whole pixels: 141 and 423.
        Window w(3);
        QCOMPARE(test::ui(w.form).Picture1->widthTwips(), 8460);
        w.load(constantFrames(3 * 44100, 100, 100), 44100);

        // 141 px = 2115 twips = selx1; 2115/8460 * 44100 = 11025 exactly, shown in Label3.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 141));
        QVERIFY(w.st.dragging);
        QCOMPARE(w.st.selidx1, 11025);
        QCOMPARE(w.st.selx1, 2115);
        QCOMPARE(test::ui(w.form).Label3->text(), QStringLiteral("11025"));
        // While dragging, Label15 follows the pointer: 282 px = 4230 twips is frame 22050.
        QTest::mouseMove(test::ui(w.form).Picture1, at(test::ui(w.form).Picture1, 282));
        QCOMPARE(test::ui(w.form).Label15->text(), QStringLiteral("22050"));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 423));
        QVERIFY(!w.st.dragging);
        QCOMPARE(w.st.selidx2, 33075);
        QCOMPARE(w.st.selx2, 6345);
        QCOMPARE(test::ui(w.form).Label15->text(), QStringLiteral("33075"));
        const auto mark = columnsWith(test::ui(w.form).Picture3->image(), kGrey);
        QCOMPARE(*mark.begin(), 141);
        QCOMPARE(*mark.rbegin(), 423);
        // The mark covers 141 to 423 inclusive, so it has no gaps: 283 columns.
        QCOMPARE(int(mark.size()), 423 - 141 + 1);

        test::ui(w.form).rescale->trigger();
        // Narrowing sets the offset to selidx1 and the width to selidx2 - selidx1 + 1 = 33075 -
        // 11025 + 1 = 22051. The previous view goes to undoview, and Label16 appears.
        QCOMPARE(w.view(), (View{0, 0, 11025, 22051}));
        QCOMPARE(w.texts(), (Texts{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("11025"), QStringLiteral("22051")}));
        QCOMPARE(w.st.undoview, (View{0, 0, 0, 44100}));
        QVERIFY(test::ui(w.form).Label16->isVisible());
        QVERIFY(columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());

        // The selection stays; a second narrowing applies it again.
        test::ui(w.form).rescale->trigger();
        // The selection indices count from the view's start, so applying them again adds 11025 to
        // the offset of 11025, giving 22050, and keeps the width at 22051. undoview now holds the
        // first narrowed view.
        QCOMPARE(w.view(), (View{0, 0, 22050, 22051}));
        QCOMPARE(w.st.undoview, (View{0, 0, 11025, 22051}));

        // A new press clears the old mark before the next release draws one.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 10));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 20));
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 300));
        // Checked before the release: the press alone already removed the mark left by the
        // 10-to-20 drag.
        QVERIFY(columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 300));
    }

    void narrowingCarriesOneSecond()
    {
        Window w;
        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        w.typeView(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("40000"), QStringLiteral("44100"));
        test::ui(w.form).rewave->trigger();
        // 1908.2 twips of 8415 is frame 10000.2 of 44100.
        w.form.Picture1_MouseDown(1908.2);
        w.form.Picture1_MouseUp(2000.0);
        QCOMPARE(w.st.selidx1, 10000);
        test::ui(w.form).rescale->trigger();
        QCOMPARE(w.st.view.stsec, 1);
        // The start 40000 + 10000 = 50000 is past one second of 44100 frames, so it becomes stsec
        // 1 and stoff 5900.
        QCOMPARE(w.st.view.stoff, 5900);
        QCOMPARE(w.st.view.scale, w.st.selidx2 - 10000 + 1);
        QCOMPARE(viewstart(w.st.view, w.form.editor().recording().rate()), int64_t(50000));
    }

    void rightToLeftDrag()
    {
        Window w(3);
        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        // Pressing on the right and releasing on the left keeps the order in which they happened:
        // selidx1 is the press frame, even though it is the larger one.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 423));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 141));
        QCOMPARE(w.st.selidx1, 33075);
        QCOMPARE(w.st.selidx2, 11025);
        const auto mark = columnsWith(test::ui(w.form).Picture3->image(), kGrey);
        QCOMPARE(*mark.begin(), 141);
        QCOMPARE(*mark.rbegin(), 423);
        test::ui(w.form).rescale->trigger();
        // Width 11025 - 33075 + 1 = -22049. The width is not swapped or clamped, so the narrowed
        // view draws nothing.
        QCOMPARE(w.view(), (View{0, 0, 33075, -22049}));
        QCOMPARE(test::ui(w.form).Text5->text(), QStringLiteral("-22049"));
        QVERIFY(columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
    }

    void rightToLeftByOneFrameGivesZeroWidth()
    {
        Window w;
        w.load(constantFrames(240 * 1000, 100, 100), 1000);
        // On 8415 twips of 1000 frames: 92 twips is frame 10.9, 80 is 9.5.
        w.form.Picture1_MouseDown(92.0);
        // 80 twips is frame 9.507, which rounds to 10, so this one-frame reversal gives selidx2 =
        // selidx1.
        w.form.Picture1_MouseUp(80.0);
        QCOMPARE(w.st.selidx1, 10);
        QCOMPARE(w.st.selidx2, 10); // 9.5 rounds to the even 10
        w.form.Picture1_MouseDown(92.0);
        // 75 twips is frame 8.9, which rounds to 9. Narrowing then gives width 9 - 10 + 1 = 0,
        // with the zero-width behaviour checked below.
        w.form.Picture1_MouseUp(75.0);
        QCOMPARE(w.st.selidx2, 9);
        test::ui(w.form).rescale->trigger();
        QCOMPARE(w.view(), (View{0, 0, 10, 0}));
        QTest::mouseClick(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QVERIFY(!w.st.dragging);
        QCOMPARE(w.st.selidx1, 10);
        QTest::mouseClick(test::ui(w.form).Picture2, Qt::LeftButton, {}, at(test::ui(w.form).Picture2, 100));
        QCOMPARE(w.view(), (View{0, 0, 10, 0}));
    }

    void releaseOutsideTheArea()
    {
        Window w;
        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        // Left of the waveform: (-20 - 2) pixels = -330 twips, frame -1729.4.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        // (-20 - 2) px: the 2 is where contentsRect() starts, so the release is measured from the
        // drawing's edge even when it lands outside the widget.
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, QPoint(-20, 50));
        QCOMPARE(w.st.selx2, -330);
        QCOMPARE(w.st.selidx2, -1729);
        QCOMPARE(test::ui(w.form).Label15->text(), QStringLiteral("-1729"));
        auto mark = columnsWith(test::ui(w.form).Picture3->image(), kGrey);
        QCOMPARE(*mark.begin(), 0);
        // The mark is cut to the image. It runs from column 0 to the press at 100, although the
        // release was left of both.
        QCOMPARE(*mark.rbegin(), 100);

        // Right of it: 700 - 2 pixels = 10470 twips, frame 54869.5 -> 54870.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, QPoint(700, 50));
        QCOMPARE(w.st.selidx2, 54870);
        mark = columnsWith(test::ui(w.form).Picture3->image(), kGrey);
        QCOMPARE(*mark.begin(), 100);
        QCOMPARE(*mark.rbegin(), test::ui(w.form).Picture3->image().width() - 1);
        test::ui(w.form).rescale->trigger();
        // The press at 100 px is frame 7860, so a release at frame 54870 spans more than 44100
        // frames. The narrowed view ends exactly on the release frame.
        QVERIFY(w.st.view.scale > 44100);
        QCOMPARE(w.st.view.stoff + w.st.view.scale - 1, 54870);
    }

    void pressAtLeftEdgeIsNoSelection()
    {
        Window w;
        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        // The border left of the drawing is not part of it.
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, QPoint(0, 50));
        QVERIFY(!w.st.dragging);
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, QPoint(0, 50));
        QVERIFY(test::ui(w.form).Label3->text().isEmpty());
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 0));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        QCOMPARE(w.st.selx1, 0);
        // With selx1 at 0, narrowing is expected to leave the view as it is and keep Label16
        // hidden.
        test::ui(w.form).rescale->trigger();
        QCOMPARE(w.view(), (View{0, 0, 0, 44100}));
        QVERIFY(test::ui(w.form).Label16->isHidden());
    }

    void narrowingWithoutRecording()
    {
        // A width typed before any load allows a selection; the narrowing
        // then saves the view and shows the return, but moves nothing.
        Window w;
        w.typeView(QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1000"));
        test::ui(w.form).rewave->trigger();
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        QVERIFY(!columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
        test::ui(w.form).rescale->trigger();
        // Without a recording, narrowing still saves the current view and shows Label16, but
        // leaves the view and fields unchanged.
        QCOMPARE(w.view(), (View{0, 2, 0, 1000}));
        QCOMPARE(w.st.undoview, (View{0, 2, 0, 1000}));
        QVERIFY(test::ui(w.form).Label16->isVisible());
        QVERIFY(columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
    }

    void pointerReadout()
    {
        Window w;
        QTest::mouseMove(test::ui(w.form).Picture1, at(test::ui(w.form).Picture1, 100));
        // Before a load the readout shows 0 rather than a frame.
        QCOMPARE(test::ui(w.form).Label15->text(), QStringLiteral("0"));

        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        // 98 pixels = 1470 twips, frame 7703.7 of 44100.
        QTest::mouseMove(test::ui(w.form).Picture1, at(test::ui(w.form).Picture1, 98));
        // 1470/8415 * 44100 = 7703.7 rounds to 7704, unlike a press, which keeps the whole frame.
        QCOMPARE(w.st.hoveridx, 7704);
        QCOMPARE(test::ui(w.form).Label15->text(), QStringLiteral("7704"));
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 10));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        // Right after a release, Label15 shows the selection's end frame, not the hover frame.
        QCOMPARE(test::ui(w.form).Label15->text(), QString::number(w.st.selidx2));
        // 99 pixels = 1485 twips, frame 7782.4.
        QTest::mouseMove(test::ui(w.form).Picture1, at(test::ui(w.form).Picture1, 99));
        QCOMPARE(test::ui(w.form).Label15->text(), QStringLiteral("7782"));
        // Hovering updates Label15 only; Label3 keeps the selection's start.
        QCOMPARE(test::ui(w.form).Label3->text(), QString::number(w.st.selidx1));
    }

    void viewReturnOutlivesLoad()
    {
        Window w;
        w.load(constantFrames(3 * 44100, 100, 100), 44100);
        w.typeView(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("44100"));
        test::ui(w.form).rewave->trigger();
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        test::ui(w.form).rescale->trigger();
        QVERIFY(test::ui(w.form).Label16->isVisible());

        // Another recording; moving about in it does not hide the return.
        w.load(constantFrames(90 * 22050, -300, 300), 22050);
        QTest::mouseClick(test::ui(w.form).Picture2, Qt::LeftButton, {}, at(test::ui(w.form).Picture2, 200));
        QTest::mouseClick(test::ui(w.form).Label2, Qt::LeftButton);
        test::ui(w.form).rewave->trigger();
        QVERIFY(test::ui(w.form).Label16->isVisible());

        // Label16 restores the saved view, even from another recording, and refills the fields. It
        // then hides itself and clears undoview to all zeros.
        QTest::mouseClick(test::ui(w.form).Label16, Qt::LeftButton);
        QCOMPARE(w.view(), (View{0, 1, 0, 44100}));
        QCOMPARE(w.texts(), (Texts{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("44100")}));
        QVERIFY(test::ui(w.form).Label16->isHidden());
        QCOMPARE(w.st.undoview, (View{0, 0, 0, 0}));
        QVERIFY(!columnsWith(test::ui(w.form).Picture1->image(), kGreen).empty());
    }

    void stripsRepaintFromTheirDrawing()
    {
        // What the ruler and the strip show on screen is their kept drawing,
        // so a covered and uncovered surface shows it again.
        Window w;
        w.load(constantFrames(240 * 1000, 100, 100), 1000);
        QTest::mousePress(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 100));
        QTest::mouseRelease(test::ui(w.form).Picture1, Qt::LeftButton, {}, at(test::ui(w.form).Picture1, 200));
        for (Surface* s : {test::ui(w.form).Picture2, test::ui(w.form).Picture3}) {
            // Only the drawing area is cut from the grab, and it is converted to RGB32 before the
            // exact comparison with the surface's image().
            const QImage shown = s->grab().toImage().copy(s->contentsRect()).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown, s->image());
        }
        QVERIFY(!columnsWith(test::ui(w.form).Picture2->image(), kGrey).empty());
        QVERIFY(!columnsWith(test::ui(w.form).Picture3->image(), kGrey).empty());
    }
};

// QTEST_MAIN builds the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestNavigationUi)
#include "tst_navigation_ui.moc"
