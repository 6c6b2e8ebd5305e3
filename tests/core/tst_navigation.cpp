// Pointer-to-frame mapping, the ruler's second and the narrowing arithmetic.
#include "navigation/navigation.h"

#include <QtTest>
#include <limits>

using namespace hush;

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
        QTest::newRow("quarter") << 2103.75 << 8415 << 44100 << 11025 << 11025;
        QTest::newRow("three quarters") << 6311.25 << 8415 << 44100 << 33075 << 33075;
        QTest::newRow("1.5 frames") << 4207.5 << 8415 << 3 << 1 << 2;
        QTest::newRow("2.5 frames, half to even") << 4207.5 << 8415 << 5 << 2 << 2;
        QTest::newRow("left edge") << 0.0 << 8415 << 44100 << 0 << 0;
        // 2431 / 8415 * 44100 is 12739.999999999998 in double; the pointer
        // lies exactly on the start of frame 12740.
        QTest::newRow("frame boundary") << 2431.0 << 8415 << 44100 << 12740 << 12740;
        QTest::newRow("left of the area") << -330.0 << 8415 << 44100 << -1730 << -1729;
        QTest::newRow("right of the area") << 9000.0 << 8415 << 44100 << 47165 << 47166;
        QTest::newRow("negative width") << 4207.5 << 8415 << -44100 << -22050 << -22050;
        QTest::newRow("zero scale") << 4207.5 << 8415 << 0 << 0 << 0;
        QTest::newRow("zero surface") << 100.0 << 0 << 44100 << 0 << 0;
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
        QCOMPARE(nav::roundedX(2.5), 2);
        QCOMPARE(nav::roundedX(3.5), 4);
        QCOMPARE(nav::roundedX(0.4), 0);
        QCOMPARE(nav::roundedX(-0.5), 0);
        QCOMPARE(nav::roundedX(-330.0), -330);
        QCOMPARE(nav::roundedX(1e12), std::numeric_limits<int32_t>::max());
    }

    void rulerSecond_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("playmin");
        QTest::addColumn<int>("playsec");
        QTest::addColumn<qint64>("second");
        QTest::newRow("left edge") << 0.0 << 4 << 0 << qint64(0);
        QTest::newRow("three quarters of 4 min") << 5321.25 << 4 << 0 << qint64(180);
        QTest::newRow("just before") << 5310.0 << 4 << 0 << qint64(179);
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
        QTest::newRow("middle half") << 0 << 0 << 11025 << 33075 << 0 << 11025 << 22051;
        QTest::newRow("carry") << 7 << 40000 << 10000 << 10100 << 8 << 5900 << 101;
        // Equal to the rate is not more than the rate: no carry.
        QTest::newRow("offset equal to rate") << 7 << 40000 << 4100 << 4100 << 7 << 44100 << 1;
        // One carry only, however far the offset went.
        QTest::newRow("carry once") << 59 << 100000 << 0 << 10 << 60 << 55900 << 11;
        QTest::newRow("right to left") << 0 << 0 << 33075 << 11025 << 0 << 33075 << -22049;
        QTest::newRow("right to left by one") << 0 << 0 << 10 << 9 << 0 << 10 << 0;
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
        QVERIFY(!nav::narrowView(View{0, 0, big - 10, 9}, 44100, 2000000000, 2000000001));
        QVERIFY(!nav::narrowView(View{0, 0, 0, 9}, 44100, small, big));
        QVERIFY(!nav::narrowView(View{0, 0, small, 9}, 44100, -10, 0));
        QVERIFY(!nav::narrowView(View{0, big, 44000, 9}, 44100, 200, 300));
    }
};

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
