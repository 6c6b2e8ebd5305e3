// Number conversions, the view arithmetic and reading the view from text.
#include "base/frames.h"
#include "state/numbers.h"
#include "state/view.h"

#include <QtTest>

using namespace hush;

Q_DECLARE_METATYPE(hush::View)

class TestState : public QObject {
    Q_OBJECT
private slots:
    void roundHalfEven_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("2.5") << 2.5 << 2.0;
        QTest::newRow("3.5") << 3.5 << 4.0;
        QTest::newRow("-2.5") << -2.5 << -2.0;
        QTest::newRow("-3.5") << -3.5 << -4.0;
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("44099.5") << 44099.5 << 44100.0;
        QTest::newRow("44100.5") << 44100.5 << 44100.0;
        QTest::newRow("1.4999") << 1.4999 << 1.0;
        QTest::newRow("-1.6") << -1.6 << -2.0;
    }
    void roundHalfEven()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(hush::roundHalfEven(in), out);
    }

    void roundToInt32Range()
    {
        QCOMPARE(roundToInt32(2147483647.4).value(), 2147483647);
        QVERIFY(!roundToInt32(2147483647.6));
        QCOMPARE(roundToInt32(-2147483648.0).value(), int32_t(-2147483647 - 1));
        QVERIFY(!roundToInt32(-2147483649.0));
        QVERIFY(!roundToInt32(qQNaN()));
    }

    void viewstartCases()
    {
        QCOMPARE(viewstart(View{1, 2, 3, 0}, 44100), int64_t(2734203));
        QCOMPARE(viewstart(View{0, 60, 0, 0}, 44100), viewstart(View{1, 0, 0, 0}, 44100));

        // A start far past anything 32 bits can hold stays a true, huge index
        // instead of wrapping onto a frame that exists.
        QVERIFY(viewstart(View{2000000, 0, 0, 0}, 65535) > int64_t(INT32_MAX));
        QVERIFY(viewstart(View{-2000000, 0, 0, 0}, 65535) < int64_t(INT32_MIN));
    }

    void clampToRecording()
    {
        QCOMPARE(hush::clampToRecording(-5, 10, 100).begin, int64_t(0));
        QCOMPARE(hush::clampToRecording(-5, 10, 100).end, int64_t(5));
        QCOMPARE(hush::clampToRecording(95, 10, 100).end, int64_t(100));
        QVERIFY(hush::clampToRecording(100, 10, 100).empty());
        QVERIFY(hush::clampToRecording(0, 0, 100).empty());
        QVERIFY(hush::clampToRecording(0, -3, 100).empty());
        QVERIFY(hush::clampToRecording(-20, 10, 100).empty());
    }

    void parseViewTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<View>("view");
        QTest::newRow("plain") << QStringList{"0", "75", "0", "44100"} << true << View{0, 75, 0, 44100};
        QTest::newRow("2.5 rounds to 2") << QStringList{"0", "0", "0", "2.5"} << true << View{0, 0, 0, 2};
        QTest::newRow("3.5 rounds to 4") << QStringList{"0", "0", "0", "3.5"} << true << View{0, 0, 0, 4};
        QTest::newRow("blanks around") << QStringList{" 1 ", "2", "3", " 10"} << true << View{1, 2, 3, 10};
        QTest::newRow("negative") << QStringList{"0", "0", "-1.5", "-7"} << true << View{0, 0, -2, -7};
        QTest::newRow("empty width") << QStringList{"0", "0", "0", ""} << false << View{};
        QTest::newRow("letters") << QStringList{"0", "x", "0", "1"} << false << View{};
        QTest::newRow("too large") << QStringList{"0", "0", "0", "1e12"} << false << View{};
    }
    void parseViewTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, ok);
        QFETCH(View, view);
        auto v = hush::parseViewTexts({texts[0], texts[1], texts[2], texts[3]});
        QCOMPARE(bool(v), ok);
        if (ok) QCOMPARE(*v, view);
        if (ok) QCOMPARE(viewTexts(*v), (std::array<QString, 4>{intText(view.stmin), intText(view.stsec),
                                                               intText(view.stoff), intText(view.scale)}));
    }
};

QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
