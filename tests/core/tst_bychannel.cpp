// Spans worked on by channel, the left on the calling thread and the right
// on a helper: each channel in its given order, a failure stopping only its
// own channel, a cancel stopping both, and everything on the calling thread
// when the system refuses the helper.
#include "base/bychannel.h"
#include "base/threads.h"

#include <QtTest>
#include <mutex>
#include <thread>

using namespace hush;

namespace {

const std::vector<Channel> kSpans = {Channel::Left,  Channel::Right, Channel::Right, Channel::Left,
                                     Channel::Right, Channel::Left,  Channel::Left,  Channel::Right};

struct Seen {
    std::mutex m;
    std::vector<size_t> left, right;
    std::vector<std::thread::id> threads = std::vector<std::thread::id>(kSpans.size());
    void note(size_t i)
    {
        const std::lock_guard lock(m);
        (kSpans[i] == Channel::Left ? left : right).push_back(i);
        threads[i] = std::this_thread::get_id();
    }
};

} // namespace

class TestByChannel : public QObject {
    Q_OBJECT

private slots:
    void eachChannelInOrder_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("two threads") << false;
        QTest::newRow("the helper refused") << true;
    }

    void eachChannelInOrder()
    {
        QFETCH(bool, refused);
        if (refused) refuseNextThreads(1);
        Seen seen;
        int64_t lastDone = -1;
        const ChannelRun run = runByChannel(
            kSpans.size(), [](size_t i) { return kSpans[i]; },
            [&](size_t i) {
                seen.note(i);
                return true;
            },
            [&](int64_t done, int64_t total) {
                lastDone = done;
                return total == int64_t(kSpans.size());
            });
        refuseNextThreads(0);
        QVERIFY(!run.cancelled && !run.stopped);
        QCOMPARE(run.done, std::vector<char>(kSpans.size(), 1));
        QCOMPARE(seen.left, (std::vector<size_t>{0, 3, 5, 6}));
        QCOMPARE(seen.right, (std::vector<size_t>{1, 2, 4, 7}));
        QVERIFY(lastDone >= 1);
        const std::thread::id here = std::this_thread::get_id();
        for (size_t i = 0; i < kSpans.size(); ++i)
            QCOMPARE(seen.threads[i] == here, refused || kSpans[i] == Channel::Left);
    }

    // A failure at span 2 (right) stops 4 and 7; the left channel goes on.
    void failureStopsItsChannelOnly()
    {
        Seen seen;
        const ChannelRun run = runByChannel(
            kSpans.size(), [](size_t i) { return kSpans[i]; },
            [&](size_t i) {
                if (i == 2) return false;
                seen.note(i);
                return true;
            });
        QVERIFY(run.stopped && !run.cancelled);
        QCOMPARE(run.done, (std::vector<char>{1, 1, 0, 1, 0, 1, 1, 0}));
        QCOMPARE(seen.right, (std::vector<size_t>{1}));
    }

    // A cancel after the first left span: nothing starts afterwards, and
    // `done` names exactly the spans that ran.
    void cancelStopsBoth()
    {
        Seen seen;
        const ChannelRun run = runByChannel(
            kSpans.size(), [](size_t i) { return kSpans[i]; },
            [&](size_t i) {
                seen.note(i);
                return true;
            },
            [](int64_t, int64_t) { return false; });
        QVERIFY(run.cancelled);
        QCOMPARE(seen.left, (std::vector<size_t>{0}));
        for (size_t i = 0; i < kSpans.size(); ++i) {
            const auto& ran = kSpans[i] == Channel::Left ? seen.left : seen.right;
            QCOMPARE(bool(run.done[i]), std::find(ran.begin(), ran.end(), i) != ran.end());
        }
    }
};

QTEST_GUILESS_MAIN(TestByChannel)
#include "tst_bychannel.moc"
