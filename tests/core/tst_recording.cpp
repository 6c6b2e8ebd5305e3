// The recording as one owner: after every operation its summary is what a
// fresh build of its frames gives, the journal bookkeeping names what can be
// undone, and subscribers hear of exactly the frames that changed.
#include "recording/recording.h"
#include "support/faults.h"
#include "support/recordingerase.h"
#include "support/wavgen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace hush;

namespace {

// An accepted header as the loader makes it, for n frames at `rate`.
WavHeaderInfo headerFor(const FrameArray& frames, uint32_t rate)
{
    test::WavLayout layout;
    layout.rate = rate;
    layout.data = test::frameBytes(frames);
    const QByteArray bytes = test::makeWav(layout);
    return parseWavHeader(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

void load(Recording& r, const FrameArray& frames, uint32_t rate = 1000)
{
    r.replace(headerFor(frames, rate), FrameArray(frames));
}

bool summaryIsFresh(const Recording& r)
{
    WaveSummary fresh;
    fresh.build(r.wavdata());
    return r.summary() == fresh;
}

struct Heard {
    std::vector<Recording::Change> changes;
    Recording::Subscriber subscriber()
    {
        return [this](const Recording::Change& c) { changes.push_back(c); };
    }
};

} // namespace

class TestRecording : public QObject {
    Q_OBJECT
private slots:
    void replaceTakesTheHeaderAndFrames()
    {
        Recording r;
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());
        const FrameArray frames = test::patternFrames(150000);
        load(r, frames, 2000);
        QCOMPARE(r.wavdata(), frames);
        QCOMPARE(r.rate(), 2000);
        QCOMPARE(r.datapos(), 37);
        QCOMPARE(r.playmin(), 1);
        QCOMPARE(r.playsec(), 15);
        QCOMPARE(r.wavhead().size(), size_t(44));
        QVERIFY(summaryIsFresh(r));
        QCOMPARE(heard.changes.size(), size_t(1));
        QVERIFY(heard.changes[0].replaced);
        QCOMPARE(heard.changes[0].frames, (FrameRange{0, 150000}));
    }

    // Erase: journal, frames and summary in one call; undo puts the frames
    // back from the journal and forgets the erase.
    void eraseAndUndo_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("end");
        QTest::newRow("log") << int(edit::Method::Log) << 71000;
        QTest::newRow("hold") << int(edit::Method::Hold) << 71000;
        QTest::newRow("interp") << int(edit::Method::Interp) << 5096;
    }
    void eraseAndUndo()
    {
        QFETCH(int, method);
        QFETCH(int, end);
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        const FrameArray original = test::patternFrames(100000);
        load(r, original);
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());

