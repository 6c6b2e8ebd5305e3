// Pointer-to-frame mapping, the ruler's second, the narrowing arithmetic and
// the wheel's and arrow keys' moves and zooms.
#include "navigation/navigation.h"
#include "navigation/viewmove.h"

#include <QtTest>
#include <limits>

using namespace hush;

// Each test slot named with a _data partner runs once for every row that partner adds, and QFETCH
// reads the row's columns by name.
class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void pointerFrames_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("point");
        // 2103.75 is a quarter of 8415, so a quarter of 44100 frames gives 11025 from both
        // functions.
        QTest::newRow("quarter") << 2103.75 << 8415 << 44100 << 11025 << 11025;
        QTest::newRow("three quarters") << 6311.25 << 8415 << 44100 << 33075 << 33075;
        // Half the width over 3 frames is 1.5: pressFrame takes it down to 1 and pointerFrame
        // rounds it to 2.
        QTest::newRow("1.5 frames") << 4207.5 << 8415 << 3 << 1 << 2;
        // At 2.5, pointerFrame gives 2, not 3, so its halves go to the even frame, while
        // pressFrame gives the same 2 by taking the value down.
        QTest::newRow("2.5 frames, half to even") << 4207.5 << 8415 << 5 << 2 << 2;
        QTest::newRow("left edge") << 0.0 << 8415 << 44100 << 0 << 0;
        // 2431 / 8415 * 44100 is 12739.999999999998 in double; the pointer
        // lies exactly on the start of frame 12740.
        QTest::newRow("frame boundary") << 2431.0 << 8415 << 44100 << 12740 << 12740;
        // -330 / 8415 * 44100 is about -1729.41: pressFrame takes it down to -1730 and
        // pointerFrame rounds it to -1729. A pointer outside the area is not held to its edge.
        QTest::newRow("left of the area") << -330.0 << 8415 << 44100 << -1730 << -1729;
        // About 47165.78 past the right edge: taken down it is 47165, rounded it is 47166.
        QTest::newRow("right of the area") << 9000.0 << 8415 << 44100 << 47165 << 47166;
        // A negative scale is carried through, so half the width gives -22050 rather than a
        // refusal.
        QTest::newRow("negative width") << 4207.5 << 8415 << -44100 << -22050 << -22050;
        // With a zero scale or a zero-width surface both functions give frame 0 and do not divide
        // by zero.
        QTest::newRow("zero scale") << 4207.5 << 8415 << 0 << 0 << 0;
        QTest::newRow("zero surface") << 100.0 << 0 << 44100 << 0 << 0;
        // 1e9 / 8415 * 2e9 is far above what int32 holds, so the answer is held at its largest
        // value, and at its smallest in the next row.
        QTest::newRow("held at the top") << 1e9 << 8415 << 2000000000
                                         << std::numeric_limits<int32_t>::max()
                                         << std::numeric_limits<int32_t>::max();
        QTest::newRow("held at the bottom") << -1e9 << 8415 << 2000000000
                                            << std::numeric_limits<int32_t>::min()
                                            << std::numeric_limits<int32_t>::min();
    }
    void pointerFrames()
    {
        QFETCH(double, x);
        QFETCH(int, width);
        QFETCH(int, scale);
        QFETCH(int, press);
        QFETCH(int, point);
        QCOMPARE(nav::pressFrame(x, width, scale), press);
        QCOMPARE(nav::pointerFrame(x, width, scale), point);
    }

    void roundedX()
    {
        // 2.5 goes to 2 and 3.5 to 4: halves go to the even number, and -0.5 gives 0.
        QCOMPARE(nav::roundedX(2.5), 2);
        QCOMPARE(nav::roundedX(3.5), 4);
        QCOMPARE(nav::roundedX(0.4), 0);
        QCOMPARE(nav::roundedX(-0.5), 0);
        QCOMPARE(nav::roundedX(-330.0), -330);
        // 1e12 does not fit in int32 and is held at its largest value.
        QCOMPARE(nav::roundedX(1e12), std::numeric_limits<int32_t>::max());
    }

    void rulerSecond_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("playmin");
        QTest::addColumn<int>("playsec");
        QTest::addColumn<qint64>("second");
        QTest::newRow("left edge") << 0.0 << 4 << 0 << qint64(0);
        // 5321.25 is three quarters of the 7095 width, and three quarters of 240 seconds is 180.
        QTest::newRow("three quarters of 4 min") << 5321.25 << 4 << 0 << qint64(180);
        // 5310 / 7095 * 240 is about 179.6, and the ruler gives 179, so the second is taken down.
        QTest::newRow("just before") << 5310.0 << 4 << 0 << qint64(179);
        // 3:25 is 205 seconds, and 7020 / 7095 * 205 is about 202.8, which gives 202.
        QTest::newRow("3:25") << 7020.0 << 3 << 25 << qint64(202);
        QTest::newRow("one second long") << 7000.0 << 0 << 1 << qint64(0);
    }
    void rulerSecond()
    {
        QFETCH(double, x);
        QFETCH(int, playmin);
        QFETCH(int, playsec);
        QFETCH(qint64, second);
        QCOMPARE(nav::rulerSecond(x, 7095, playmin, playsec).value(), second);
    }

    void rulerWithoutTime()
    {
        // A recording of zero length and a ruler of zero width both give an empty optional rather
        // than a second.
        QVERIFY(!nav::rulerSecond(100, 7095, 0, 0));
        QVERIFY(!nav::rulerSecond(100, 0, 4, 0));
    }

    void splitSecond()
    {
        QCOMPARE(nav::splitSecond(180).min, 3);
        QCOMPARE(nav::splitSecond(180).sec, 0);
        QCOMPARE(nav::splitSecond(202).min, 3);
        QCOMPARE(nav::splitSecond(202).sec, 22);
        QCOMPARE(nav::splitSecond(59).min, 0);
        QCOMPARE(nav::splitSecond(59).sec, 59);
        // -1 second splits as -1 minute and 59 seconds, so the seconds stay in 0..59 and the
        // minutes take the borrow.
        QCOMPARE(nav::splitSecond(-1).min, -1);
        QCOMPARE(nav::splitSecond(-1).sec, 59);
    }

    void narrowView_data()
    {
        QTest::addColumn<int>("stsec");
        QTest::addColumn<int>("stoff");
        QTest::addColumn<int>("sel1");
        QTest::addColumn<int>("sel2");
        QTest::addColumn<int>("newsec");
        QTest::addColumn<int>("newoff");
        QTest::addColumn<int>("newscale");
        // The new offset is the old one plus the first selected frame (0 + 11025), and the new
        // scale is sel2 - sel1 + 1, here 33075 - 11025 + 1 = 22051.
        QTest::newRow("middle half") << 0 << 0 << 11025 << 33075 << 0 << 11025 << 22051;
        // 40000 + 10000 = 50000 is more than the 44100 rate, so one second is carried: seconds 8,
        // offset 5900, scale 101.
        QTest::newRow("carry") << 7 << 40000 << 10000 << 10100 << 8 << 5900 << 101;
        // Equal to the rate is not more than the rate: no carry.
        QTest::newRow("offset equal to rate") << 7 << 40000 << 4100 << 4100 << 7 << 44100 << 1;
        // One carry only, however far the offset went.
        QTest::newRow("carry once") << 59 << 100000 << 0 << 10 << 60 << 55900 << 11;
        // When the selection runs right to left, the offset still comes from sel1 and the scale
        // goes negative: 11025 - 33075 + 1 = -22049.
        QTest::newRow("right to left") << 0 << 0 << 33075 << 11025 << 0 << 33075 << -22049;
        QTest::newRow("right to left by one") << 0 << 0 << 10 << 9 << 0 << 10 << 0;
        // 500 + 1000 gives offset 1500, and -200 - 1000 + 1 gives scale -1199. A release left of
        // the view is not held to it.
        QTest::newRow("released left of the view") << 0 << 500 << 1000 << -200 << 0 << 1500 << -1199;
    }
    void narrowView()
    {
        QFETCH(int, stsec);
        QFETCH(int, stoff);
        QFETCH(int, sel1);
        QFETCH(int, sel2);
        QFETCH(int, newsec);
        QFETCH(int, newoff);
        QFETCH(int, newscale);
        // The minutes stay as they were.
        const auto v = nav::narrowView(View{3, stsec, stoff, 44100}, 44100, sel1, sel2);
        QVERIFY(v);
        QCOMPARE(*v, (View{3, newsec, newoff, newscale}));
    }

    void narrowBeyond32Bits()
    {
        const int32_t big = std::numeric_limits<int32_t>::max();
        const int32_t small = std::numeric_limits<int32_t>::min();
        // The offset sum passes 2^31 but the carry brings it back.
        QCOMPARE(nav::narrowView(View{0, 0, big, 9}, 44100, 10, 20).value(), (View{0, 1, big - 44090, 11}));
        // (big - 10) + 2000000000 is still too large after one carry, so the narrowing is refused.
        QVERIFY(!nav::narrowView(View{0, 0, big - 10, 9}, 44100, 2000000000, 2000000001));
        // The width from int32 min to max, plus one, does not fit in a scale, so it is refused.
        QVERIFY(!nav::narrowView(View{0, 0, 0, 9}, 44100, small, big));
        // small + (-10) falls below int32, so it is refused.
        QVERIFY(!nav::narrowView(View{0, 0, small, 9}, 44100, -10, 0));
        // 44000 + 200 is more than the rate, and carrying one second onto the largest int32 second
        // overflows, so it is refused.
        QVERIFY(!nav::narrowView(View{0, big, 44000, 9}, 44100, 200, 300));
    }

    // Views at 1000 frames a second over a 65-second recording unless a row
    // says otherwise; -1 as the expected first frame: the view does not move.
    void movedView_data()
    {
        constexpr qint64 big = std::numeric_limits<qint64>::max();
        QTest::addColumn<qint64>("first");
        QTest::addColumn<int>("scale");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<qint64>("moved");
        QTest::newRow("a tenth later") << qint64(5000) << 1000 << qint64(65000) << qint64(100) << qint64(5100);
        QTest::newRow("a width earlier") << qint64(5000) << 1000 << qint64(65000) << qint64(-1000) << qint64(4000);
        QTest::newRow("earlier past the start") << qint64(50) << 1000 << qint64(65000) << qint64(-100) << qint64(0);
        // The view is 1000 frames wide, so the last first frame in 65000 is 64000. Moves past it
        // stop there, and moves before the start stop at 0.
        QTest::newRow("later past the end") << qint64(63950) << 1000 << qint64(65000) << qint64(100) << qint64(64000);
        QTest::newRow("at the end") << qint64(64000) << 1000 << qint64(65000) << qint64(100) << qint64(64000);
        QTest::newRow("beyond the end comes back") << qint64(70000) << 1000 << qint64(65000) << qint64(-100) << qint64(64000);
        QTest::newRow("before the start comes back") << qint64(-5000) << 1000 << qint64(65000) << qint64(100) << qint64(0);
        // A scale of 100000 is wider than the 65000 frames, so the first frame is held at 0.
        QTest::newRow("wider than the recording") << qint64(0) << 100000 << qint64(65000) << qint64(10000) << qint64(0);
        // Deltas of plus and minus the largest qint64 do not wrap: they land on the start and on
        // the end.
        QTest::newRow("home") << qint64(30000) << 1000 << qint64(65000) << -big << qint64(0);
        QTest::newRow("end") << qint64(30000) << 1000 << qint64(65000) << big << qint64(64000);
        // A zero or negative width, or a recording of size 0, gives no view; -1 marks that.
        QTest::newRow("zero width") << qint64(0) << 0 << qint64(65000) << qint64(100) << qint64(-1);
        QTest::newRow("negative width") << qint64(0) << -300 << qint64(65000) << qint64(100) << qint64(-1);
        QTest::newRow("nothing loaded") << qint64(0) << 1000 << qint64(0) << qint64(100) << qint64(-1);
    }
    void movedView()
    {
        QFETCH(qint64, first);
        QFETCH(int, scale);
        QFETCH(qint64, size);
        QFETCH(qint64, delta);
        QFETCH(qint64, moved);
        // The first frame is given unsplit, all in the offset with zero minutes and seconds, so
        // the split of the result is tested as well.
        const auto v = nav::movedView(View{0, 0, int32_t(first), scale}, 1000, size, delta);
        QCOMPARE(v.has_value(), moved >= 0);
        if (!v) return;
        QCOMPARE(*v, nav::viewFrom(moved, scale, 1000));
        // Split as the boxes show a start: seconds below 60, offset below the rate.
        QVERIFY(v->stsec < 60 && v->stoff < 1000);
    }

    void viewSplitsItsStart()
    {
        // 2734203 at 44100 frames a second is 62 seconds and 3 frames, split as 1 minute, 2
        // seconds, offset 3.
        QCOMPARE(nav::viewFrom(2734203, 5, 44100), (View{1, 2, 3, 5}));
        // One frame short of an hour is 59:59 with offset 44099.
        QCOMPARE(nav::viewFrom(int64_t(3600) * 44100 - 1, 9, 44100), (View{59, 59, 44099, 9}));
        // 61400 + 100 = 61500, which is still below the last first frame, 64900, and splits as
        // 1:01 with offset 500.
        QCOMPARE(nav::movedView(View{0, 0, 61400, 100}, 1000, 65000, 100).value(), (View{1, 1, 500, 100}));
    }

    void tenths()
    {
        QCOMPARE(nav::tenthOf(44100), int64_t(4410));
        // 1005 / 10 = 100.5 gives 101, so halves round up here, unlike roundedX. 1004 gives 100.
        QCOMPARE(nav::tenthOf(1005), int64_t(101));
        QCOMPARE(nav::tenthOf(1004), int64_t(100));
        QCOMPARE(nav::tenthOf(16), int64_t(2));
        QCOMPARE(nav::tenthOf(14), int64_t(1));
        // 3 / 10 rounds to 0, but the result is 1, so a tenth is never less than one frame.
        QCOMPARE(nav::tenthOf(3), int64_t(1));
        // The largest int32 over 10 is 214748364.7, which rounds to 214748365 in an int64.
        QCOMPARE(nav::tenthOf(std::numeric_limits<int32_t>::max()), int64_t(214748365));
    }

    // A waveform 8415 twips wide; the pointer at x. The frame under the
    // pointer stays under it unless the recording's ends hold the view.
    void zoomedView_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<int>("scale");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("steps");
        QTest::addColumn<qint64>("newFirst");
        QTest::addColumn<int>("newScale");
        // The middle frame 44100 + 500 = 44600 stays under the pointer. Each step in halves the
        // scale to 500, so the first frame becomes 44600 - 250 = 44350.
        QTest::newRow("in, middle") << 4207.5 << qint64(44100) << 1000 << qint64(100000) << 1 << qint64(44350) << 500;
        QTest::newRow("in, left edge") << 0.0 << qint64(44100) << 1000 << qint64(100000) << 1 << qint64(44100) << 500;
        QTest::newRow("in, right edge") << 8414.0 << qint64(44100) << 1000 << qint64(100000) << 1 << qint64(44600) << 500;
        QTest::newRow("in, two steps") << 4207.5 << qint64(44100) << 1000 << qint64(100000) << 2 << qint64(44475) << 250;
        // An odd width of 1001 halves to 500.
        QTest::newRow("in, odd width rounds down") << 0.0 << qint64(0) << 1001 << qint64(100000) << 1 << qint64(0) << 500;
        QTest::newRow("out, middle") << 4207.5 << qint64(44100) << 1000 << qint64(100000) << -1 << qint64(43600) << 2000;
        // Zooming out around 600 would put the first frame at -400, so it is held at 0. In the
        // next row it is held at 100000 - 2000 = 98000.
        QTest::newRow("out, held at the start") << 4207.5 << qint64(100) << 1000 << qint64(100000) << -1 << qint64(0) << 2000;
        QTest::newRow("out, held at the end") << 4207.5 << qint64(98900) << 1000 << qint64(100000) << -1 << qint64(98000) << 2000;
        // 60000 doubled is wider than the 100000 frames, so the view becomes the whole recording.
        QTest::newRow("out, to the whole recording") << 4207.5 << qint64(30000) << 60000 << qint64(100000) << -1 << qint64(0) << 100000;
        QTest::newRow("out, whole stays") << 4207.5 << qint64(0) << 100000 << qint64(100000) << -1 << qint64(0) << 100000;
        QTest::newRow("out, wider stays") << 4207.5 << qint64(0) << 300000 << qint64(100000) << -1 << qint64(0) << 300000;
        // Zooming in from 300000 gives 150000, which is still wider than the recording, so the
        // scale is brought to the whole 100000.
        QTest::newRow("in, wider to the whole") << 4207.5 << qint64(0) << 300000 << qint64(100000) << 1 << qint64(0) << 100000;
        // Halving 20 would go below 16, so the scale stops at 16. The frame under the pointer,
        // 1010, moves the first frame to 1010 - 8 = 1002.
        QTest::newRow("in, stops at 16") << 4207.5 << qint64(1000) << 20 << qint64(100000) << 1 << qint64(1002) << 16;
        QTest::newRow("in, 16 stays") << 4207.5 << qint64(1000) << 16 << qint64(100000) << 3 << qint64(1000) << 16;
        QTest::newRow("in, narrower stays") << 4207.5 << qint64(1000) << 10 << qint64(100000) << 1 << qint64(1000) << 10;
        QTest::newRow("in, recording of 10") << 4207.5 << qint64(0) << 10 << qint64(10) << 1 << qint64(0) << 10;
        // The pointer past the edge sits about 1069.52 frames in. 10000 + 1069.52 - 2139.04 =
        // 8930.48 gives 8930.
        QTest::newRow("out, pointer past the edge") << 9000.0 << qint64(10000) << 1000 << qint64(100000) << -1 << qint64(8930) << 2000;
    }
    void zoomedView()
    {
        QFETCH(double, x);
        QFETCH(qint64, first);
        QFETCH(int, scale);
        QFETCH(qint64, size);
        QFETCH(int, steps);
        QFETCH(qint64, newFirst);
        QFETCH(int, newScale);
        const auto v = nav::zoomedView(nav::viewFrom(first, scale, 1000), 1000, size, x, 8415, steps);
        QVERIFY(v);
        QCOMPARE(*v, nav::viewFrom(newFirst, newScale, 1000));
    }

    void zoomRefusals()
    {
        // The view is refused for a zero surface width, for a zero scale, and for nothing loaded.
        QVERIFY(!nav::zoomedView(View{0, 0, 0, 1000}, 1000, 100000, 10, 0, 1));
        QVERIFY(!nav::zoomedView(View{0, 0, 0, 0}, 1000, 100000, 10, 8415, 1));
        QVERIFY(!nav::zoomedView(View{0, 0, 0, 1000}, 0, 0, 10, 8415, -1));
    }

    // Touchpad steps add up to notches; a turn back drops the rest.
    void wheelTurns()
    {
        nav::WheelTurns t;
        QCOMPARE(t.take(40), 0);
        QCOMPARE(t.take(40), 0);
        // 40 + 40 + 50 = 130 makes one notch of 120, and 10 is kept.
        QCOMPARE(t.take(50), 1);
        // A turn back drops the 10 that was kept, so -30 and -90 together make exactly -120, one
        // notch back.
        QCOMPARE(t.take(-30), 0);
        QCOMPARE(t.take(-90), -1);
        QCOMPARE(t.take(360), 3);
        // -250 gives two notches back, and -10 is kept until the next turn or a reset.
        QCOMPARE(t.take(-250), -2);
        t.reset();
        // After the reset, 119 is one short of a notch, and 1 more completes it.
        QCOMPARE(t.take(119), 0);
        QCOMPARE(t.take(1), 1);
    }
};

// This runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
