// The log levels, the erase of one channel and its refusals, without a window.
#include "edit/erase.h"
#include "support/wavgen.h"

#include <QtTest>
#include <cfenv>
#include <cmath>

using namespace hush;
using namespace hush::edit;

class TestErase : public QObject {
    Q_OBJECT
private slots:
    // Every magnitude at every strength: the level is what the log rule
    // itself gives, round(a / 10^(ln(a) / ln10 - k)) with ln10 in single
    // precision, and that is exactly 10^k.
    void logLevelIsTheFormula()
    {
        const float ln10 = static_cast<float>(std::log(10.0));
        QVERIFY(double(ln10) != std::log(10.0)); // the single-precision error is there to remove
        QCOMPARE(std::fegetround(), FE_TONEAREST);
        int inexact = 0; // quotients that only the rounding brings to 10^k
        for (int k = 0; k <= kMaxStrength; ++k) {
            QCOMPARE(logLevel(0, k), int16_t(0));
            const int power = int(std::lround(std::pow(10.0, k)));
            for (int a = 1; a <= 32767; ++a) {
                const double q = a / std::pow(10.0, std::log(double(a)) / double(ln10) - k);
                const double g = std::nearbyint(q);
                inexact += q != g;
                if (logLevel(a, k) != g || g != power)
                    QFAIL(qPrintable(QStringLiteral("k=%1 a=%2: level %3, formula %4").arg(k).arg(a).arg(logLevel(a, k)).arg(g)));
            }
        }
        QVERIFY(inexact > 0);
    }

    // The log method over every sample value: the sign kept, zero left zero,
    // -32768 like any other negative; the other channel untouched.
    void logEraseOfEverySample()
    {
        FrameArray f(65536);
        for (size_t i = 0; i < f.size(); ++i) f[i] = {int16_t(int(i) - 32768), int16_t(i * 7)};
        const FrameArray before = f;
        eraseChannel(f, Channel::Left, Method::Log, 3, 0);
        for (size_t i = 0; i < f.size(); ++i) {
            const int s = before[i].left;
            QCOMPARE(f[i].left, int16_t(s < 0 ? -1000 : s > 0 ? 1000 : 0));
            QCOMPARE(f[i].right, before[i].right);
        }
    }

    // eraseRange works on the whole recording: hold takes the frame before
    // the range from it, and nothing outside the range changes.
    void eraseRangeOfARecording()
    {
        FrameArray f = test::patternFrames(100);
        const FrameArray before = f;
        eraseRange(f, {40, 50}, Channel::Right, {Method::Hold, 0});
        for (size_t i = 0; i < f.size(); ++i) {
            QCOMPARE(f[i].left, before[i].left);
            QCOMPARE(f[i].right, i >= 40 && i < 50 ? before[39].right : before[i].right);
        }
        eraseRange(f, {0, 3}, Channel::Left, {Method::Hold, 0});
        QCOMPARE(f[0].left, int16_t(0));
        QCOMPARE(f[3].left, before[3].left);
    }

    // The interpolation rebuilds a click in one channel from the tone around
    // it; the other channel and every frame outside the span stay as they were.
    void interpolationRebuildsOneChannel_data()
    {
        QTest::addColumn<int>("channel");
        QTest::newRow("left") << int(Channel::Left);
        QTest::newRow("right") << int(Channel::Right);
    }
    void interpolationRebuildsOneChannel()
    {
        QFETCH(int, channel);
        const Channel ch = Channel(channel);
        const FrameArray clean = test::toneFrames(20000);
        FrameArray f = clean;
        const FrameRange r{9000, 9040};
        for (int64_t i = r.begin; i < r.end; ++i) sampleOf(f[size_t(i)], ch) = int16_t(i % 2 ? 30000 : -30000);
        const FrameArray clicked = f;
        QVERIFY(!eraseRange(f, r, ch, {Method::Interp, 0}));
        for (size_t i = 0; i < f.size(); ++i) {
            const Channel other = ch == Channel::Left ? Channel::Right : Channel::Left;
            QCOMPARE(sampleOf(f[i], other), sampleOf(clicked[i], other));
            const bool inside = int64_t(i) >= r.begin && int64_t(i) < r.end;
            if (!inside) QCOMPARE(sampleOf(f[i], ch), sampleOf(clicked[i], ch));
            else QVERIFY2(std::abs(sampleOf(f[i], ch) - sampleOf(clean[i], ch)) < 50, qPrintable(QString::number(i)));
        }
    }

