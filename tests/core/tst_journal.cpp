// The undo journal file: its bytes, its sum and every way reading it back
// can fail, without a window.
#include "edit/erase.h"
#include "edit/journal.h"
#include "support/faults.h"
#include "support/wavgen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

using namespace hush;
using namespace hush::edit;

namespace {

// The journal decoded here, apart from the reader under test.
FrameArray decodeJournal(const QByteArray& bytes)
{
    FrameArray out(size_t(bytes.size()) / 4);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (size_t j = 0; j < out.size(); ++j, p += 4) {
        out[j].left = int16_t(uint16_t(p[0] | (p[1] << 8)));
        out[j].right = int16_t(uint16_t(p[2] | (p[3] << 8)));
    }
    return out;
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    // The file holds the frames as 4-byte little-endian records from its first
    // byte, and a shorter journal replaces a longer one completely.
    void journalBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const auto frames = test::patternFrames(200000); // several blocks
        JournalWriteFailure why;
        QVERIFY2(writeJournal(path, frames, &why), qPrintable(why.reason));
        const QByteArray bytes = test::readFile(path);
        QCOMPARE(bytes.size(), qsizetype(800000));
        QCOMPARE(decodeJournal(bytes), frames);

        const FrameArray two{{-32768, 32767}, {1, -1}};
        QVERIFY(writeJournal(path, two, &why));
        QCOMPARE(test::readFile(path), QByteArray::fromHex("0080ff7f0100ffff"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("undo.dat")});
    }

    void journalReadsBackTheErasedChannel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const auto before = test::patternFrames(70000);
        QVERIFY(writeJournal(path, before, nullptr));
        auto now = before;
        eraseChannel(now, Channel::Right, Method::Log, 2, 0);

        std::vector<int16_t> erased;
        QCOMPARE(readJournal(path, now, Channel::Right, erased), JournalFault::None);
        const std::vector<int16_t> whole = erased;

        // A part hands back that slice of the whole, clipped to the journal.
        const struct {
            FrameRange keep;
            size_t from, to;
        } parts[] = {{{0, 10}, 0, 10},         {{65530, 65540}, 65530, 65540}, // across two blocks
                     {{69990, 80000}, 69990, 70000}, {{-3, 2}, 0, 2},
                     {{5, 5}, 5, 5},           {{80000, 90000}, 70000, 70000}};
        for (const auto& p : parts) {
            QCOMPARE(readJournal(path, now, Channel::Right, erased, std::nullopt, p.keep), JournalFault::None);
            QVERIFY(erased == std::vector<int16_t>(whole.begin() + long(p.from), whole.begin() + long(p.to)));
        }

        restoreChannel(now, Channel::Right, whole);
        QCOMPARE(now, before);
    }

    // A changed sample of the erased channel passes the check against the
    // other channel; the sum the erase kept catches it, wherever it lies.
    void journalSumCatchesAChangedRecord()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const auto before = test::patternFrames(70000); // two blocks
        uint64_t sum = 0;
        QVERIFY(writeJournal(path, before, nullptr, &sum));
        const QByteArray bytes = test::readFile(path);
        QCOMPARE(sum, journalSum(std::span(reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()))));
        std::vector<int16_t> erased;
        QCOMPARE(readJournal(path, before, Channel::Left, erased, sum), JournalFault::None);
        for (const qsizetype at : {qsizetype(2), qsizetype(65536 * 4 + 3), bytes.size() - 2}) { // right-channel bytes
            QByteArray changed = bytes;
            changed[at] = char(changed[at] ^ 0x40);
            QVERIFY(test::writeFile(path, changed));
            erased.clear();
            QCOMPARE(readJournal(path, before, Channel::Right, erased), JournalFault::None);
            QCOMPARE(readJournal(path, before, Channel::Right, erased, sum), JournalFault::Altered);
            // Keeping one frame still checks them all.
            QCOMPARE(readJournal(path, before, Channel::Right, erased, sum, {0, 1}), JournalFault::Altered);
        }
    }

    void journalFaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const auto before = test::patternFrames(100);
        QVERIFY(writeJournal(path, before, nullptr));
        std::vector<int16_t> erased;

        auto changedRight = before;
        changedRight[99].right ^= 1;
        QCOMPARE(readJournal(path, changedRight, Channel::Left, erased), JournalFault::Foreign);
        QCOMPARE(readJournal(path, std::span(before).first(99), Channel::Left, erased), JournalFault::WrongLength);

        QFile f(path);
        QVERIFY(f.resize(399));
        QCOMPARE(readJournal(path, before, Channel::Left, erased), JournalFault::WrongLength);
        QVERIFY(f.remove());
        QCOMPARE(readJournal(path, before, Channel::Left, erased), JournalFault::Missing);
        QVERIFY(erased.empty());

        // A failed write says what the system said, and leaves the old journal.
        JournalWriteFailure why;
        QVERIFY(!writeJournal(dir.filePath(QStringLiteral("no/such/folder/undo.dat")), before, &why));
        QCOMPARE(why.kind, JournalWriteFailure::System);
        QVERIFY(!why.reason.isEmpty());
        QVERIFY(writeJournal(path, before, nullptr));
        {
            test::FileSizeLimit full(100);
            QVERIFY(!writeJournal(path, test::patternFrames(1000), &why));
        }
        QCOMPARE(why.kind, JournalWriteFailure::System);
        QCOMPARE(why.reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(test::readFile(path), test::frameBytes(before));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("undo.dat")});
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
