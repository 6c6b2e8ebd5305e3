// Waveform columns and ruler layout: the arithmetic that the window paints.
#include "display/waveform.h"

#include <QtTest>

using namespace hush;
using namespace hush::display;

class TestDisplay : public QObject {
    Q_OBJECT
private slots:
    void pixelMapping()
    {
        QCOMPARE(pixelOf(0), 0);
        QCOMPARE(pixelOf(14.99), 0);
        QCOMPARE(pixelOf(15), 1);
        QCOMPARE(pixelOf(-0.01), -1);
    }

    void levels_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("y");
        // Design height 2775 twips: q = 693.75.
        QTest::newRow("full positive at top") << 32767.0 << 693.75 << 0.0;
        QTest::newRow("zero rounds q") << 0.0 << 693.75 << 694.0;
        QTest::newRow("full negative at bottom") << -32768.0 << 693.75 << 1388.0; // 1387.5 -> even
        QTest::newRow("magnified beyond the top") << 50000.0 << 693.75
                                                  << std::round((32767.0 - 50000.0) / 32767.0 * 693.75);
        QTest::newRow("half even q") << 0.0 << 692.5 << 692.0;
    }
    void levels()
    {
        QFETCH(double, v);
        QFETCH(double, q);
        QFETCH(double, y);
        QCOMPARE(levelY(v, q), y);
    }

    void oneFrameViewAtXZero()
    {
        FrameArray f(10, SampleFrame{1000, -1000});
        const auto c = computeWaveColumns(f, 4, 1, 8415, 2775, 1.0);
        QCOMPARE(c.left.size(), size_t(1));
        QCOMPARE(c.left[0].px, 0);
        QCOMPARE(c.right[0].px, 0);
    }

    void fullScaleFrameReachesBothEdges()
    {
        FrameArray f{{32767, -32768}};
        const int H = 2775;
        const auto c = computeWaveColumns(f, 0, 1, 8415, H, 1.0);
        // Left: from the top of the area to the upper white line.
        QCOMPARE(c.left[0].top, 0);
        QCOMPARE(c.left[0].bottom, pixelOf(H / 4.0));
        // Right: from the lower white line to the bottom of the area.
        QCOMPARE(c.right[0].top, pixelOf(H * 0.75));
        QCOMPARE(c.right[0].bottom, pixelOf(levelY(-32768, H / 4.0) + H / 2.0));
        QCOMPARE(c.right[0].bottom, pixelOf(H));
    }

    void framesOfAColumnMergeIntoOneSpan()
    {
        // 1000 frames on 561 pixel columns: several frames share a column, and
        // the column's span runs from its highest to its lowest level.
        FrameArray f(1000);
        f[498].left = 20000;
        f[499].left = -20000;
        const auto c = computeWaveColumns(f, 0, 1000, 8415, 2775, 1.0);
        QVERIFY(c.left.size() <= 561);
        for (size_t i = 1; i < c.left.size(); ++i) QVERIFY(c.left[i].px > c.left[i - 1].px);
        const int col = pixelOf(strokeX(498, 1000, 8415));
        QCOMPARE(pixelOf(strokeX(499, 1000, 8415)), col);
        auto it = std::find_if(c.left.begin(), c.left.end(), [&](auto& s) { return s.px == col; });
        QVERIFY(it != c.left.end());
        QCOMPARE(it->top, pixelOf(levelY(20000, 693.75)));
        QCOMPARE(it->bottom, pixelOf(levelY(-20000, 693.75)));
    }

    void viewOutsideRecordingDrawsOnlyExistingFrames()
    {
        FrameArray f(100, SampleFrame{100, 100});
        QVERIFY(computeWaveColumns(f, 100, 50, 8415, 2775, 1).left.empty());
        QVERIFY(computeWaveColumns(f, -200, 50, 8415, 2775, 1).left.empty());
        QVERIFY(computeWaveColumns(f, 0, 0, 8415, 2775, 1).left.empty());
        QVERIFY(computeWaveColumns(f, 0, -5, 8415, 2775, 1).left.empty());
        // Half inside: the drawn columns are those of frames 0..49 at k = 50..99.
        const auto c = computeWaveColumns(f, -50, 100, 8415, 2775, 1);
        QCOMPARE(c.left.front().px, pixelOf(strokeX(50, 100, 8415)));
        QCOMPARE(c.left.back().px, pixelOf(strokeX(99, 100, 8415)));
    }

    void rulerOfThreeMinutes25()
    {
        const auto r = computeRuler(7095, 255, 3, 25);
        QVERIFY(r);
        QCOMPARE(r->ticks.size(), size_t(21)); // 0, 10, ..., 200
        const int c = 7095 / 205;              // 34 twips a second
        QCOMPARE(r->ticks[20].x, 200 * c);
        // Short ticks: round(127.5) = 128; long ones at each half minute: 256.
        for (size_t k = 0; k < r->ticks.size(); ++k) {
            const int sec = int(k) * 10;
            QCOMPARE(r->ticks[k].len, (sec % 30 == 0) ? 256 : 128);
        }
        QCOMPARE(r->labels.size(), size_t(4));
        QCOMPARE(r->labels[0].text, QStringLiteral(" 0 "));
        QCOMPARE(r->labels[0].x, -90);
        QCOMPARE(r->labels[3].text, QStringLiteral(" 3 "));
        QCOMPARE(r->labels[3].x, c * 180 - 90);
    }

    void rulerOfRecordingLongerThanItsWidth()
    {
        // Two hours and more on 7095 twips: c = 0, everything at the left edge.
        const auto r = computeRuler(7095, 255, 125, 0);
        QVERIFY(r);
        for (const auto& t : r->ticks) QCOMPARE(t.x, 0);
        for (const auto& l : r->labels) QCOMPARE(l.x, -90);
        QCOMPARE(r->labels.size(), size_t(126));
    }

    void rulerWithoutPlayTimeDrawsNothing() { QVERIFY(!computeRuler(7095, 255, 0, 0)); }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
