// Every place that starts a thread, when the system refuses it: the work is
// done another way with the same result (the click finder's scan, the load's
// summary, the removal of a retired file), or the failure is told in the
// user's words (the two sound players). Each case refuses the threads the
// call asks for and then checks that it did ask: the fallback, not a thread,
// did the work.
#include "base/threads.h"
#include "detect/clickfinder.h"
#include "recording/wavesummary.h"
#include "files/replacefile.h"
#include "platform/pulseplayer.h"
#include "platform/pulsestream.h"
#include "support/faults.h"
#include "support/threads.h"
#include "support/wavgen.h"
#include "wav/wavload.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace hush;
using namespace hush::test;

namespace {

// After refuseNextThreads(n) and the call under test: true when the call
// took every refusal, that is asked for its threads through startThread.
bool refusalsTaken()
{
    std::thread t;
    const bool started = startThread(t, nullptr, [] {});
    if (started) t.join();
    refuseNextThreads(0);
    return started;
}

QStringList retiredNames(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.retired-*")}, QDir::Files | QDir::Hidden);
}

const QString kCannotStart = QStringLiteral("システムが新しいスレッドを作れないため、再生を始められません。");

} // namespace

class TestThreadRefusal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No sound server to be found, should a player start after all.
        qputenv("PULSE_SERVER", "unix:/nonexistent/hushpad-test");
    }

    // First of all: the remover's thread starts with the first file retired
    // in the process. Refused, the file is removed before the call returns;
    // the next retirement starts the thread after all.
    void removerRemovesAtOnce()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("take.wav"));
        const auto write = [](const QByteArray& bytes) {
            return [bytes](QFileDevice& f) { return writeAll(f, bytes.constData(), bytes.size()); };
        };
        QVERIFY(writeFile(path, QByteArray(100000, 'a')));
        QCOMPARE(threadsNamed("hushpad-remove"), 0);
        refuseNextThreads(1);
        QVERIFY(replaceFile(path, Durability::Cached, write("b"), nullptr));
        QCOMPARE(retiredNames(tmp.path()), QStringList());
        QVERIFY(refusalsTaken());
        QCOMPARE(readFile(path), QByteArray("b"));

        QVERIFY(replaceFile(path, Durability::Cached, write("c"), nullptr));
        waitForRetiredFiles();
        QCOMPARE(retiredNames(tmp.path()), QStringList());
        QCOMPARE(threadsNamed("hushpad-remove"), 1);
    }

    // The scan's helper refused: the calling thread scans alone, to the same
    // candidates and the same progress.
    void finderScansAlone()
    {
        FrameArray frames = toneFrames(4 << 18); // four pieces of the scan
        for (size_t at = 30000; at < frames.size(); at += 150001) (at % 2 ? frames[at].left : frames[at].right) = 30000;
        const ClickDetectorParams params = ClickDetectorParams::forSensitivity(ClickSensitivity::Mid);
        std::vector<ClickCandidate> normal;
        QVERIFY(scanClicks(frames, params, {}, normal));
        QVERIFY(normal.size() >= 6);

        const int before = threadCount();
        int most = 0;
        std::vector<int> percents;
        ClickScanControl control;
        control.progress = [&](int percent) {
            percents.push_back(percent);
            most = std::max(most, threadCount());
        };
        refuseNextThreads(1);
        std::vector<ClickCandidate> alone;
        QVERIFY(scanClicks(frames, params, control, alone));
        QVERIFY(refusalsTaken());
        QVERIFY(alone == normal);
        QCOMPARE(most, before);
        QCOMPARE(percents, std::vector<int>({25, 50, 75, 100, 100}));
    }

    // The load's summary thread refused: the summary is built on the
    // reading thread as the blocks arrive, equal to a build afterwards.
    void summaryOnTheReadingThread()
    {
        WavLayout l;
        l.data = frameBytes(toneFrames(3'000'000)); // six blocks of the read
        QByteArray bytes = makeWav(l);
        const WavHeaderInfo h = parseWavHeader(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        QCOMPARE(h.verdict, WavVerdict::Accepted);
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        FrameArray frames;
        WaveSummary summary;
        summary.beginBuild(h.framesHeld());
        int calls = 0;
        bool elsewhere = false;
        const auto reader = std::this_thread::get_id();
        refuseNextThreads(1);
        const FramesRead outcome = readWavFrames(
            buf, h, frames, nullptr, [](int64_t) { return true; },
            [&](int64_t upto) {
                ++calls;
                elsewhere |= std::this_thread::get_id() != reader;
                summary.buildUpTo(frames, upto);
            });
        QCOMPARE(outcome, FramesRead::Done);
        QVERIFY(refusalsTaken());
        QVERIFY(!elsewhere);
        QVERIFY(calls > 1);
        QVERIFY(summary.complete());
        WaveSummary whole;
        whole.build(frames);
        QVERIFY(summary == whole);
    }

    // The sound players' feeder refused: the failure comes through each
    // player's own way of failing, with its reason.
    void playerCannotStart()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("tmpdata.wav"));
        WavLayout l;
        l.data = frameBytes(toneFrames(4410));
        QVERIFY(writeFile(path, makeWav(l)));
        const int before = threadCount();
        refuseNextThreads(1);
        QString why;
        QVERIFY(!playWavFile(path, &why));
        QVERIFY(refusalsTaken());
        QCOMPARE(why, kCannotStart);
        QCOMPARE(threadCount(), before);
    }

    void streamCannotStart()
    {
        PulseStream stream;
        QSignalSpy failed(&stream, &AudioStream::failed);
        QSignalSpy finished(&stream, &AudioStream::finished);
        refuseNextThreads(1);
        const FrameArray tone = toneFrames(4410);
        stream.start(std::vector<SampleFrame>(tone.begin(), tone.end()), 44100);
        QVERIFY(refusalsTaken());
        QVERIFY(failed.wait(2000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][0].toString(), kCannotStart);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!stream.playing());
    }
};

QTEST_GUILESS_MAIN(TestThreadRefusal)
#include "tst_threadrefusal.moc"
