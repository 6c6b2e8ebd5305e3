// Saving the recording in memory through the real window; every saved file is
// read back with libsndfile.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "files/replacefile.h"
#include "wav/wavheader.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include <csignal>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>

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
        test::ui(w).WREAD->trigger();
        QVERIFY(!w.editor().recording().empty());
        p.messages.clear();
        p.dialogs.clear();
    }

    // The one failure message, naming the system's reason when there is one.
    static void expectFailureMessage(const FakePlatform& p, const QString& reason = {})
    {
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, reason.isEmpty() ? kFailed : kFailed + QStringLiteral("\r\n詳細: ") + reason);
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
        test::ui(w).WSAVE->trigger();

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

    // A file in the extensible format (tag 0xFFFE, 40-byte fmt chunk) is saved
    // as plain PCM with the 16-byte fmt chunk, which every reader takes.
    void extensibleIsSavedAsPcm()
    {
        const QString dir = tmp.filePath(QStringLiteral("extensible"));
        WavLayout layout = extensibleLayout();
        layout.rate = 8000;
        layout.data = frameBytes(patternFrames(16000));
        const QByteArray input = makeWav(layout);
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        load(w, p, dir, input);
        const QString out = dir + QStringLiteral("/out.wav");
        p.saveAnswers = {out};
        test::ui(w).WSAVE->trigger();
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, kSaved);

        const QByteArray saved = readFile(out);
        QCOMPARE(le32(saved, 16), 16u);
        QCOMPARE(saved.mid(20, 2), QByteArray("\x01\x00", 2));
        QCOMPARE(saved.mid(22, 14), input.mid(22, 14)); // channels, rate, byte rate, align, bits
        QCOMPARE(saved.mid(44), layout.data);
        const SoundInfo sf = readWithSndfile(out);
        QCOMPARE(sf.rate, 8000);
        QCOMPARE(sf.channels, 2);
        QCOMPARE(sf.frames, qint64(16000));
    }

    // A header that claimed nearly 4 GiB of data was accepted by the load;
    // its RIFF size would wrap around, so the save's header is refused and
    // the window says so before the dialog. The claim is made on the header
    // of a small file, as only the sizes matter.
    void dataBeyondRiffSizeIsRefused_data()
    {
        QTest::addColumn<uint32_t>("claimed");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("refused");
        QTest::newRow("largest that fits") << uint32_t(UINT32_MAX - 36) << qint64(16000) << false;
        QTest::newRow("one byte more") << uint32_t(UINT32_MAX - 35) << qint64(16000) << true;
        QTest::newRow("4 GiB - 1") << uint32_t(UINT32_MAX) << qint64(16000) << true;
        QTest::newRow("frames past the limit") << uint32_t(64000) << qint64(kMaxWavDataBytes / 4 + 1) << true;
    }
    void dataBeyondRiffSizeIsRefused()
    {
        QFETCH(uint32_t, claimed);
        QFETCH(qint64, frames);
        QFETCH(bool, refused);
        const QByteArray file = twoSeconds();
        std::vector<uint8_t> wavhead(file.begin(), file.begin() + 44);
        putLE32(&wavhead[40], claimed);
        SaveHeadFault fault;
        const std::optional<WavHeader44> head = saveHead(wavhead, 37, frames, &fault);
        QCOMPARE(fault == SaveHeadFault::TooLarge, refused);
        QCOMPARE(head.has_value(), !refused);
        if (head) QCOMPARE(getLE32(&(*head)[4]), UINT32_MAX);
    }

    // A new file gets the permissions the user's umask gives new files, not
    // a private 0600; a file that is replaced keeps its own permissions.
    void permissions_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("existing"); // -1: no file of that name yet
        QTest::addColumn<int>("expected");
        QTest::newRow("new, umask 022") << 0022 << -1 << 0644;
        QTest::newRow("new, umask 027") << 0027 << -1 << 0640;
        QTest::newRow("replaces 0640, umask 022") << 0022 << 0640 << 0640;
        QTest::newRow("replaces 0664, umask 077") << 0077 << 0664 << 0664;
    }
    void permissions()
    {
        QFETCH(int, mask);
        QFETCH(int, existing);
        QFETCH(int, expected);
        const QString dir = tmp.filePath(QString::fromLatin1(QTest::currentDataTag()));
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        load(w, p, dir, twoSeconds());
        const QString out = dir + QStringLiteral("/out.wav");
        if (existing >= 0) {
            QVERIFY(writeFile(out, QByteArray(10, 'o')));
            QCOMPARE(::chmod(QFile::encodeName(out).constData(), mode_t(existing)), 0);
        }
        const mode_t before = ::umask(mode_t(mask));
        p.saveAnswers = {out};
        test::ui(w).WSAVE->trigger();
        ::umask(before);
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, kSaved);
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), expected);
    }

    void saveBeforeLoadFailsWithoutDialog()
    {
        FakePlatform p;
        p.exeFolder = tmp.path();
        p.saveAnswers = {tmp.filePath(QStringLiteral("never.wav"))};
        Form4 w(p);
        test::ui(w).WSAVE->trigger();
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
        test::ui(w).WSAVE->trigger();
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
        test::ui(w).WSAVE->trigger();
        expectFailureMessage(p, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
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
        test::ui(w).WSAVE->trigger();
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        expectFailureMessage(p, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(readFile(out), old);
        QCOMPARE(entries(dir), QStringList({"in.wav", "old.wav"}));
    }
};

QTEST_MAIN(TestWavSave)
#include "tst_wavsave.moc"
