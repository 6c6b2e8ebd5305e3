// Faults injected into the commands that write or read the user's files,
// through the real window: a full disk at several points of a save, of the
// undo journal and of the excerpt, folders that cannot be written (read-only
// bind mounts in the test's own mount namespace), a save onto a folder, a
// journal damaged between an erase and its Undo, and a sound server that is
// gone (scripted, and the real player against a dead socket). Every row checks the message, that every
// file that existed before is byte for byte as it was (SHA-256 of the whole
// tree, which also shows that no temporary file was left), and the recording
// in memory: unchanged, or exactly what the command is meant to make of it.
#include "edit/erase.h"
#include "platform/pulseplayer.h"
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/faults.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "files/replacefile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hush;
using namespace hush::test;

namespace {

// Set by main() before any thread exists: the test runs in a mount namespace
// of its own, so it may bind folders read-only (a read-only folder stops root
// too, where file modes do not).
bool g_privateMounts = false;

// A socket file that nothing listens on any more: a sound server that died.
bool makeDeadSocket(const QString& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (size_t(name.size()) >= sizeof(addr.sun_path)) return false;
    std::copy(name.begin(), name.end(), addr.sun_path);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return bound;
}

// The scripted desktop, or, when asked, the real player for the sound.
class Desktop : public FakePlatform {
public:
    bool realPlayer = false;
    bool playWavSync(const QString& path, QString* error) override
    {
        if (!realPlayer) return FakePlatform::playWavSync(path, error);
        played.append(path);
        return playWavFile(path, error);
    }
};

const QString kHush = QStringLiteral("Hushpad");
const QString kSaveFailed =
    QStringLiteral("ファイル保存中にエラーが発生しました。\r\n保存ファイルが使用中か確認してください。");

// 8000 Hz, two seconds, the left channel a pattern and the right one silent,
// as in a mono transfer into one channel: a journal checked only against the
// channel an erase leaves alone learns nothing from silence.
constexpr int kRate = 8000;
constexpr int kFrames = 16000;
FrameArray recording()
{
    FrameArray f = patternFrames(kFrames);
    for (SampleFrame& s : f) s.right = 0;
    return f;
}
QByteArray recordingFile()
{
    WavLayout s;
    s.rate = kRate;
    s.data = frameBytes(recording());
    return makeWav(s);
}

// The erase every row starts from (left, frames 100 to 899) and the one the
// journal rows try (left, frames 1000 to 4999: a 16000-byte journal).
constexpr int kFirstStart = 100, kFirstCount = 800;
constexpr int kSecondStart = 1000, kSecondCount = 4000;
constexpr int kJournalBytes = kSecondCount * 4;

FrameArray erasedLeft(FrameArray f, int start, int count)
{
    edit::eraseChannel(std::span(f).subspan(size_t(start), size_t(count)), Channel::Left, edit::Method::Log, 2,
                       0);
    return f;
}

enum Action {
    SaveWithLimit,     // save over the loaded file with a file size limit of `limit` bytes
    SaveReadOnly,      // save `target` in the read-only music folder
    SaveOntoFolder,    // save onto a folder that holds a file
    EraseWithLimit,    // the second erase with a file size limit of `limit` bytes
    EraseExeReadOnly,  // the second erase with the program's folder read-only
    EraseNoFolder,     // the second erase with the program's and the state folder read-only
    UndoDamaged,       // Undo after the journal was changed as `damage` says
    ExcerptWithLimit,  // WAV出力 of frames 1000 to 4999 with a file size limit of `limit` bytes
    ExcerptNoFolder,   // WAV出力 with the program's and the state folder read-only
    ExcerptNoSound,    // WAV出力 with the sound server gone: `damage` "scripted" or "dead socket"
};

// What the recording in memory must be after the command.
enum Outcome { Unchanged, SecondErase };

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    // One window with a loaded recording, one erase done and its journal on
    // disk, in a tree of its own: music/ (the loaded file, an older save and a
    // folder), exe/ (the program's folder), state/ (XDG_STATE_HOME).
    struct Desk {
        QTemporaryDir root;
        Desktop fake;
        std::unique_ptr<EnvVar> state;
        std::unique_ptr<Form4> form;
        QString music, exe, stateDir, in;

