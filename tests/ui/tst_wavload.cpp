// Loading WAV files through the real window: which message comes, with which
// title, and what the recording, the view and the labels say afterwards.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#if defined(__SANITIZE_ADDRESS__)
#define HUSH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUSH_ASAN 1
#endif
#endif

using namespace hush;
using namespace hush::test;

namespace {

// Records what the two labels showed while each message was up.
class WatchingPlatform : public FakePlatform {
public:
    Form4* window = nullptr;
    QStringList label1Seen;
    QStringList label13Seen;
    void message(QWidget* parent, const QString& text, const QString& title) override
    {
        if (window) {
            label1Seen << test::ui(*window).Label1->text();
            label13Seen << test::ui(*window).Label13->text();
        }
        FakePlatform::message(parent, text, title);
    }
};

// The frames a file holds for a header whose tag is at 1-based datapos:
// 4 bytes each from the byte after the data size, zero past the file's end.
FrameArray framesOfFile(const QByteArray& file, int datapos, qint64 count)
{
    QByteArray b = file.mid(datapos + 7);
    b.resize(count * 4, '\0');
    FrameArray v(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + 4 * i);
        v[size_t(i)] = {int16_t(p[0] | p[1] << 8), int16_t(p[2] | p[3] << 8)};
    }
    return v;
}

QByteArray stereo(uint32_t rate, size_t frames)
{
    WavLayout s;
    s.rate = rate;
    s.data = frameBytes(patternFrames(frames));
    return makeWav(s);
}

// A chunk of exactly n body bytes, without the pad byte, so the tag after it
// can be put at any offset.
QByteArray rawChunk(const char id[4], int n)
{
    QByteArray b(id, 4);
    putU32(b, uint32_t(n));
    return b + QByteArray(n, 'x');
}

enum Where { InFile, Directory, UnderRegularFile, Fifo, Missing };

const QString kHeaderMsg = QStringLiteral("想定外のヘッダー情報を持つWAVファイルです。扱えません。");
const QString kShortMsg = QStringLiteral("1秒以下のWAVEは扱えません");
const QString kFormatMsg = QStringLiteral("16bit/Stereo以外のWAVEは扱えません");
const QString kHush = QStringLiteral("Hushpad");
const QString kDrive = QStringLiteral("ドライブのエラー");

} // namespace

