// The work done block by block so that a long recording costs no extra
// memory and no waiting: the summary built as frames arrive, the frame read
// in steps that can stop, the undo that checks the whole journal before it
// restores, and the replacement whose old file is freed off the caller's
// thread.
#include "edit/erase.h"
#include "edit/journal.h"
#include "recording/wavesummary.h"
#include "support/wavgen.h"
#include "files/replacefile.h"
#include "wav/wavload.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

using namespace hush;
using namespace hush::test;

namespace {

// A buffer that hands out at most `step` bytes per read, as a pipe or a
// network folder may.
class TrickleBuffer : public QBuffer {
public:
    TrickleBuffer(QByteArray* bytes, qint64 step) : QBuffer(bytes), step_(step) {}

protected:
    qint64 readData(char* data, qint64 max) override { return QBuffer::readData(data, std::min(max, step_)); }

private:
    qint64 step_;
};

// A TrickleBuffer whose reads fail once `failAt` bytes have been handed out.
class FailingBuffer : public TrickleBuffer {
public:
    FailingBuffer(QByteArray* bytes, qint64 step, qint64 failAt) : TrickleBuffer(bytes, step), failAt_(failAt) {}

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (pos() >= failAt_) return -1;
        return TrickleBuffer::readData(data, std::min(max, failAt_ - pos()));
    }

private:
    qint64 failAt_;
};

QStringList retiredNames(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.retired-*")}, QDir::Files | QDir::Hidden);
}

bool noneRetired(const QString& dir)
{
    waitForRetiredFiles();
    return retiredNames(dir).isEmpty();
}

} // namespace

class TestBlockwise : public QObject {
    Q_OBJECT
private slots:
    // However the frames arrive, the summary is the one a single pass gives,
    // and it is usable only once every frame is in.
    void summaryBuiltAsFramesArrive()
    {
        for (const int64_t n : {int64_t(0), int64_t(1), int64_t(255), int64_t(256), int64_t(70001)}) {
            const FrameArray f = patternFrames(size_t(n));
            WaveSummary fresh;
            fresh.build(f);
            for (const int64_t step : {int64_t(1), int64_t(255), int64_t(256), int64_t(257), int64_t(65536)}) {
                if (n > 5000 && step == 1) continue;
                WaveSummary s;
                s.beginBuild(n);
                for (int64_t upto = std::min(step, n); upto < n; upto = std::min(upto + step, n)) {
                    s.buildUpTo(f, upto);
                    QVERIFY(!s.complete());
                }
                s.buildUpTo(f, n);
                QVERIFY(s.complete());
                QVERIFY2(s == fresh, qPrintable(QStringLiteral("n=%1 step=%2").arg(n).arg(step)));
            }
        }
    }