        Desk()
        {
            music = root.filePath(QStringLiteral("music"));
            exe = root.filePath(QStringLiteral("exe"));
            stateDir = root.filePath(QStringLiteral("state"));
            in = music + QStringLiteral("/in.wav");
            QDir().mkpath(music + QStringLiteral("/folder.wav"));
            QDir().mkpath(exe);
            QDir().mkpath(stateDir);
            writeFile(in, recordingFile());
            writeFile(music + QStringLiteral("/older.wav"), QByteArray(3000, 'o'));
            writeFile(music + QStringLiteral("/folder.wav/inside.txt"), "kept");
            writeFile(exe + QStringLiteral("/tmpdata.wav"), "an earlier excerpt");
            state = std::make_unique<EnvVar>("XDG_STATE_HOME", QFile::encodeName(stateDir));
            fake.exeFolder = exe;
            form = std::make_unique<Form4>(fake);
            form->fread(in);
            erase(kFirstStart, kFirstCount);
        }
        void erase(int start, int count)
        {
            form->editor().setView({0, 0, start, count}, ViewBoxes::All);
            test::ui(*form).leftch->trigger();
        }
        void excerpt(int start, int count)
        {
            form->editor().setView({0, 0, start, count}, ViewBoxes::All);
            test::ui(*form).Command6->click();
        }
        void save(const QString& path)
        {
            fake.saveAnswers = {path};
            test::ui(*form).WSAVE->trigger();
        }
    };

private slots:
    void fault_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("damage"); // a save's target, what is done to the journal, how the sound is gone
        QTest::addColumn<QString>("says");   // a part of the one message; empty: no message
        QTest::addColumn<QStringList>("changed"); // files the command is meant to write
        QTest::addColumn<int>("outcome");

        const QString journalFailed = QStringLiteral("Undo用ファイル(undo.dat)を書き込めませんでした");
        // A failed save or excerpt names the system's reason after its text.
        const auto because = [](const QString& text, int error) {
            return text + QStringLiteral("\r\n詳細: ") + QString::fromLocal8Bit(std::strerror(error));
        };
        const QString saveFull = because(kSaveFailed, EFBIG);
        const QString saveReadOnly = because(kSaveFailed, EROFS);
        const qint64 fileBytes = 44 + kFrames * 4;
        auto row = [](const char* name, Action a, qint64 limit, const QString& damage, const QString& says,
                      const QStringList& changed, Outcome o) {
            QTest::newRow(name) << int(a) << limit << damage << says << changed << int(o);
        };
        row("save over the loaded file, disk full at 0 bytes", SaveWithLimit, 0, {}, saveFull, {}, Unchanged);
        row("save over the loaded file, disk full inside the header", SaveWithLimit, 20, {}, saveFull, {},
            Unchanged);
        row("save over the loaded file, disk full mid-frames", SaveWithLimit, 44 + 32000, {}, saveFull, {},
            Unchanged);
        row("save over the loaded file, one byte short", SaveWithLimit, fileBytes - 1, {}, saveFull, {},
            Unchanged);
        row("save over the loaded file, exactly enough room", SaveWithLimit, fileBytes, {},
            QStringLiteral("保存しました"), {QStringLiteral("music/in.wav")}, Unchanged);
        row("save a new file into a read-only folder", SaveReadOnly, 0, QStringLiteral("new.wav"), saveReadOnly, {},
            Unchanged);
        row("save over a file in a read-only folder", SaveReadOnly, 0, QStringLiteral("older.wav"),
            kSaveFailed + QStringLiteral("\r\n詳細: "), {}, Unchanged);
        row("save onto a folder", SaveOntoFolder, 0, {}, kSaveFailed + QStringLiteral("\r\n詳細: "), {}, Unchanged);

        row("journal, disk full at 0 bytes", EraseWithLimit, 0, {}, journalFailed, {}, Unchanged);
        row("journal, one record short", EraseWithLimit, kJournalBytes - 4, {}, journalFailed, {}, Unchanged);
        row("journal, one byte short", EraseWithLimit, kJournalBytes - 1, {}, journalFailed, {}, Unchanged);
        row("journal, exactly enough room", EraseWithLimit, kJournalBytes, {}, {}, {QStringLiteral("exe/undo.dat")},
            SecondErase);
        row("journal, program folder read-only: the state folder takes it", EraseExeReadOnly, 0, {}, {},
            {QStringLiteral("state/hushpad"), QStringLiteral("state/hushpad/undo.dat")}, SecondErase);
        row("journal, program and state folder read-only", EraseNoFolder, 0, {},
            QStringLiteral("置けるフォルダがありません"), {}, Unchanged);

        row("undo, a sample of the erased channel changed in the journal", UndoDamaged, 0,
            QStringLiteral("erased"), QStringLiteral("書き換えられています"), {}, Unchanged);
        row("undo, a sample of the other channel changed in the journal", UndoDamaged, 0, QStringLiteral("other"),
            QStringLiteral("一致しません"), {}, Unchanged);
        row("undo, journal overwritten by another window's erase", UndoDamaged, 0, QStringLiteral("another"),
            QStringLiteral("書き換えられています"), {}, Unchanged);
        row("undo, journal replaced by a folder", UndoDamaged, 0, QStringLiteral("folder"),
            QStringLiteral("読み込めません"), {}, Unchanged);

