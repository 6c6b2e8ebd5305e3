// What an audition plays: the view widened by the roll and clipped at the
// recording's ends, the channel arrangements, and the frames of the last
// erase's span as they were before it.
#include "listen/audition.h"
#include "support/wavgen.h"

#include <QtTest>

using namespace hush;
using namespace hush::listen;
using hush::Channel;

Q_DECLARE_METATYPE(hush::listen::Ears)
Q_DECLARE_METATYPE(hush::Channel)

namespace {

// The arrangement written out frame by frame, apart from the code under test.
std::vector<SampleFrame> arrangedByHand(const FrameArray& rec, int64_t begin, int64_t end, Ears ears)
{
    std::vector<SampleFrame> out;
    for (int64_t i = begin; i < end; ++i) {
        const SampleFrame f = rec[size_t(i)];
        if (ears == Ears::Both) out.push_back(f);
        if (ears == Ears::Left) out.push_back({f.left, f.left});
        if (ears == Ears::Right) out.push_back({f.right, f.right});
    }
    return out;
}

} // namespace

class TestAudition : public QObject {
    Q_OBJECT
private slots:
    void rollInFrames()
    {
        QCOMPARE(rollFrames(44100, 500), 22050);
        QCOMPARE(rollFrames(11025, 500), 5512); // 5512.5 rounded down
        QCOMPARE(rollFrames(44100, 3000), 132300);
        QCOMPARE(rollFrames(96000, 1000), 96000);
    }

    void range_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("viewStart");
        QTest::addColumn<qint64>("scale");
        QTest::addColumn<qint64>("roll");
        QTest::addColumn<qint64>("begin"); // played
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("viewFirst"); // within the played frames
        QTest::addColumn<qint64>("viewEnd");
        QTest::newRow("room on both sides") << 10000LL << 4000LL << 1000LL << 500LL << 3500LL << 5500LL << 500LL << 1500LL;
        QTest::newRow("clipped at the start") << 10000LL << 100LL << 1000LL << 500LL << 0LL << 1600LL << 100LL << 1100LL;
        QTest::newRow("view at frame 0") << 10000LL << 0LL << 1000LL << 500LL << 0LL << 1500LL << 0LL << 1000LL;
        QTest::newRow("clipped at the end") << 10000LL << 9000LL << 800LL << 500LL << 8500LL << 10000LL << 500LL << 1300LL;
        QTest::newRow("view ends at the last frame") << 10000LL << 9000LL << 1000LL << 500LL << 8500LL << 10000LL << 500LL << 1500LL;
        QTest::newRow("clipped at both ends") << 1000LL << 100LL << 800LL << 500LL << 0LL << 1000LL << 100LL << 900LL;
        QTest::newRow("view reaches past the end") << 10000LL << 9500LL << 1000LL << 500LL << 9000LL << 10000LL << 500LL << 1000LL;
        QTest::newRow("view starts before frame 0") << 10000LL << -200LL << 500LL << 100LL << 0LL << 400LL << 0LL << 300LL;
        QTest::newRow("no roll") << 10000LL << 4000LL << 1000LL << 0LL << 4000LL << 5000LL << 0LL << 1000LL;
        QTest::newRow("view past the end: nothing") << 10000LL << 10000LL << 1000LL << 500LL << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("view before frame 0: nothing") << 10000LL << -1000LL << 1000LL << 500LL << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("width 0: nothing") << 10000LL << 4000LL << 0LL << 500LL << 0LL << 0LL << 0LL << 0LL;
        QTest::newRow("empty recording: nothing") << 0LL << 0LL << 1000LL << 500LL << 0LL << 0LL << 0LL << 0LL;
    }
    void range()
    {
        QFETCH(qint64, n);
        QFETCH(qint64, viewStart);
        QFETCH(qint64, scale);
        QFETCH(qint64, roll);
        const Audition a = auditionRange(viewStart, scale, roll, n);
        QTEST(qint64(a.played.begin), "begin");
        QTEST(qint64(a.played.end), "end");
        QTEST(qint64(a.viewFirst), "viewFirst");
        QTEST(qint64(a.viewEnd), "viewEnd");
    }

    void channels_data()
    {
        QTest::addColumn<Ears>("ears");
        QTest::newRow("both") << Ears::Both;
        QTest::newRow("left to both ears") << Ears::Left;
        QTest::newRow("right to both ears") << Ears::Right;
    }
    void channels()
    {
        QFETCH(Ears, ears);
        const FrameArray rec = test::patternFrames(1000);
        const auto frames = auditionFrames(rec, {300, 700}, ears);
        QCOMPARE(frames, arrangedByHand(rec, 300, 700, ears));
        QVERIFY(auditionFrames(rec, {}, ears).empty());
    }

    // The erased span as it was, the frames around it as they are now,
    // wherever the span lies against the played frames.
    void beforeErase_data()
    {
        QTest::addColumn<qint64>("begin"); // played
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("erasedStart");
        QTest::addColumn<qint64>("erasedCount");
        QTest::addColumn<Channel>("ch");
        QTest::addColumn<Ears>("ears");
        QTest::newRow("span inside") << 100LL << 400LL << 200LL << 100LL << Channel::Left << Ears::Both;
        QTest::newRow("played starts in the span") << 250LL << 400LL << 200LL << 100LL << Channel::Left << Ears::Both;
        QTest::newRow("played ends in the span") << 100LL << 230LL << 200LL << 100LL << Channel::Right << Ears::Both;
        QTest::newRow("played inside the span") << 210LL << 220LL << 200LL << 100LL << Channel::Right << Ears::Both;
        QTest::newRow("span elsewhere") << 100LL << 400LL << 500LL << 100LL << Channel::Left << Ears::Both;
        QTest::newRow("span just after") << 100LL << 400LL << 400LL << 100LL << Channel::Left << Ears::Both;
        QTest::newRow("span at frame 0") << 0LL << 100LL << 0LL << 50LL << Channel::Left << Ears::Both;
        QTest::newRow("span at the last frame") << 900LL << 1000LL << 950LL << 50LL << Channel::Right << Ears::Both;
        QTest::newRow("erased channel to both ears") << 100LL << 400LL << 200LL << 100LL << Channel::Right << Ears::Right;
        QTest::newRow("the other channel to both ears") << 100LL << 400LL << 200LL << 100LL << Channel::Right << Ears::Left;
    }
    void beforeErase()
    {
        QFETCH(qint64, begin);
        QFETCH(qint64, end);
        QFETCH(qint64, erasedStart);
        QFETCH(qint64, erasedCount);
        QFETCH(Channel, ch);
        QFETCH(Ears, ears);
        const FrameArray now = test::patternFrames(1000);
        std::vector<int16_t> erased;
        for (int64_t i = 0; i < erasedCount; ++i) erased.push_back(int16_t(20000 + i));

        FrameArray before = now;
        for (int64_t i = 0; i < erasedCount; ++i) {
            auto& f = before[size_t(erasedStart + i)];
            (ch == Channel::Left ? f.left : f.right) = erased[size_t(i)];
        }
        const auto frames = auditionBeforeFrames(now, {begin, end}, ears, erasedStart, ch, erased);
        QCOMPARE(frames, arrangedByHand(before, begin, end, ears));
    }
};

QTEST_APPLESS_MAIN(TestAudition)
#include "tst_audition.moc"