    // Reads of odd sizes: `arrived` sees only whole frames, in order, up to
    // the array's end (the silence past the file's end included), and the
    // frames are those of a read in one piece.
    void framesArriveInOrder()
    {
        WavLayout s;
        s.rate = 8000;
        s.data = frameBytes(patternFrames(8000));
        s.data.chop(2);             // the last frame cut in half
        s.dataSize = 8000 * 4 + 400; // and 100 frames promised beyond the end
        QByteArray bytes = makeWav(s);
        TrickleBuffer buf(&bytes, 4097);
        QVERIFY(buf.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const WavHeaderInfo h = readWavHeader(buf);
        QCOMPARE(h.verdict, WavVerdict::Accepted);
        FrameArray frames;
        std::vector<int64_t> seen;
        QCOMPARE(readWavFrames(buf, h, frames, nullptr, [&](int64_t upto) {
                     seen.push_back(upto);
                     return true;
                 }),
                 FramesRead::Done);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        QCOMPARE(seen.back(), int64_t(8100));
        QVERIFY(seen.size() > 2);

        QBuffer whole(&bytes);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        FrameArray once;
        QVERIFY(readWavFrames(whole, h, once, nullptr));
        QVERIFY(frames == once);
        QCOMPARE(once[7999].left, patternFrames(8000)[7999].left);
        QCOMPARE(once[7999].right, int16_t(0));
    }

    // The summary built on the thread behind the read is the summary of the
    // frames read; whatever ends the read, that thread has let go of the
    // frames before it returns.
    void summaryBehindTheRead_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("done") << "done";
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("failed") << "failed";
    }
    void summaryBehindTheRead()
    {
        QFETCH(QString, end);
        WavLayout s;
        s.rate = 8000;
        s.data = frameBytes(patternFrames(2000000)); // several blocks of the reader
        s.dataSize = uint32_t(s.data.size()) + 400;  // and 100 frames of silence past the end
        QByteArray bytes = makeWav(s);
        FailingBuffer buf(&bytes, 1 << 20, end == "failed" ? bytes.size() / 2 : std::numeric_limits<qint64>::max());
        QVERIFY(buf.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const WavHeaderInfo h = readWavHeader(buf);

        FrameArray frames;
        WaveSummary summary;
        summary.beginBuild(h.framesHeld());
        std::vector<int64_t> told;
        std::atomic<int> working{0};
        int calls = 0;
        const FramesRead outcome = readWavFrames(
            buf, h, frames, nullptr, [&](int64_t) { return end != "stopped" || ++calls < 3; },
            [&](int64_t upto) {
                ++working;
                told.push_back(upto);
                QThread::msleep(2); // behind the read, so that its end finds this busy
                summary.buildUpTo(frames, upto);
                --working;
            });
        QCOMPARE(working.load(), 0);
        QVERIFY(std::is_sorted(told.begin(), told.end()));
        QVERIFY(std::adjacent_find(told.begin(), told.end()) == told.end());
        if (end != "done") {
            QCOMPARE(outcome, end == "stopped" ? FramesRead::Stopped : FramesRead::Failed);
            QVERIFY(frames.empty());
            return;
        }
        QCOMPARE(outcome, FramesRead::Done);
        QCOMPARE(told.back(), int64_t(2000100));
        WaveSummary fresh;
        fresh.build(frames);
        QVERIFY(summary.complete());
        QVERIFY(summary == fresh);
    }

    void readStopsWhenAsked()
    {
        WavLayout s;
        s.rate = 8000;
        s.data = frameBytes(patternFrames(2000000)); // several blocks of the reader
        QByteArray bytes = makeWav(s);
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        const WavHeaderInfo h = readWavHeader(buf);
        FrameArray frames;
        int calls = 0;
        LoadFailure failure{LoadFault::None, QStringLiteral("untouched")};
        QCOMPARE(readWavFrames(buf, h, frames, &failure, [&](int64_t) { return ++calls < 3; }), FramesRead::Stopped);
        QCOMPARE(calls, 3);
        QVERIFY(frames.empty());
        QCOMPARE(failure.reason, QStringLiteral("untouched"));
    }

    // The undo restores the erased channel over several blocks, and on each
    // fault changes nothing, even when the fault lies in the last block.
    void undoChecksTheWholeJournalFirst()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const FrameArray before = patternFrames(150000); // three blocks
        uint64_t sum = 0;
        QVERIFY(edit::writeJournal(path, before, nullptr, &sum));
        FrameArray erased = before;
        edit::eraseChannel(erased, Channel::Left, edit::Method::Log, 2, 0);

        FrameArray now = erased;
        QCOMPARE(edit::undoFromJournal(path, now, Channel::Left, sum).fault, edit::JournalFault::None);
        QVERIFY(now == before);

        // Foreign: the channel the erase left alone differs in the last frame.
        now = erased;
        now.back().right ^= 1;
        const FrameArray foreign = now;
        QCOMPARE(edit::undoFromJournal(path, now, Channel::Left, sum).fault, edit::JournalFault::Foreign);
        QVERIFY(now == foreign);

        // Altered: a record of the erased channel in the last block changed.
        QByteArray bytes = readFile(path);
        bytes[bytes.size() - 4] = char(bytes[bytes.size() - 4] ^ 0x10);
        QVERIFY(writeFile(path, bytes));
        now = erased;
        QCOMPARE(edit::undoFromJournal(path, now, Channel::Left, sum).fault, edit::JournalFault::Altered);
        QVERIFY(now == erased);

        QCOMPARE(edit::undoFromJournal(path, std::span(now).first(1000), Channel::Left, sum).fault,
                 edit::JournalFault::WrongLength);
        QVERIFY(QFile::remove(path));
        QCOMPARE(edit::undoFromJournal(path, now, Channel::Left, sum).fault, edit::JournalFault::Missing);
        QVERIFY(now == erased);
    }

    // A replaced file is freed off the caller's thread: the new content is
    // in place at once, a reader of the old file keeps reading it, and no
    // hidden name stays behind, whether the write succeeds or fails.
    void replacementRetiresTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const auto writeBytes = [](const QByteArray& b) {
            return [b](QFileDevice& f) { return f.write(b) == b.size(); };
        };
        for (const Durability d : {Durability::Cached, Durability::Durable}) {
            QVERIFY(replaceFile(path, d, writeBytes(QByteArray(100000, 'a')), nullptr));
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QVERIFY(replaceFile(path, d, writeBytes(QByteArray(10, 'b')), nullptr));
            QCOMPARE(readFile(path), QByteArray(10, 'b'));
            QCOMPARE(old.readAll(), QByteArray(100000, 'a'));

            QString why;
            QVERIFY(!replaceFile(path, d, [](QFileDevice&) { return false; }, &why));
            QCOMPARE(readFile(path), QByteArray(10, 'b'));
            QVERIFY(noneRetired(dir.path()));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("undo.dat")});
        }
    }

    // A hidden name that an earlier run left behind goes at the first write
    // of that file; those of other files stay.
    void leftoversOfAnEarlierRunAreRemoved()
    {
        QTemporaryDir dir;
        const QString left = dir.filePath(QStringLiteral(".saved.wav.retired-x1"));
        const QString other = dir.filePath(QStringLiteral(".other.wav.retired-x1"));
        QVERIFY(writeFile(left, "old"));
        QVERIFY(writeFile(other, "old"));
        QVERIFY(replaceFile(dir.filePath(QStringLiteral("saved.wav")), Durability::Cached,
                            [](QFileDevice& f) { return f.write("new") == 3; }, nullptr));
        waitForRetiredFiles();
        QVERIFY(!QFile::exists(left));
        QVERIFY(QFile::exists(other));
    }
};

QTEST_GUILESS_MAIN(TestBlockwise)
#include "tst_blockwise.moc"