        const QString excerptFailed = QStringLiteral("WAV出力中にエラーが発生しました。");
        const qint64 excerptBytes = 44 + kSecondCount * 4;
        const QStringList excerpt{QStringLiteral("exe/tmpdata.wav")};
        const QString excerptFull = because(QStringLiteral("に書き込めません。"), EFBIG);
        row("excerpt, disk full at 0 bytes", ExcerptWithLimit, 0, {}, excerptFull, {}, Unchanged);
        row("excerpt, disk full mid-frames", ExcerptWithLimit, 44 + 8000, {}, excerptFull, {}, Unchanged);
        row("excerpt, one byte short", ExcerptWithLimit, excerptBytes - 1, {}, excerptFull, {}, Unchanged);
        row("excerpt, exactly enough room", ExcerptWithLimit, excerptBytes, {}, {}, excerpt, Unchanged);
        row("excerpt, program and state folder read-only", ExcerptNoFolder, 0, {}, excerptFailed, {}, Unchanged);
        row("excerpt, sound server gone", ExcerptNoSound, 0, QStringLiteral("scripted"),
            QStringLiteral("WAVファイルを再生できませんでした。"), excerpt, Unchanged);
        row("excerpt, real player, sound server socket dead", ExcerptNoSound, 0, QStringLiteral("dead socket"),
            QStringLiteral("サウンドサーバーに接続できません"), excerpt, Unchanged);
    }

    void fault()
    {
        QFETCH(int, action);
        QFETCH(qint64, limit);
        QFETCH(QString, damage);
        QFETCH(QString, says);
        QFETCH(QStringList, changed);
        QFETCH(int, outcome);

        const bool needsMounts = action == SaveReadOnly || action == EraseExeReadOnly || action == EraseNoFolder ||
                                 action == ExcerptNoFolder;
        if (needsMounts && !g_privateMounts) QSKIP("no mount namespace of its own here (needs CAP_SYS_ADMIN)");

        Desk d;
        QVERIFY(d.root.isValid());
        const FrameArray first = erasedLeft(recording(), kFirstStart, kFirstCount);
        QCOMPARE(d.form->editor().recording().wavdata(), first);
        QVERIFY(d.fake.messages.isEmpty());
        QVERIFY(test::ui(*d.form).Undo->isEnabled());
        const QString log = test::ui(*d.form).Text1->toPlainText();
        const QString journal = d.exe + QStringLiteral("/undo.dat");

        if (action == UndoDamaged) {
            QFile j(journal);
            if (damage == QLatin1String("erased") || damage == QLatin1String("other")) {
                QByteArray b = readFile(journal);
                b[4 * 10 + (damage == QLatin1String("erased") ? 0 : 2)] ^= 1;
                QVERIFY(writeFile(journal, b));
            } else if (damage == QLatin1String("another")) {
                // A second window on the same file, sharing the program's
                // folder, erases as many frames elsewhere.
                FakePlatform otherFake;
                otherFake.exeFolder = d.exe;
                Form4 other(otherFake);
                other.fread(d.in);
                other.editor().setView({0, 0, 2000, kFirstCount}, ViewBoxes::All);
                test::ui(other).leftch->trigger();
                QCOMPARE(readFile(journal).size(), qsizetype(kFirstCount * 4));
            } else if (damage == QLatin1String("folder")) {
                QVERIFY(j.remove());
                QVERIFY(QDir().mkpath(journal));
            }
        }

        waitForRetiredFiles();
        const QMap<QString, QByteArray> before = treeHashes(d.root.path());
        {
            std::unique_ptr<FileSizeLimit> diskFull;
            std::vector<std::unique_ptr<ReadOnlyFolder>> readOnly;
            auto makeReadOnly = [&](const QString& dir) {
                readOnly.push_back(std::make_unique<ReadOnlyFolder>(dir));
                return readOnly.back()->ok();
            };
            switch (Action(action)) {
            case SaveWithLimit:
                diskFull = std::make_unique<FileSizeLimit>(rlim_t(limit));
                d.save(d.in);
                break;
            case SaveReadOnly:
                QVERIFY(makeReadOnly(d.music));
                d.save(d.music + '/' + damage);
                break;
            case SaveOntoFolder:
                d.save(d.music + QStringLiteral("/folder.wav"));
                break;
            case EraseWithLimit:
                diskFull = std::make_unique<FileSizeLimit>(rlim_t(limit));
                d.erase(kSecondStart, kSecondCount);
                break;
            case EraseNoFolder:
                QVERIFY(makeReadOnly(d.stateDir));
                [[fallthrough]];
            case EraseExeReadOnly:
                QVERIFY(makeReadOnly(d.exe));
                d.erase(kSecondStart, kSecondCount);
                break;
            case UndoDamaged:
                test::ui(*d.form).Undo->trigger();
                break;
            case ExcerptWithLimit:
                diskFull = std::make_unique<FileSizeLimit>(rlim_t(limit));
                d.excerpt(kSecondStart, kSecondCount);
                break;
            case ExcerptNoFolder:
                QVERIFY(makeReadOnly(d.exe));
                QVERIFY(makeReadOnly(d.stateDir));
                d.excerpt(kSecondStart, kSecondCount);
                break;
            case ExcerptNoSound: {
                std::unique_ptr<EnvVar> server, config;
                if (damage == QLatin1String("dead socket")) {
                    QTemporaryDir pulse;
                    QVERIFY(makeDeadSocket(pulse.filePath(QStringLiteral("native"))));
                    QVERIFY(writeFile(pulse.filePath(QStringLiteral("client.conf")), "autospawn = no\n"));
                    server = std::make_unique<EnvVar>(
                        "PULSE_SERVER", "unix:" + QFile::encodeName(pulse.filePath(QStringLiteral("native"))));
                    config = std::make_unique<EnvVar>("PULSE_CLIENTCONFIG",
                                                      QFile::encodeName(pulse.filePath(QStringLiteral("client.conf"))));
                    d.fake.realPlayer = true;
                    d.excerpt(kSecondStart, kSecondCount);
                } else {
                    d.fake.playSucceeds = false;
                    d.excerpt(kSecondStart, kSecondCount);
                }
                break;
            }
            }
        }

        // The message. A save onto the loaded file first asks whether to
        // replace it (answered OK).
        if (!d.fake.messages.isEmpty() && d.fake.messages[0].okCancel &&
            d.fake.messages[0].text == QStringLiteral("読み込んだ元のファイルを上書きします。よろしいですか？"))
            d.fake.messages.removeFirst();
        if (says.isEmpty()) {
            QVERIFY2(d.fake.messages.isEmpty(), qPrintable(d.fake.messages.value(0).text));
        } else {
            QCOMPARE(d.fake.messages.size(), 1);
            QVERIFY2(d.fake.messages[0].text.contains(says), qPrintable(d.fake.messages[0].text));
            QCOMPARE(d.fake.messages[0].title, kHush);
        }

        // The files: those the command is meant to write, and no other (once
        // a replaced file's hidden name is gone).
        waitForRetiredFiles();
        QMap<QString, QByteArray> after = treeHashes(d.root.path());
        QMap<QString, QByteArray> kept = before;
        for (const QString& f : changed) {
            QVERIFY2(after.contains(f), qPrintable(f));
            after.remove(f);
            kept.remove(f);
        }
        QCOMPARE(after, kept);

        // The recording in memory.
        const FrameArray second = erasedLeft(first, kSecondStart, kSecondCount);
        QVERIFY(d.form->editor().recording().wavdata() == (outcome == SecondErase ? second : first));

        if (action == SaveWithLimit && !changed.isEmpty()) {
            // Saved whole: the loaded file's header and the frames in memory.
            QCOMPARE(readFile(d.in), recordingFile().left(44) + frameBytes(first));
        }
        if (action == ExcerptWithLimit || action == ExcerptNoFolder || action == ExcerptNoSound) {
            // Played only once written whole: the view's frames after the canonical header.
            QCOMPARE(d.fake.played.size(), changed.isEmpty() ? 0 : 1);
            if (!changed.isEmpty()) {
                WavLayout s;
                s.rate = kRate;
                s.data = frameBytes({first.begin() + kSecondStart, first.begin() + kSecondStart + kSecondCount});
                QCOMPARE(readFile(d.exe + QStringLiteral("/tmpdata.wav")), makeWav(s));
            }
            QVERIFY(!QApplication::overrideCursor());
        }
        if (action == UndoDamaged) {
            // Nothing restored from a journal that cannot be trusted, and nothing left to undo.
            QVERIFY(!test::ui(*d.form).Undo->isEnabled());
            QVERIFY(!d.form->editor().recording().canUndo());
            return;
        }
        if (outcome == Unchanged) QCOMPARE(test::ui(*d.form).Text1->toPlainText(), log);

        // Whatever the fault, the last erase that was made can still be undone.
        d.fake.messages.clear();
        test::ui(*d.form).Undo->trigger();
        QCOMPARE(d.fake.messages.size(), 1);
        QCOMPARE(d.fake.messages[0].text, QStringLiteral("Undoしました"));
        QVERIFY(d.form->editor().recording().wavdata() == (outcome == SecondErase ? first : recording()));
    }
};

int main(int argc, char** argv)
{
    // A new mount namespace can only be entered while the process has one thread.
    g_privateMounts = enterPrivateMountNamespace();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFaults t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_faults.moc"
