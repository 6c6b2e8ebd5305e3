// The excerpt file as an independent reader (libsndfile) sees it, and what a
// failed write leaves behind.
#include "support/sndread.h"
#include "support/wavgen.h"
#include "wav/excerpt.h"
#include "wav/wavheader.h"

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace hush;
using namespace hush::test;

namespace {

// The header bytes a load of this file keeps: everything up to and including
// the data size field.
std::vector<uint8_t> loadedHead(const WavLayout& layout)
{
    const QByteArray wav = makeWav(layout);
    const qsizetype end = wav.indexOf("data") + 8;
    return std::vector<uint8_t>(wav.begin(), wav.begin() + end);
}

} // namespace

class TestExcerpt : public QObject {
    Q_OBJECT
private slots:
    void sizesOfOneSecond()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tmpdata.wav");
        const auto frames = patternFrames(44100);
        QVERIFY(writeExcerpt(path, loadedHead({}), frames));

        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes.size(), 176444);
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        QCOMPARE(getLE32(p + 4), 176436u);
        QCOMPARE(getLE32(p + 40), 176400u);
    }

    // The reader sees the loaded file's rate, channels and bits and exactly
    // the frames given, also when the loaded file had a longer fmt chunk and
    // a chunk before its data.
    void readBackBySndfile_data()
    {
        QTest::addColumn<uint32_t>("rate");
        QTest::addColumn<uint32_t>("fmtSize");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("extensible");
        QTest::newRow("44100, one second") << 44100u << 16u << QByteArray() << 44100 << false;
        QTest::newRow("22050, fmt 18 and LIST") << 22050u << 18u << chunk("LIST", QByteArray("INFOISFT\x04\0\0\0abc\0", 16)) << 999 << false;
        QTest::newRow("one frame") << 48000u << 16u << QByteArray() << 1 << false;
        QTest::newRow("extensible PCM, 40-byte fmt") << 48000u << 40u << QByteArray() << 4800 << true;
    }
    void readBackBySndfile()
    {
        QFETCH(uint32_t, rate);
        QFETCH(uint32_t, fmtSize);
        QFETCH(QByteArray, extra);
        QFETCH(int, count);
        QFETCH(bool, extensible);
        WavLayout layout = extensible ? extensibleLayout() : WavLayout{};
        layout.rate = rate;
        layout.fmtSize = fmtSize;
        layout.chunksBeforeData = extra;
        layout.data = frameBytes(patternFrames(8));

        // A stretch from inside a longer recording, not its start.
        const auto recording = patternFrames(size_t(count) + 500);
        const std::span<const SampleFrame> view(recording.data() + 500, size_t(count));
        QTemporaryDir dir;
        const QString path = dir.filePath("tmpdata.wav");
        QVERIFY(writeExcerpt(path, loadedHead(layout), view));

        const auto d = decodeWithSndfile(path);
        QVERIFY(d);
        QCOMPARE(d->info.samplerate, int(rate));
        QCOMPARE(d->info.channels, 2);
        QCOMPARE(d->info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QCOMPARE(d->info.frames, sf_count_t(count));
        QVERIFY(std::equal(view.begin(), view.end(), d->frames.begin()));
        const QByteArray written = readFile(path);
        QCOMPARE(written.size(), 44 + 4 * count);
        QCOMPARE(written.mid(20, 2), QByteArray("\x01\x00", 2)); // PCM, also for the extensible format
        QCOMPARE(written.mid(22, 14), makeWav(layout).mid(22, 14));
    }

    // tmpdata.wav is made for the user's other programs too: a new one gets
    // the umask's permissions, not a private 0600, and one that is there
    // already keeps its own.
    void permissions_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("existing"); // -1: no file yet
        QTest::addColumn<int>("expected");
        QTest::newRow("new, umask 022") << 0022 << -1 << 0644;
        QTest::newRow("new, umask 007") << 0007 << -1 << 0660;
        QTest::newRow("0644 there, umask 022") << 0022 << 0644 << 0644;
        QTest::newRow("0644 there, umask 077") << 0077 << 0644 << 0644;
    }
    void permissions()
    {
        QFETCH(int, mask);
        QFETCH(int, existing);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("tmpdata.wav"));
        if (existing >= 0) {
            QVERIFY(writeFile(dir.filePath("tmpdata.wav"), QByteArray(100, 'x')));
            QCOMPARE(::chmod(path.constData(), mode_t(existing)), 0);
        }
        const mode_t before = ::umask(mode_t(mask));
        const bool written = writeExcerpt(dir.filePath("tmpdata.wav"), loadedHead({}), patternFrames(10));
        ::umask(before);
        QVERIFY(written);
        struct stat st{};
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), expected);
    }

    // The RIFF size, data bytes + 36, is a 32-bit field: a header that would
    // wrap it around is not made.
    void riffSizeLimit()
    {
        const auto head = loadedHead({});
        QVERIFY(riffSizeFits(0));
        QVERIFY(riffSizeFits(UINT32_MAX - 36));
        QVERIFY(!riffSizeFits(UINT32_MAX - 35));
        QVERIFY(!riffSizeFits(uint64_t(1) << 32));
        const auto largest = makehead(head, UINT32_MAX - 36);
        QVERIFY(largest);
        QCOMPARE(getLE32(largest->data() + 4), UINT32_MAX);
        QVERIFY(!makehead(head, UINT32_MAX - 35));
        QVERIFY(!makehead(head, UINT32_MAX));
    }

    void replacesAnEarlierFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tmpdata.wav");
        QVERIFY(writeFile(path, QByteArray(100000, 'x')));
        const auto frames = patternFrames(10);
        QVERIFY(writeExcerpt(path, loadedHead({}), frames));
        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes.size(), 84);
        QCOMPARE(bytes.mid(44), frameBytes(frames));
    }

    void nothingLoadedWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tmpdata.wav");
        QVERIFY(!writeExcerpt(path, {}, patternFrames(10)));
        QVERIFY(!QFile::exists(path));
    }

    void unwritableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("plain"), "not a folder"));
        QVERIFY(!writeExcerpt(dir.filePath("plain/tmpdata.wav"), loadedHead({}), patternFrames(10)));
    }

    // A full disk partway through: the earlier excerpt stays as it was and
    // no half-written file takes its place.
    void fullDiskKeepsEarlierFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tmpdata.wav");
        WavLayout layout;
        layout.data = frameBytes(patternFrames(100));
        const QByteArray earlier = makeWav(layout);
        QVERIFY(writeFile(path, earlier));

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool written = writeExcerpt(path, loadedHead({}), patternFrames(44100));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!written);
        QCOMPARE(readFile(path), earlier);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tmpdata.wav"});
    }
};

QTEST_GUILESS_MAIN(TestExcerpt)
#include "tst_excerpt.moc"