class TestWavLoad : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // A window that already holds a recording (8000 Hz, 3 s) and an erase in
    // its journal (frames 10 to 29, left), so that every refusal can be
    // checked against it.
    void preload(Form4& w, WatchingPlatform& p)
    {
        const QString prev = tmp.filePath(QStringLiteral("previous.wav"));
        QVERIFY(writeFile(prev, stereo(8000, 24000)));
        w.fread(prev);
        QCOMPARE(w.editor().recording().rate(), 8000);
        w.editor().setView({0, 0, 10, 20}, ViewBoxes::All);
        test::ui(w).leftch->trigger();
        QCOMPARE(w.editor().recording().lastErase().value().undocount, 20);
        QVERIFY(test::ui(w).Undo->isEnabled());
        p.messages.clear();
        p.label1Seen.clear();
        p.label13Seen.clear();
    }

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("where");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<bool>("answerOk");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("text");  // a failure box's text need only start with it
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown"); // Label1 + "|" + Label13 while a refusal is up
        QTest::addColumn<int>("datapos");   // 0: nothing is loaded
        QTest::addColumn<int>("rate");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<QString>("playtime");

        const quint64 plenty = quint64(16) << 30;
        auto row = [&](const char* name, const QByteArray& bytes, int where = InFile) -> QTestData& {
            return QTest::newRow(name) << bytes << where;
        };
        auto accepted = [&](const char* name, const QByteArray& bytes, int datapos, int rate, qint64 held,
                            const char* play) {
            row(name, bytes) << plenty << true << QString() << QString() << QString() << QString() << datapos
                             << rate << held << QString::fromUtf8(play);
        };
        auto refused = [&](const char* name, const QByteArray& bytes, const QString& text, const QString& title,
                           const char* shown = "", int where = InFile) {
            row(name, bytes, where) << plenty << true << QString() << text << title << QString::fromUtf8(shown)
                                    << 0 << 0 << qint64(0) << QString();
        };

        accepted("canonical 44-byte header", stereo(8000, 16000), 37, 8000, 16000, "演奏時間 0分 2秒 ");
        {
            WavLayout s;
            s.rate = 8000;
            s.data = frameBytes(patternFrames(8000));
            s.chunksBeforeData = rawChunk("LIST", 209);
            accepted("LIST chunk, tag at offset 253", makeWav(s), 254, 8000, 8000, "演奏時間 0分 1秒 ");
            s.chunksBeforeData = rawChunk("LIST", 210);
            refused("LIST chunk, tag at offset 254", makeWav(s), kHeaderMsg, kHush);
        }
        {
            // The LIST body holds "data" and a size of one second at offset 48;
            // the frames are then read from offset 56 on.
            QByteArray body("INFOdata");
            putU32(body, 8000 * 4);
            WavLayout s;
            s.rate = 8000;
            s.chunksBeforeData = chunk("LIST", body);
            s.data = frameBytes(patternFrames(8000));
            accepted("\"data\" inside an earlier chunk", makeWav(s), 49, 8000, 8000, "演奏時間 0分 1秒 ");
        }
        accepted("96000 Hz", stereo(96000, 96000), 37, 96000, 96000, "演奏時間 0分 1秒 ");
        for (const auto& [name, channels, bits, bytes, text, shown] :
             {std::tuple{"mono, one second of bytes", 1, 16, 32000, kFormatMsg, "/8000|演奏時間 0分 1秒 "},
              std::tuple{"mono, too few bytes", 1, 16, 31996, kShortMsg, "/8000|演奏時間 0分 0秒 "},
              std::tuple{"8-bit, one second of bytes", 2, 8, 32000, kFormatMsg, "/8000|演奏時間 0分 1秒 "},
              std::tuple{"8-bit, too few bytes", 2, 8, 31996, kShortMsg, "/8000|演奏時間 0分 0秒 "}}) {
            WavLayout s;
            s.rate = 8000;
            s.channels = uint16_t(channels);
            s.bits = uint16_t(bits);
            s.data = QByteArray(bytes, '\x05');
            refused(name, makeWav(s), text, kHush, shown);
        }
        accepted("exactly one second", stereo(8000, 8000), 37, 8000, 8000, "演奏時間 0分 1秒 ");
        {
            // 176402 bytes: 44100 frames of play time, 44101 held, the last
            // one half from the two bytes after the chunk.
            WavLayout s;
            s.data = frameBytes(patternFrames(44100)) + QByteArray("\x01\x02", 2);
            s.trailer = QByteArray("\x03\x04", 2);
            accepted("data size 176402", makeWav(s), 37, 44100, 44101, "演奏時間 0分 1秒 ");
        }
        {
            QByteArray foreign = QByteArray(20, 'x') + "data";
            putU32(foreign, 32000);
            foreign += QByteArray(32000, '\x07');
            refused("tag before offset 28", foreign, QStringLiteral("ヘッダーが短すぎる"), kDrive);
        }
        {
            WavLayout s;
            s.rate = 8000;
            s.data = frameBytes(patternFrames(12000));
            s.dataSize = 16000 * 4;
            accepted("truncated data: the rest is silence", makeWav(s), 37, 8000, 16000, "演奏時間 0分 2秒 ");
            // The file ends one byte into the data size: the missing bytes count as zero.
            refused("truncated inside the data size", makeWav(s).left(41), kShortMsg, kHush, "/8000|演奏時間 0分 0秒 ");
        }
        {
            WavLayout s;
            s.rate = 0;
            s.data = frameBytes(patternFrames(100));
            refused("rate 0", makeWav(s), QStringLiteral("サンプリング周波数が0"), kDrive);
            s.rate = 0x80000000u;
            refused("rate beyond 32-bit signed", makeWav(s), QStringLiteral("サンプリング周波数 2147483648Hz"), kDrive);
        }
        refused("empty file", QByteArray(), kHeaderMsg, kHush);
        refused("a directory", QByteArray(), QStringLiteral("フォルダー"), kDrive, "", Directory);
        refused("parent is a regular file", QByteArray(), QStringLiteral("ファイルが見つかりません"), kDrive, "",
                UnderRegularFile);
        refused("a FIFO", QByteArray(), QStringLiteral("通常のファイルではない"), kDrive, "", Fifo);
        refused("missing file", QByteArray(), QStringLiteral("ファイルが見つかりません"), kDrive, "", Missing);

        // Files cut short, written by odd recorders, or claiming what they do not hold.
        {
            const QByteArray full = stereo(8000, 8000);
            refused("cut inside the RIFF tag", full.left(3), kHeaderMsg, kHush);
            refused("cut inside the format fields", full.left(30), kHeaderMsg, kHush);
            refused("cut inside the tag", full.left(38), kHeaderMsg, kHush);
            refused("cut right after the tag", full.left(40), kShortMsg, kHush, "/8000|演奏時間 0分 0秒 ");
        }
        {
            // The tag at offset 250 and the file ending 3 bytes into the data
            // size 0x007D00: one second claimed, none of it in the file.
            WavLayout s;
            s.rate = 8000;
            s.chunksBeforeData = rawChunk("LIST", 206);
            s.dataSize = 32000;
            const QByteArray cut = makeWav(s).left(257);
            accepted("tag in the last bytes: a second of silence", cut, 251, 8000, 8000, "演奏時間 0分 1秒 ");
            refused("tag as the last 4 bytes", cut.left(254), kShortMsg, kHush, "/8000|演奏時間 0分 0秒 ");
        }
        {
            // A recording whose writer never came back to fill in the sizes.
            WavLayout s;
            s.rate = 8000;
            s.data = frameBytes(patternFrames(8000 * 3));
            s.dataSize = 0;
            s.riffSize = 0;
            refused("half-written: sizes still 0", makeWav(s), kShortMsg, kHush, "/8000|演奏時間 0分 0秒 ");
        }
        for (const auto& [name, size, held] : {std::tuple{"data size 32001", 32001u, qint64(8000)},
                                               std::tuple{"data size 32003", 32003u, qint64(8001)}}) {
            // 32003 bytes: 8000.75 frames of play time round to 8001, the bound
            // 7999.75 to 8000, so the last frame takes one byte after the chunk.
            WavLayout s;
            s.rate = 8000;
            s.data = frameBytes(patternFrames(8001)).left(qsizetype(size));
            s.trailer = QByteArray("\x0a\x0b\x0c", 3);
            accepted(name, makeWav(s), 37, 8000, held, "演奏時間 0分 1秒 ");
        }
        {
            // An odd chunk without its pad byte puts the frames at odd offsets.
            WavLayout s;
            s.rate = 8000;
            s.chunksBeforeData = rawChunk("LIST", 7);
            s.data = frameBytes(patternFrames(8000));
            accepted("odd LIST chunk without pad byte", makeWav(s), 52, 8000, 8000, "演奏時間 0分 1秒 ");
            s.chunksBeforeData = chunk("LIST", QByteArray("INFOabc"));
            accepted("odd LIST chunk with pad byte", makeWav(s), 53, 8000, 8000, "演奏時間 0分 1秒 ");
        }
        {
            WavLayout s;
            s.rate = 8000;
            s.channels = 0;
            s.data = frameBytes(patternFrames(8000));
            refused("zero channels", makeWav(s), kFormatMsg, kHush, "/8000|演奏時間 0分 1秒 ");
            s.channels = 2;
            s.bits = 0;
            refused("zero bits", makeWav(s), kFormatMsg, kHush, "/8000|演奏時間 0分 1秒 ");
        }
        {
            // The largest rate: 2^32 - 1 data bytes are still under a second.
            WavLayout s;
            s.rate = 0x7FFFFFFF;
            s.data = frameBytes(patternFrames(100));
            s.dataSize = 0xFFFFFFFFu;
            refused("rate 2^31 - 1", makeWav(s), kShortMsg, kHush, "/2147483647|演奏時間 0分 0秒 ");
        }
        {
            WavLayout s;
            s.rate = 1;
            s.data = frameBytes(patternFrames(1));
            accepted("1 Hz, one frame", makeWav(s), 37, 1, 1, "演奏時間 0分 1秒 ");
            // 4,194,304 seconds of silence: the ruler is drawn for 69905 minutes.
            s.dataSize = 1u << 24;
            accepted("1 Hz, 2^24 bytes claimed", makeWav(s), 37, 1, qint64(1) << 22, "演奏時間 69905分 4秒 ");
        }
        {
            // 2^31 - 1 bytes claimed by a 100-byte file, and the user answers
            // OK: 2^29 frames (2 GiB), all silence after the file's 56 bytes.
            WavLayout s;
            s.data = QByteArray(56, '\x09');
            s.dataSize = 0x7FFFFFFFu;
            row("2^31 - 1 bytes claimed, OK", makeWav(s))
                << (quint64(1) << 30) << true
                << QStringLiteral("空き容量の半分以上になります\r\n読み込みますか？\r\n空き容量1024MB/ファイルサイズ2048MB")
                << QString() << QString() << QString() << 37 << 44100 << (qint64(1) << 29)
                << QStringLiteral("演奏時間 202分 53秒 ");
        }

        // The memory question weighs what the load takes: a 100-byte file
        // whose header asks for 4 GiB of frames is weighed at 4 GiB.
        {
            WavLayout s;
            s.data = QByteArray(56, '\x09');
            s.dataSize = 0xFFFFFFFFu;
            row("4 GiB header in a 100-byte file, Cancel", makeWav(s))
                << (quint64(1) << 30) << false
                << QStringLiteral("空き容量の半分以上になります\r\n読み込みますか？\r\n空き容量1024MB/ファイルサイズ4096MB")
                << QString() << QString() << QString() << 0 << 0 << qint64(0) << QString();
        }
        const QByteArray seventySeconds = stereo(8000, 8000 * 70); // 2,240,044 bytes
        const QString bigQuestion =
            QStringLiteral("空き容量の半分以上になります\r\n読み込みますか？\r\n空き容量3MB/ファイルサイズ2MB");
        row("over half the memory, OK", seventySeconds)
            << quint64(3) * 1024 * 1024 << true << bigQuestion << QString() << QString() << QString() << 37
            << 8000 << qint64(8000 * 70) << QStringLiteral("演奏時間 1分 10秒 ");
        row("over half the memory, Cancel", seventySeconds)
            << quint64(3) * 1024 * 1024 << false << bigQuestion << QString() << QString() << QString() << 0
            << 0 << qint64(0) << QString();
    }

    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, where);
        QFETCH(quint64, memory);
        QFETCH(bool, answerOk);
        QFETCH(QString, question);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(int, datapos);
        QFETCH(int, rate);
        QFETCH(qint64, held);
        QFETCH(QString, playtime);

        const QString dir = tmp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace('"', '_'));
        QVERIFY(QDir().mkpath(dir));
        QString path = dir + QStringLiteral("/in.wav");
        switch (where) {
        case InFile: QVERIFY(writeFile(path, bytes)); break;
        case Directory: QVERIFY(QDir().mkpath(path)); break;
        case UnderRegularFile:
            QVERIFY(writeFile(dir + QStringLiteral("/plain"), stereo(8000, 8000)));
            path = dir + QStringLiteral("/plain/in.wav");
            break;
        case Fifo: QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0); break;
        case Missing: break;
        }

        WatchingPlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        p.window = &w;
        preload(w, p);
        const QString before = describeWindow(w);
        const FrameArray framesBefore = w.editor().recording().wavdata();

        p.memory = memory;
        p.okCancelAnswers = {answerOk};
        w.fread(path);
        QVERIFY(!QApplication::overrideCursor());

        QList<ShownMessage> msgs = p.messages;
        if (!question.isEmpty()) {
            QVERIFY(!msgs.isEmpty());
            QCOMPARE(msgs.first().text, question);
            QCOMPARE(msgs.first().title, kHush);
            QVERIFY(msgs.first().okCancel);
            msgs.removeFirst();
        }
        if (text.isEmpty()) {
            QCOMPARE(msgs.size(), 0);
        } else {
            QCOMPARE(msgs.size(), 1);
            QCOMPARE(msgs[0].title, title);
            QVERIFY(!msgs[0].okCancel);
            if (title == kDrive) QVERIFY2(msgs[0].text.startsWith(text), qPrintable(msgs[0].text));
            else QCOMPARE(msgs[0].text, text);
            if (!shown.isEmpty()) QCOMPARE(p.label1Seen.last() + '|' + p.label13Seen.last(), shown);
        }

        if (datapos == 0) {
            // Refused, failed or cancelled: the recording in memory, its labels
            // and its undo journal are exactly as before.
            QCOMPARE(describeWindow(w), before);
            QVERIFY(w.editor().recording().wavdata() == framesBefore);
            return;
        }
        QCOMPARE(w.editor().recording().datapos(), datapos);
        QCOMPARE(w.editor().recording().rate(), rate);
        QCOMPARE(qint64(w.editor().recording().wavdata().size()), held);
        // The frames the file holds, then silence; compared without a second
        // copy of a recording that may be gigabytes long.
        const qint64 inFile = std::clamp<qint64>((bytes.size() - (datapos + 7) + 3) / 4, 0, held);
        const FrameArray fromFile = framesOfFile(bytes, datapos, inFile);
        QVERIFY(std::equal(fromFile.begin(), fromFile.end(), w.editor().recording().wavdata().begin()));
        QVERIFY(std::all_of(w.editor().recording().wavdata().begin() + inFile, w.editor().recording().wavdata().end(),
                            [](SampleFrame f) { return f == SampleFrame{}; }));
        QByteArray head = bytes.left(datapos + 7);
        head.resize(datapos + 7, '\0'); // zero where the file ended
        const std::vector<uint8_t>& wavhead = w.editor().recording().wavhead();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(wavhead.data()), qsizetype(wavhead.size())), head);
        QCOMPARE(test::ui(w).Label1->text(), QStringLiteral("/") + QString::number(rate));
        QCOMPARE(test::ui(w).Label13->text(), playtime);
        QCOMPARE(w.windowTitle(), QStringLiteral("Hushpad - ") + QFileInfo(path).absoluteFilePath());
        QCOMPARE(QStringList({test::ui(w).Text2->text(), test::ui(w).Text3->text(), test::ui(w).Text4->text(), test::ui(w).Text5->text()}),
                 QStringList({"0", "0", "0", QString::number(rate)}));
        QCOMPARE(w.editor().state().view, (View{0, 0, 0, rate}));
        QCOMPARE(w.editor().state().selx1, 0);
        // The journal belonged to the previous recording.
        QVERIFY(!w.editor().recording().canUndo());
        QVERIFY(!test::ui(w).Undo->isEnabled());
    }

    // When the frame array cannot be had, the failure box comes and nothing
    // changes. The address space is capped so the 4 GiB request fails at once.
    void allocationFailureEndsInFailureBox()
    {
#ifdef HUSH_ASAN
        QSKIP("AddressSanitizer ends the process on a failed allocation instead of throwing");
#endif
        WavLayout s;
        s.data = QByteArray(56, '\x09');
        s.dataSize = 0xFFFFFFFFu;
        const QString path = tmp.filePath(QStringLiteral("huge-header.wav"));
        QVERIFY(writeFile(path, makeWav(s)));

        WatchingPlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        preload(w, p);
        const QString before = describeWindow(w);

        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray vm = status.readAll();
        const qsizetype at = vm.indexOf("VmSize:");
        QVERIFY(at >= 0);
        const quint64 vmBytes = vm.mid(at + 7, vm.indexOf('\n', at) - at - 7).trimmed().split(' ').first().toULongLong() * 1024;
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        rlimit capped = old;
        capped.rlim_cur = vmBytes + (quint64(1) << 30);
        if (setrlimit(RLIMIT_AS, &capped) != 0) QSKIP("cannot cap the address space here");
        p.memory = quint64(1) << 30;
        p.okCancelAnswers = {true};
        w.fread(path);
        setrlimit(RLIMIT_AS, &old);

        QCOMPARE(p.messages.size(), 2);
        QVERIFY(p.messages[0].okCancel);
        QCOMPARE(p.messages[1].title, kDrive);
        QVERIFY2(p.messages[1].text.startsWith(QStringLiteral("メモリが不足")), qPrintable(p.messages[1].text));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(describeWindow(w), before);
    }

    void openDialog()
    {
        const QString a = tmp.filePath(QStringLiteral("dialog-a.wav"));
        QVERIFY(writeFile(a, stereo(8000, 8000)));
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        w.dialogFileName = QStringLiteral("/somewhere/last.wav");

        // Cancelled: nothing changes and nothing is shown.
        test::ui(w).WREAD->trigger();
        QCOMPARE(p.dialogs.size(), 1);
        QVERIFY(!p.dialogs[0].save);
        QCOMPARE(p.dialogs[0].filter.description, QStringLiteral("WAVEファイル(*.wav)"));
        QCOMPARE(p.dialogs[0].filter.pattern, QStringLiteral("*.wav"));
        QCOMPARE(p.dialogs[0].startName, QStringLiteral("/somewhere/last.wav"));
        QCOMPARE(w.dialogFileName, QStringLiteral("/somewhere/last.wav"));
        QCOMPARE(w.editor().recording().rate(), 0);
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(w.windowTitle(), kHush);

        // Chosen: loaded, and the name is where the next dialog starts.
        p.openAnswers = {a};
        test::ui(w).WREAD->trigger();
        QCOMPARE(w.editor().recording().rate(), 8000);
        QCOMPARE(w.dialogFileName, a);
        test::ui(w).WREAD->trigger();
        QCOMPARE(p.dialogs[2].startName, a);
        QCOMPARE(w.editor().recording().rate(), 8000);
        QVERIFY(p.messages.isEmpty());
    }

    void dropOnWaveform()
    {
        const QString first = tmp.filePath(QStringLiteral("drop-first.wav"));
        const QString second = tmp.filePath(QStringLiteral("drop-second.wav"));
        QVERIFY(writeFile(first, stereo(11025, 11025 * 2)));
        QVERIFY(writeFile(second, stereo(8000, 8000)));
        FakePlatform p;
        p.exeFolder = tmp.path();
        Form4 w(p);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // As a drag from another program arrives: enter, then drop.
        auto drop = [&](QMimeData* data) {
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(test::ui(w).Picture1, &enter);
            QDropEvent ev(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(test::ui(w).Picture1, &ev);
            QCoreApplication::processEvents();
        };

        QMimeData text;
        text.setText(QStringLiteral("not a file"));
        drop(&text);
        QCOMPARE(w.editor().recording().rate(), 0);
        QVERIFY(p.messages.isEmpty());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        drop(&files);
        QTRY_COMPARE(w.editor().recording().rate(), 11025);
        QCOMPARE(w.editor().recording().wavdata().size(), size_t(11025 * 2));
        QCOMPARE(w.windowTitle(), QStringLiteral("Hushpad - ") + first);
        QVERIFY(p.messages.isEmpty());
    }
};

QTEST_MAIN(TestWavLoad)
#include "tst_wavload.moc"
