// The two excerpt buttons on a real window with a scripted platform: which
// frames reach tmpdata.wav, where it goes, what is played, and every refusal.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "wav/wavheader.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;
using namespace hush::test;

namespace {

constexpr int kRate = 1000;
constexpr size_t kFrames = 65000; // 65 seconds at kRate

// Also notes, while the sound plays, whether the pointer is the hourglass,
// and can give the window one click to see whether it is taken once the
// sound has ended.
class WatchingPlatform : public FakePlatform {
public:
    QPushButton* clickDuringPlay = nullptr;
    QList<bool> waitCursorShown;

    bool playWavSync(const QString& path, QString* error) override
    {
        const QCursor* c = QApplication::overrideCursor();
        waitCursorShown.append(c && c->shape() == Qt::WaitCursor);
        if (clickDuringPlay) {
            const QPointF at = QRectF(clickDuringPlay->rect()).center();
            for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                QCoreApplication::postEvent(clickDuringPlay,
                                            new QMouseEvent(type, at, clickDuringPlay->mapToGlobal(at),
                                                            Qt::LeftButton, held, Qt::NoModifier));
            }
            clickDuringPlay = nullptr;
        }
        return FakePlatform::playWavSync(path, error);
    }
};

// A window with a 65-second recording at 1000 frames a second loaded (or
// nothing, when asked).
struct Fixture {
    QTemporaryDir dir;
    WatchingPlatform fake;
    std::unique_ptr<Form4> w;

    explicit Fixture(bool loaded = true)
    {
        fake.exeFolder = dir.filePath("bin");
        QDir().mkpath(fake.exeFolder);
        w = std::make_unique<Form4>(fake);
        if (loaded && !loadFrames(*w, dir.path(), patternFrames(kFrames), kRate)) qFatal("recording not loaded");
    }

    void view(int32_t min, int32_t sec, int32_t off, int32_t scale)
    {
        w->editor().setView({min, sec, off, scale}, ViewBoxes::All);
    }

    QString excerptPath() const { return QDir(fake.exeFolder).filePath("tmpdata.wav"); }

    // makehead of the count frames from first, then those frames.
    QByteArray expectedFile(int64_t first, int64_t count) const
    {
        const auto h = makehead(w->editor().recording().wavhead(), uint32_t(count * 4));
        const FrameArray& frames = w->editor().recording().wavdata();
        const FrameArray part(frames.begin() + first, frames.begin() + first + count);
        return QByteArray(reinterpret_cast<const char*>(h->data()), 44) + frameBytes(part);
    }
};

// Points XDG_STATE_HOME somewhere for one test.
struct StateHome {
    bool had = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    QByteArray old = qgetenv("XDG_STATE_HOME");
    explicit StateHome(const QString& path) { qputenv("XDG_STATE_HOME", QFile::encodeName(path)); }
    ~StateHome()
    {
        if (had)
            qputenv("XDG_STATE_HOME", old);
        else
            qunsetenv("XDG_STATE_HOME");
    }
};

} // namespace

class TestForm4Excerpt : public QObject {
    Q_OBJECT
private slots:
    // The part of the view inside the recording is written and played.
    void exportPlaysTheView_data()
    {
        QTest::addColumn<QList<int>>("view"); // min, sec, offset, width
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("first second") << QList<int>{0, 0, 0, 1000} << 0 << 1000;
        QTest::newRow("1 min 2 s 3") << QList<int>{1, 2, 3, 500} << 62003 << 500;
        QTest::newRow("seconds past 59, offset past the rate") << QList<int>{0, 61, 1500, 10} << 62500 << 10;
        QTest::newRow("whole recording") << QList<int>{0, 0, 0, int(kFrames)} << 0 << int(kFrames);
        QTest::newRow("runs past the end") << QList<int>{1, 4, 900, 1000} << 64900 << 100;
        QTest::newRow("starts before the start") << QList<int>{0, 0, -100, 300} << 0 << 200;
        QTest::newRow("last frame") << QList<int>{0, 0, int(kFrames) - 1, 1} << int(kFrames) - 1 << 1;
    }
    void exportPlaysTheView()
    {
        QFETCH(QList<int>, view);
        QFETCH(int, first);
        QFETCH(int, count);
        Fixture f;
        f.view(view[0], view[1], view[2], view[3]);
        f.w->Command6_Click();

        QCOMPARE(f.fake.messages.size(), 0);
        QCOMPARE(f.w->editor().state().tmppath, f.excerptPath());
        QCOMPARE(f.fake.played, QStringList{f.excerptPath()});
        QCOMPARE(f.fake.playedBytes.first(), f.expectedFile(first, count));
        QCOMPARE(f.fake.waitCursorShown, QList<bool>{true});
        QVERIFY(!QApplication::overrideCursor());
    }

    void nothingLoadedDoesNothing()
    {
        Fixture f(false);
        f.view(0, 0, 0, 1000);
        f.w->Command6_Click();
        QVERIFY(f.fake.messages.isEmpty());
        QVERIFY(f.fake.played.isEmpty());
        QVERIFY(!QFile::exists(f.excerptPath()));
    }

