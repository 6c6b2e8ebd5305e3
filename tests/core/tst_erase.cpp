// The log levels and the erase of one channel, without a window.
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