        const edit::EraseMethod m{edit::Method(method), 1};
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {1000, end}, m, journal));
        FrameArray expected = original;
        QVERIFY(!edit::eraseRange(expected, {1000, end}, Channel::Left, m));
        QVERIFY(expected != original);
        QCOMPARE(r.wavdata(), expected);
        QVERIFY(summaryIsFresh(r));
        QCOMPARE(test::readFile(journal), test::frameBytes({original.begin() + 1000, original.begin() + end}));
        QVERIFY(r.canUndo());
        QCOMPARE(r.lastErase()->undostart, 1000);
        QCOMPARE(r.lastErase()->undocount, end - 1000);
        QCOMPARE(r.lastErase()->undoch, Channel::Left);
        QCOMPARE(r.lastErase()->undopath, journal);

        QCOMPARE(r.undo().fault, edit::JournalFault::None);
        QCOMPARE(r.wavdata(), original);
        QVERIFY(summaryIsFresh(r));
        QVERIFY(!r.canUndo());
        QCOMPARE(heard.changes.size(), size_t(2));
        for (const auto& c : heard.changes) {
            QVERIFY(!c.replaced);
            QCOMPARE(c.frames, (FrameRange{1000, end}));
        }
    }

    // A range reaching outside is clamped; an empty one journals nothing,
    // changes nothing and is heard by no one, yet is the erase to undo.
    void rangesAtTheEdges()
    {
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        load(r, test::patternFrames(2000));
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Right, {1990, 2100}, {edit::Method::Log, 2}, journal));
        QCOMPARE(test::readFile(journal).size(), qsizetype(40));
        QCOMPARE(heard.changes.back().frames, (FrameRange{1990, 2000}));

        const FrameArray now = r.wavdata();
        heard.changes.clear();
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {}, {edit::Method::Log, 2}, QString()));
        QCOMPARE(r.wavdata(), now);
        QVERIFY(heard.changes.empty());
        QVERIFY(r.canUndo());
        QCOMPARE(r.lastErase()->undocount, 0);
        QCOMPARE(r.undo().fault, edit::JournalFault::None);
        QCOMPARE(r.wavdata(), now);
        QVERIFY(!r.canUndo());
    }

    // A journal that cannot be written: nothing changes, the system's reason
    // comes back, and the erase before stays the one to undo.
    void journalWriteFails()
    {
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        const FrameArray original = test::patternFrames(5000);
        load(r, original);
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {0, 100}, {edit::Method::Log, 2}, journal));
        const FrameArray afterFirst = r.wavdata();
        const LastErase first = *r.lastErase();
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());

        std::optional<Recording::EraseFailure> failure;
        {
            test::FileSizeLimit full(1000);
            failure = test::eraseAndAnnounce(r, Channel::Right, {0, 4000}, {edit::Method::Log, 2}, journal);
        }
        QVERIFY(failure);
        QCOMPARE(std::get<edit::JournalWriteFailure>(*failure).reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(r.wavdata(), afterFirst);
        QVERIFY(heard.changes.empty());
        QVERIFY(r.lastErase() == first);
        QCOMPARE(r.undo().fault, edit::JournalFault::None);
        QCOMPARE(r.wavdata(), original);
    }

    // A range the interpolation refuses (after clamping) is refused before
    // the journal: no file is written, no frame changes, no one hears, and
    // the erase before stays the one to undo.
    void refusedRangeWritesNoJournal_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("refusal");
        QTest::newRow("one more than the longest") << 5000 << 100 << 4197 << int(edit::EraseRefusal::TooLong);
        QTest::newRow("whole recording") << 4000 << 0 << 4000 << int(edit::EraseRefusal::NoContext);
        QTest::newRow("clamped to the whole") << 4000 << -5 << 4100 << int(edit::EraseRefusal::NoContext);
    }
    void refusedRangeWritesNoJournal()
    {
        QFETCH(int, frames);
        QFETCH(int, begin);
        QFETCH(int, end);
        QFETCH(int, refusal);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.dat"));
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        const FrameArray original = test::patternFrames(size_t(frames));
        load(r, original);
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {0, 100}, {edit::Method::Log, 2}, first));
        const FrameArray afterFirst = r.wavdata();
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());

        const auto failure = test::eraseAndAnnounce(r, Channel::Right, {begin, end}, {edit::Method::Interp, 0}, journal);
        QVERIFY(failure);
        QCOMPARE(int(std::get<edit::EraseRefusal>(*failure)), refusal);
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(r.wavdata(), afterFirst);
        QVERIFY(heard.changes.empty());
        QCOMPARE(r.lastErase()->undopath, first);
        QCOMPARE(r.undo().fault, edit::JournalFault::None);
        QCOMPARE(r.wavdata(), original);
    }

    // Undo refuses a journal it cannot trust, restores nothing and forgets
    // the erase.
    void undoRefusesAJournalOfOtherFrames()
    {
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        load(r, test::patternFrames(3000));
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {100, 900}, {edit::Method::Log, 2}, journal));
        FrameArray other = test::patternFrames(800);
        for (SampleFrame& f : other) f.right = int16_t(f.right + 1);
        QVERIFY(test::writeFile(journal, test::frameBytes(other)));
        const FrameArray before = r.wavdata();
        QCOMPARE(r.undo().fault, edit::JournalFault::Foreign);
        QCOMPARE(r.wavdata(), before);
        QVERIFY(!r.canUndo());
    }

    // A cancel, whenever the long work hears it, leaves the journal's bytes,
    // the frames and the erase to undo as they were, and no file behind.
    // The erase and the undo here span three blocks of the journal; the
    // undo hears a cancel up to the end of its check, the last call that
    // can still change nothing.
    void cancelChangesNothing_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<int>("cancelAt"); // the progress call that answers false, from 1
        for (const char* work : {"erase", "undo", "erasedSamples"}) {
            QTest::addRow("%s, first block", work) << QString::fromLatin1(work) << 1;
            QTest::addRow("%s, last block", work) << QString::fromLatin1(work) << 3;
        }
    }
    void cancelChangesNothing()
    {
        QFETCH(QString, work);
        QFETCH(int, cancelAt);
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        const FrameArray original = test::patternFrames(200000);
        load(r, original);
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {10000, 160000}, {edit::Method::Log, 2}, journal));
        const FrameArray erased = r.wavdata();
        const QByteArray journalBytes = test::readFile(journal);
        const LastErase last = *r.lastErase();
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());

        int calls = 0;
        const Progress cancel = [&](int64_t, int64_t) { return ++calls < cancelAt; };
        if (work == "erase") {
            const auto failure = test::eraseAndAnnounce(r, Channel::Right, {20000, 170000}, {edit::Method::Hold, 0}, journal, cancel);
            QVERIFY(failure);
            QCOMPARE(std::get<edit::JournalWriteFailure>(*failure).kind, edit::JournalWriteFailure::Cancelled);
        } else if (work == "undo") {
            QCOMPARE(r.undo(cancel).fault, edit::JournalFault::Cancelled);
        } else {
            std::vector<int16_t> samples{1, 2, 3};
            int64_t first = -1;
            QCOMPARE(r.erasedSamples({0, 200000}, samples, &first, cancel), edit::JournalFault::Cancelled);
            QVERIFY(samples.empty());
        }
        QCOMPARE(calls, cancelAt);
        QCOMPARE(r.wavdata(), erased);
        QVERIFY(summaryIsFresh(r));
        QCOMPARE(test::readFile(journal), journalBytes);
        QVERIFY(r.lastErase() == last);
        QVERIFY(heard.changes.empty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("undo.dat")});

        // The erase is still the one to undo. Its progress runs through twice
        // the frames, and once the check is done a false answer is too late
        // to stop the restoring.
        std::vector<std::pair<int64_t, int64_t>> told;
        const Progress late = [&](int64_t done, int64_t total) {
            told.emplace_back(done, total);
            return done <= 150000;
        };
        QCOMPARE(r.undo(late).fault, edit::JournalFault::None);
        QCOMPARE(r.wavdata(), original);
        QVERIFY(!r.canUndo());
        QVERIFY(!told.empty());
        QCOMPARE(told.back(), (std::pair<int64_t, int64_t>(300000, 300000)));
        QVERIFY(std::is_sorted(told.begin(), told.end()));
    }

    // The journal changes between Undo's check and its restoring. Blocks
    // whose records are still those the check read are restored and
    // announced; the first that differs, and all after it, are left as the
    // erase to undo, which a second Undo restores once the journal is whole
    // again. The erase: 200,000 frames from frame 1,000, four blocks.
    void undoStoppedBetweenThePasses_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("blocksRestored");
        QTest::newRow("cut short in the third block") << "truncate" << int(edit::JournalFault::WrongLength) << 2;
        QTest::newRow("a record of the third block written over") << "third" << int(edit::JournalFault::Altered) << 2;
        QTest::newRow("a record of the last block written over") << "last" << int(edit::JournalFault::Altered) << 3;
        QTest::newRow("a record of the first block written over") << "first" << int(edit::JournalFault::Altered) << 0;
        // The file stays open between the passes: a new file renamed over
        // the journal is never read.
        QTest::newRow("another file renamed over it") << "rename" << int(edit::JournalFault::None) << 4;
    }
    void undoStoppedBetweenThePasses()
    {
        QFETCH(QString, change);
        QFETCH(int, fault);
        QFETCH(int, blocksRestored);
        constexpr int64_t kBlock = edit::kJournalBlockFrames;
        constexpr int64_t kStart = 1000, kCount = 200000;
        QTemporaryDir dir;
        const QString journal = dir.filePath(QStringLiteral("undo.dat"));
        Recording r;
        const FrameArray original = test::patternFrames(250000);
        load(r, original);
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {kStart, kStart + kCount}, {edit::Method::Log, 2}, journal));
        const FrameArray erased = r.wavdata();
        const QByteArray journalBytes = test::readFile(journal);
        Heard heard;
        const Subscription hearing = r.subscribe(heard.subscriber());

        const auto flipRecordOfBlock = [&](int64_t block) {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(std::min(block * kBlock + 100, kCount - 1) * edit::kJournalRecordBytes));
            QVERIFY(f.write("\x55", 1) == 1);
        };
        const auto tamper = [&] {
            if (change == "truncate") {
                QVERIFY(QFile::resize(journal, (2 * kBlock + 5000) * edit::kJournalRecordBytes));
            } else if (change == "rename") {
                const QString other = dir.filePath(QStringLiteral("other.dat"));
                QVERIFY(test::writeFile(other, QByteArray(journalBytes.size(), '\0')));
                QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(journal).constData()) == 0);
            } else {
                flipRecordOfBlock(change == "first" ? 0 : change == "third" ? 2 : 3);
            }
        };
        // The last call of the check reports half of the work done.
        const Progress between = [&](int64_t done, int64_t total) {
            if (done == total / 2) tamper();
            return true;
        };
        const UndoOutcome outcome = r.undo(between);
        const int64_t restoredEnd = kStart + std::min(blocksRestored * kBlock, kCount);
        QCOMPARE(int(outcome.fault), fault);
        QCOMPARE(outcome.restored, (blocksRestored ? FrameRange{kStart, restoredEnd} : FrameRange{}));
        FrameArray expected = erased;
        std::copy(original.begin() + kStart, original.begin() + restoredEnd, expected.begin() + kStart);
        QCOMPARE(r.wavdata(), expected);
        QVERIFY(summaryIsFresh(r));
        QCOMPARE(heard.changes.size(), size_t(blocksRestored ? 1 : 0));
        if (blocksRestored) QCOMPARE(heard.changes[0].frames, outcome.restored);
        if (outcome.fault == edit::JournalFault::None) {
            QVERIFY(!r.canUndo());
            return;
        }

        // What is left to undo: the frames not yet restored, from their own
        // place in the journal on.
        QVERIFY(r.canUndo());
        QCOMPARE(r.lastErase()->undostart, restoredEnd);
        QCOMPARE(r.lastErase()->undocount, kStart + kCount - restoredEnd);
        QCOMPARE(r.lastErase()->undofrom.record, restoredEnd - kStart);
        QCOMPARE(r.lastErase()->undopath, journal);

        // Whole again: what is left is heard as it was, then restored.
        QVERIFY(test::writeFile(journal, journalBytes));
        std::vector<int16_t> samples;
        int64_t first = 0;
        QCOMPARE(r.erasedSamples({0, 250000}, samples, &first), edit::JournalFault::None);
        QCOMPARE(first, restoredEnd);
        QCOMPARE(int64_t(samples.size()), kStart + kCount - restoredEnd);
        for (size_t i = 0; i < samples.size(); ++i)
            if (samples[i] != original[size_t(restoredEnd) + i].left) QFAIL("a sample heard differs");
        heard.changes.clear();
        const UndoOutcome rest = r.undo();
        QCOMPARE(rest.fault, edit::JournalFault::None);
        QCOMPARE(rest.restored, (FrameRange{restoredEnd, kStart + kCount}));
        QCOMPARE(r.wavdata(), original);
        QVERIFY(summaryIsFresh(r));
        QVERIFY(!r.canUndo());
        QCOMPARE(heard.changes.size(), size_t(1));
        QCOMPARE(heard.changes[0].frames, rest.restored);
    }

    // A load forgets the erase of the recording before it.
    void replaceForgetsTheJournal()
    {
        QTemporaryDir dir;
        Recording r;
        load(r, test::patternFrames(3000));
        QVERIFY(!test::eraseAndAnnounce(r, Channel::Left, {100, 900}, {edit::Method::Log, 2}, dir.filePath("undo.dat")));
        load(r, test::patternFrames(1500));
        QVERIFY(!r.canUndo());
        QVERIFY(summaryIsFresh(r));
    }

    void unsubscribe()
    {
        Recording r;
        Heard a, b;
        Subscription sa = r.subscribe(a.subscriber());
        const Subscription sb = r.subscribe(b.subscriber());
        sa.reset();
        load(r, test::patternFrames(1000));
        QVERIFY(a.changes.empty());
        QCOMPARE(b.changes.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
