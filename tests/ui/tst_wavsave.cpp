// Saving the recording in memory through the real window; every saved file is
// read back with libsndfile.
#include "support/fakeplatform.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "wav/replacefile.h"
#include "wav/wavheader.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sndfile.h>
#include <sys/resource.h>

using namespace hush;
using namespace hush::test;

namespace {

const QString kSaved = QStringLiteral("保存しました");
const QString kFailed =
    QStringLiteral("ファイル保存中にエラーが発生しました。\r\n保存ファイルが使用中か確認してください。");

struct SoundInfo {
    int rate = 0;
    int channels = 0;
    qint64 frames = -1;
};

SoundInfo readWithSndfile(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f) return {};
    sf_close(f);
    return {info.samplerate, info.channels, qint64(info.frames)};
}

// 8000 Hz, two seconds.
QByteArray twoSeconds()
{
    WavLayout s;
    s.rate = 8000;
    s.data = frameBytes(patternFrames(16000));
    return makeWav(s);
}

uint32_t le32(const QByteArray& b, int at) { return getLE32(reinterpret_cast<const uint8_t*>(b.constData() + at)); }

// What a folder holds once a replaced file's hidden name is gone.
QStringList entries(const QString& dir)
{
    waitForRetiredFiles();
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestWavSave : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // Loads bytes from dir/in.wav through the open dialog, so the dialog name
    // is set as a user would set it.
    void load(Form4& w, FakePlatform& p, const QString& dir, const QByteArray& bytes)
    {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFile(dir + QStringLiteral("/in.wav"), bytes));
        p.openAnswers = {dir + QStringLiteral("/in.wav")};
        w.WREAD->trigger();
        QVERIFY(!w.st.wavdata.empty());
        p.messages.clear();
        p.dialogs.clear();
    }

    static void expectFailureMessage(const FakePlatform& p)
    {
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, kFailed);
        QCOMPARE(p.messages[0].title, QStringLiteral("Hushpad"));
    }

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void save_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("rate");
        QTest::addColumn<uint32_t>("dataSize");
        QTest::addColumn<qint64>("framesHeld");
        QTest::addColumn<qint64>("sndfileFrames");

        WavLayout canonical;
        canonical.rate = 8000;
        canonical.data = frameBytes(patternFrames(16000));
        QTest::newRow("canonical") << makeWav(canonical) << 8000 << uint32_t(64000) << qint64(16000) << qint64(16000);

        WavLayout extended = canonical;
        extended.fmtSize = 18;
        QByteArray info("INFOISFT");
        putU32(info, 8);
        info += "Hushpad!";
        extended.chunksBeforeData = chunk("LIST", info);
        QTest::newRow("18-byte fmt and a LIST chunk")
            << makeWav(extended) << 8000 << uint32_t(64000) << qint64(16000) << qint64(16000);

        WavLayout hiRate;
        hiRate.rate = 96000;
        hiRate.data = frameBytes(patternFrames(96000));
        QTest::newRow("96000 Hz") << makeWav(hiRate) << 96000 << uint32_t(384000) << qint64(96000) << qint64(96000);

        // The stored data size is written unchanged; the frames written are
        // the 44101 held, so two bytes follow the data chunk.
        WavLayout odd;
        odd.data = frameBytes(patternFrames(44100)) + QByteArray("\x01\x02", 2);
        odd.trailer = QByteArray("\x03\x04", 2);
        QTest::newRow("data size 176402") << makeWav(odd) << 44100 << uint32_t(176402) << qint64(44101) << qint64(44100);
    }

    void save()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, rate);
        QFETCH(uint32_t, dataSize);
        QFETCH(qint64, framesHeld);
        QFETCH(qint64, sndfileFrames);

        const QString dir = tmp.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QString in = dir + QStringLiteral("/in.wav");
        const QString out = dir + QStringLiteral("/out.wav");
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        load(w, p, dir, input);
        // Something longer already has the name: it is replaced whole.
        QVERIFY(writeFile(out, QByteArray(input.size() + 1000, 'z')));
        const QString caption = w.windowTitle();
        p.saveAnswers = {out};
        w.WSAVE->trigger();

        QCOMPARE(p.dialogs.size(), 1);
        QVERIFY(p.dialogs[0].save);
        QCOMPARE(p.dialogs[0].filter.description, QStringLiteral("WAVファイル(*.wav)"));
        QCOMPARE(p.dialogs[0].filter.pattern, QStringLiteral("*.wav"));
        QCOMPARE(p.dialogs[0].startName, in); // one dialog name for open and save
        QCOMPARE(w.dialogFileName, out);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, kSaved);
        QCOMPARE(p.messages[0].title, QStringLiteral("Hushpad"));
        QCOMPARE(w.windowTitle(), caption);

        const QByteArray saved = readFile(out);
        QCOMPARE(qint64(saved.size()), 44 + 4 * framesHeld);
        QCOMPARE(saved.left(4), QByteArray("RIFF"));
        QCOMPARE(le32(saved, 4), dataSize + 36);
        QCOMPARE(saved.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(le32(saved, 16), 16u);
        QCOMPARE(saved.mid(20, 16), input.mid(20, 16)); // format fields of the loaded file
        QCOMPARE(saved.mid(36, 4), QByteArray("data"));
        QCOMPARE(le32(saved, 40), dataSize);
        const qsizetype firstFrame = input.indexOf("data") + 8;
        QCOMPARE(saved.mid(44), input.mid(firstFrame, 4 * framesHeld));
        if (QTest::currentDataTag() == QByteArray("canonical")) QCOMPARE(saved, input);

        const SoundInfo sf = readWithSndfile(out);
        QCOMPARE(sf.rate, rate);
        QCOMPARE(sf.channels, 2);
        QCOMPARE(sf.frames, sndfileFrames);
        QCOMPARE(entries(dir), QStringList({"in.wav", "out.wav"}));
    }

    void saveBeforeLoadFailsWithoutDialog()
    {
        FakePlatform p;
        p.exeFolder = tmp.path();
        p.saveAnswers = {tmp.filePath(QStringLiteral("never.wav"))};
        Form4 w(p);
        w.WSAVE->trigger();
        QVERIFY(p.dialogs.isEmpty());
        expectFailureMessage(p);
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("never.wav"))));
    }

    void cancelledDialogWritesNothing()
    {
        const QString dir = tmp.filePath(QStringLiteral("cancel"));
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        load(w, p, dir, twoSeconds());
        w.WSAVE->trigger();
        QCOMPARE(p.dialogs.size(), 1);
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(entries(dir), QStringList({"in.wav"}));
        QCOMPARE(w.dialogFileName, dir + QStringLiteral("/in.wav"));
    }

    // A folder that cannot hold the file, even for root: its "folder" is a
    // regular file.
    void unwritableFolder()
    {
        const QString dir = tmp.filePath(QStringLiteral("unwritable"));
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        load(w, p, dir, twoSeconds());
        p.saveAnswers = {dir + QStringLiteral("/in.wav/out.wav")};
        w.WSAVE->trigger();
        expectFailureMessage(p);
        QCOMPARE(entries(dir), QStringList({"in.wav"}));
        QCOMPARE(readFile(dir + QStringLiteral("/in.wav")), twoSeconds());
    }

    // A full disk, made with a file size limit: the file being overwritten
    // keeps every byte and no temporary file is left beside it.
    void fullDiskKeepsOldFile()
    {
        const QString dir = tmp.filePath(QStringLiteral("full"));
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        load(w, p, dir, twoSeconds()); // 64 KB, four times the limit below
        const QString out = dir + QStringLiteral("/old.wav");
        const QByteArray old = QByteArray(10000, 'o');
        QVERIFY(writeFile(out, old));

        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit capped = before;
        capped.rlim_cur = 16 * 1024;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &capped), 0);
        p.saveAnswers = {out};
        w.WSAVE->trigger();
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        expectFailureMessage(p);
        QCOMPARE(readFile(out), old);
        QCOMPARE(entries(dir), QStringList({"in.wav", "old.wav"}));
    }
};

QTEST_MAIN(TestWavSave)
#include "tst_wavsave.moc"
