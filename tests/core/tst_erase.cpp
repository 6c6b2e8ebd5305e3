// The log levels, the erase of one channel and the journal file, without a window.
#include "edit/erase.h"
#include "edit/journal.h"
#include "support/wavgen.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cfenv>
#include <cmath>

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

class TestErase : public QObject {
    Q_OBJECT
private slots:
    // Every magnitude at every strength: the table holds the formula itself,
    // and the formula rounds to exactly 10^k.
    void logTableIsTheFormula()
    {
        const float ln10 = 2.302585093f;
        QVERIFY(double(ln10) != std::log(10.0)); // the single-precision error is there to remove
        QCOMPARE(std::fegetround(), FE_TONEAREST);
        int inexact = 0; // quotients that only the rounding brings to 10^k
        for (int k = 0; k <= 4; ++k) {
            const auto& table = logLevels(k);
            QCOMPARE(table[0], int16_t(0));
            const int power = int(std::lround(std::pow(10.0, k)));
            for (int a = 1; a <= 32767; ++a) {
                const double q = a / std::pow(10.0, std::log(double(a)) / ln10 - k);
                const double g = std::nearbyint(q);
                inexact += q != g;
                if (table[size_t(a)] != g || g != power)
                    QFAIL(qPrintable(QStringLiteral("k=%1 a=%2: table %3, formula %4").arg(k).arg(a).arg(table[size_t(a)]).arg(g)));
            }
        }
        QVERIFY(inexact > 0);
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

    // The file holds the frames as 4-byte little-endian records from its first
    // byte, and a shorter journal replaces a longer one completely.
    void journalBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("undo.dat"));
        const auto frames = test::patternFrames(200000); // several blocks
        QString why;
        QVERIFY2(writeJournal(path, frames, &why), qPrintable(why));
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
        restoreChannel(now, Channel::Right, erased);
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

        QString why;
        QVERIFY(!writeJournal(dir.filePath(QStringLiteral("no/such/folder/undo.dat")), before, &why));
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestErase)
#include "tst_erase.moc"