    // Only the interpolation refuses a range: one longer than it can rebuild,
    // or the whole recording. A refused range is left as it was.
    void interpolationRefusals_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("refusal"); // -1: erased
        const int interp = int(Method::Interp);
        QTest::newRow("longest") << 10000 << 100 << 4196 << interp << -1;
        QTest::newRow("one more") << 10000 << 100 << 4197 << interp << int(EraseRefusal::TooLong);
        QTest::newRow("one frame at the start") << 10000 << 0 << 1 << interp << -1;
        QTest::newRow("at the last frame") << 10000 << 9990 << 10000 << interp << -1;
        QTest::newRow("whole recording") << 3000 << 0 << 3000 << interp << int(EraseRefusal::NoContext);
        QTest::newRow("all but one frame") << 3000 << 1 << 3000 << interp << -1;
        QTest::newRow("whole and too long") << 5000 << 0 << 5000 << interp << int(EraseRefusal::TooLong);
        QTest::newRow("empty") << 3000 << 10 << 10 << interp << -1;
        QTest::newRow("log, long") << 10000 << 0 << 10000 << int(Method::Log) << -1;
        QTest::newRow("hold, long") << 10000 << 0 << 10000 << int(Method::Hold) << -1;
    }
    void interpolationRefusals()
    {
        QFETCH(int, size);
        QFETCH(int, begin);
        QFETCH(int, end);
        QFETCH(int, method);
        QFETCH(int, refusal);
        const FrameRange r{begin, end};
        const EraseMethod m{Method(method), 2};
        QCOMPARE(int(eraseRefusal(size, r, m).value_or(EraseRefusal(-1))), refusal);
        FrameArray f = test::patternFrames(size_t(size));
        const FrameArray before = f;
        QCOMPARE(int(eraseRange(f, r, Channel::Left, m).value_or(EraseRefusal(-1))), refusal);
        if (refusal >= 0) QCOMPARE(f, before);
    }

    void strengthText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("k"); // -1: refused
        QTest::newRow("weak") << QStringLiteral("3(弱）") << 3;
        QTest::newRow("standard") << QStringLiteral("2(標準)") << 2;
        QTest::newRow("strong") << QStringLiteral("1(強)") << 1;
        QTest::newRow("0") << QStringLiteral("0") << 0;
        QTest::newRow("4 typed") << QStringLiteral("4abc") << 4;
        QTest::newRow("5") << QStringLiteral("5") << -1;
        QTest::newRow("9") << QStringLiteral("9(強)") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("letter") << QStringLiteral("x2") << -1;
        QTest::newRow("blank first") << QStringLiteral(" 2") << -1;
        QTest::newRow("full-width digit") << QStringLiteral("２") << -1;
    }
    void strengthText()
    {
        QFETCH(QString, text);
        QFETCH(int, k);
        const auto got = strengthFromText(text);
        QCOMPARE(got.value_or(-1), k);
    }

    void heldSampleAtTheEdges()
    {
        const FrameArray f{{-1234, 55}, {7, 8}};
        QCOMPARE(heldSample(f, 0, Channel::Left), int16_t(0));
        QCOMPARE(heldSample(f, -3, Channel::Left), int16_t(0));
        QCOMPARE(heldSample(f, 1, Channel::Left), int16_t(-1234));
        QCOMPARE(heldSample(f, 1, Channel::Right), int16_t(55));
        QCOMPARE(heldSample(f, 2, Channel::Right), int16_t(8));
    }
};

QTEST_GUILESS_MAIN(TestErase)
#include "tst_erase.moc"