    void noFramesInViewIsRefused_data()
    {
        QTest::addColumn<QList<int>>("view");
        QTest::newRow("width 0") << QList<int>{0, 1, 0, 0};
        QTest::newRow("negative width") << QList<int>{0, 1, 0, -5};
        QTest::newRow("after the end") << QList<int>{1, 5, 0, 1000};
        QTest::newRow("before the start") << QList<int>{0, 0, -2000, 1000};
        QTest::newRow("start beyond 32 bits") << QList<int>{2000000000, 0, 0, 1000};
    }
    void noFramesInViewIsRefused()
    {
        QFETCH(QList<int>, view);
        Fixture f;
        QVERIFY(writeFile(f.excerptPath(), "earlier"));
        f.view(view[0], view[1], view[2], view[3]);
        f.w->Command6_Click();
        QCOMPARE(f.fake.messages.size(), 1);
        QVERIFY(f.fake.messages[0].text.startsWith("スケール内に出力できる波形がありません。"));
        QCOMPARE(f.fake.messages[0].title, "Hushpad");
        QVERIFY(f.fake.played.isEmpty());
        QCOMPARE(readFile(f.excerptPath()), QByteArray("earlier"));
    }

    void unwritableProgramFolderUsesStateFolder()
    {
        Fixture f;
        QVERIFY(writeFile(f.dir.filePath("plain"), "x"));
        f.fake.exeFolder = f.dir.filePath("plain/bin"); // under a regular file
        StateHome home(f.dir.filePath("state"));
        f.view(0, 0, 0, 1000);
        f.w->Command6_Click();

        const QString path = f.dir.filePath("state/hushpad/tmpdata.wav");
        QCOMPARE(f.w->editor().state().tmppath, path);
        QCOMPARE(f.fake.played, QStringList{path});
        QCOMPARE(f.fake.playedBytes.first(), f.expectedFile(0, 1000));

        f.w->Command7_Click();
        QCOMPARE(f.fake.played, (QStringList{path, path}));
    }

    void noWritableFolderIsReported()
    {
        Fixture f;
        QVERIFY(writeFile(f.dir.filePath("plain"), "x"));
        f.fake.exeFolder = f.dir.filePath("plain/bin");
        StateHome home(f.dir.filePath("plain/state"));
        f.view(0, 0, 0, 1000);
        f.w->Command6_Click();
        QCOMPARE(f.fake.messages.size(), 1);
        QVERIFY(f.fake.messages[0].text.startsWith("WAV出力中にエラーが発生しました。"));
        QCOMPARE(f.fake.messages[0].title, "Hushpad");
        QVERIFY(f.fake.played.isEmpty());
    }

    void playbackFailureIsReported()
    {
        Fixture f;
        f.fake.playSucceeds = false;
        f.fake.playError = "サウンドサーバーに接続できません。";
        f.view(0, 0, 0, 1000);
        f.w->Command6_Click();
        f.w->Command7_Click();
        QCOMPARE(f.fake.played.size(), 2);
        QCOMPARE(f.fake.messages.size(), 2);
        for (const auto& m : f.fake.messages) {
            QCOMPARE(m.text, "WAVファイルを再生できませんでした。\r\nサウンドサーバーに接続できません。");
            QCOMPARE(m.title, "Hushpad");
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // "再生" plays the file as exported, not the frames as they are now.
    void replayPlaysTheExportedFile()
    {
        Fixture f;
        f.view(0, 3, 0, 1000);
        const QByteArray exported = f.expectedFile(3000, 1000);
        f.w->Command6_Click();
        test::ui(*f.w).leftch->trigger();
        test::ui(*f.w).rightch->trigger();
        QVERIFY(f.expectedFile(3000, 1000) != exported);
        f.w->Command7_Click();
        QCOMPARE(f.fake.played, (QStringList{f.excerptPath(), f.excerptPath()}));
        QCOMPARE(f.fake.playedBytes[0], exported);
        QCOMPARE(f.fake.playedBytes[1], exported);
        QCOMPARE(f.fake.waitCursorShown, (QList<bool>{true, true}));
    }

    // An excerpt left by an earlier run plays with nothing loaded.
    void replayNeedsNoRecording()
    {
        Fixture f(false);
        WavLayout layout;
        layout.data = frameBytes(patternFrames(10));
        const QByteArray earlier = makeWav(layout);
        QVERIFY(writeFile(f.excerptPath(), earlier));
        f.w->Command7_Click();
        QCOMPARE(f.fake.played, QStringList{f.excerptPath()});
        QCOMPARE(f.fake.playedBytes.first(), earlier);
    }

    void replayWithoutExcerptIsReported()
    {
        Fixture f;
        f.w->Command7_Click();
        QVERIFY(f.fake.played.isEmpty());
        QCOMPARE(f.fake.messages.size(), 1);
        QVERIFY(f.fake.messages[0].text.startsWith("再生するWAVファイルがありません。"));
        QCOMPARE(f.fake.messages[0].title, "Hushpad");
    }

    // A click given while the sound played is not taken afterwards.
    void clicksDuringPlaybackAreDropped()
    {
        Fixture f;
        f.fake.clickDuringPlay = test::ui(*f.w).Command7;
        f.view(0, 0, 0, 1000);
        f.w->Command6_Click();
        QCoreApplication::processEvents();
        QCOMPARE(f.fake.played.size(), 1);
        QVERIFY(f.fake.messages.isEmpty());
    }
};

QTEST_MAIN(TestForm4Excerpt)
#include "tst_form4_excerpt.moc"
