// The 試聴 menu of a real window against the private PulseAudio server: the
// window makes its own stream, the monitor hears the view with its roll bit
// for bit while the window goes on taking input, and with no server, or one
// that freezes or dies, one message tells why. Commands that change the
// frames, and closing the window, silence the sound and leave no thread.
#include "pulsetest.h"
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/threads.h"
#include "support/wavgen.h"
#include "ui/form4.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <thread>

using namespace hush;
using namespace hush::test;
using namespace std::chrono_literals;

namespace {

struct Window {
    QTemporaryDir dir;
    FakePlatform fake;
    std::unique_ptr<Form4> w;
    FrameArray noise = noiseFrames(kSinkRate * 3, 0x5eed);

    Window()
    {
        fake.exeFolder = dir.path();
        w = std::make_unique<Form4>(fake);
        if (!loadFrames(*w, dir.path(), noise, kSinkRate)) qFatal("recording not loaded");
        w->editor().setView({0, 1, 0, kSinkRate / 2}, ViewBoxes::All);
        test::ui(*w).roll05->trigger();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) qFatal("window not active");
    }

    // What an audition of the view [1 s, 1.5 s) with half a second of roll
    // plays.
    std::vector<int16_t> played() const
    {
        return interleaved(std::span(noise).subspan(kSinkRate / 2, size_t(kSinkRate) * 3 / 2));
    }

    // The monitor hears the next audition whole, and no message comes.
    bool nextAuditionPlays()
    {
        MonitorRecorder monitor;
        if (!monitor.start()) return false;
        const qsizetype told = fake.messages.size();
        test::ui(*w).audition->trigger();
        if (!QTest::qWaitFor([&] { return !test::ui(*w).stopplay->isEnabled(); }, 5000)) return false;
        std::this_thread::sleep_for(150ms);
        const std::vector<int16_t> recorded = monitor.stop();
        if (fake.messages.size() != told) return false;
        if (findFrames(recorded, played()) >= 0) return true;
        qWarning("%s", qPrintable(whereItBreaks(recorded, played())));
        return false;
    }
};

// Waits until the window's play cursor shows, that is until the stream has
// reported frames heard.
bool soundFlows(const Form4& w)
{
    return QTest::qWaitFor([&] { return test::ui(w).playCursor->isVisible(); }, 3000);
}

} // namespace

class TestListenSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run through with_pulseaudio.sh"); }

    void auditionPlaysTheViewWithItsRoll()
    {
        Window win;
        MonitorRecorder monitor;
        QVERIFY(monitor.start());
        test::ui(*win.w).audition->trigger();
        QVERIFY(test::ui(*win.w).stopplay->isEnabled());

        // While it plays the cursor moves and a text box takes typing.
        QTRY_VERIFY_WITH_TIMEOUT(test::ui(*win.w).playCursor->isVisible(), 2000);
        test::ui(*win.w).Text2->setFocus();
        QTest::keyClicks(test::ui(*win.w).Text2, QStringLiteral("12"));
        QVERIFY(test::ui(*win.w).Text2->text().endsWith(QStringLiteral("12")));
        QVERIFY(test::ui(*win.w).stopplay->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!test::ui(*win.w).stopplay->isEnabled(), 5000);
        std::this_thread::sleep_for(150ms);
        const std::vector<int16_t> recorded = monitor.stop();
        QVERIFY(win.fake.messages.isEmpty());
        QVERIFY2(findFrames(recorded, win.played()) >= 0, qPrintable(whereItBreaks(recorded, win.played())));
    }

    // The server freezes or dies mid-sound: the window goes on answering,
    // tells why once, and plays the next audition whole once the server is
    // back.
    void serverTroubleMidSound_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("frozen") << SIGSTOP << QStringLiteral("サウンドサーバーが応答しなくなりました。");
        QTest::newRow("killed") << SIGKILL << QStringLiteral("再生中にサウンドサーバーとの接続が切れました（");
    }
    void serverTroubleMidSound()
    {
        QFETCH(int, signal);
        QFETCH(QString, reason);
        Window win;
        test::ui(*win.w).audition->trigger();
        QVERIFY(soundFlows(*win.w));
        QCOMPARE(kill(serverPid(), signal), 0);

        // The message comes through the window's own event loop, so the
        // window answered all along; it takes typing meanwhile.
        test::ui(*win.w).Text2->setFocus();
        QTest::keyClicks(test::ui(*win.w).Text2, QStringLiteral("34"));
        QVERIFY(test::ui(*win.w).Text2->text().endsWith(QStringLiteral("34")));
        QTRY_COMPARE_WITH_TIMEOUT(win.fake.messages.size(), 1, 4000);
        QVERIFY2(win.fake.messages[0].text.startsWith(QStringLiteral("試聴を再生できませんでした。\r\n") + reason),
                 qPrintable(win.fake.messages[0].text));
        QVERIFY(!test::ui(*win.w).stopplay->isEnabled());
        QVERIFY(!test::ui(*win.w).playCursor->isVisible());
        QTest::qWait(500);
        QCOMPARE(win.fake.messages.size(), 1);

        if (signal == SIGSTOP)
            QCOMPARE(kill(serverPid(), SIGCONT), 0);
        else
            QVERIFY(restartServer());
        win.fake.messages.clear();
        test::ui(*win.w).Picture1->setFocus();
        QVERIFY(win.nextAuditionPlays());
    }

    // A load, an Undo or closing the window in the middle of the sound: the
    // monitor falls silent, no message about the sound comes, and every
    // thread the audition started has ended.
    void commandsMidSoundSilenceIt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("load") << "load";
        QTest::newRow("undo") << "undo";
        QTest::newRow("close") << "close";
    }
    void commandsMidSoundSilenceIt()
    {
        QFETCH(QString, command);
        Window win;
        if (command == "undo") {
            win.w->editor().setView({0, 2, 0, 500}, ViewBoxes::All);
            win.w->leftch_Click();
            win.w->editor().setView({0, 1, 0, kSinkRate / 2}, ViewBoxes::All);
        }
        QTRY_VERIFY_WITH_TIMEOUT(win.w->editor().clicks().complete(), 10000);
        const qsizetype told = win.fake.messages.size();
        const int threads = threadCount();

        MonitorRecorder monitor;
        QVERIFY(monitor.start());
        test::ui(*win.w).audition->trigger();
        QVERIFY(soundFlows(*win.w));
        if (command == "load")
            QVERIFY(loadFrames(*win.w, win.dir.path(), noiseFrames(kSinkRate * 2, 7), kSinkRate,
                               QStringLiteral("other.wav")));
        else if (command == "undo")
            win.w->Undo_Click();
        else
            win.w.reset();
        QTest::qWait(200);
        const size_t settled = monitor.recordedSamples();
        QTest::qWait(300);
        const std::vector<int16_t> recorded = monitor.stop();

        QVERIFY2(allZero(recorded, settled), "sound goes on after the command");
        QVERIFY2(!allZero(recorded, 0), "nothing was heard before it");
        if (win.w) {
            QVERIFY(!test::ui(*win.w).stopplay->isEnabled());
            QCOMPARE(win.fake.messages.size(), told + (command == "undo" ? 1 : 0));
            QTRY_VERIFY_WITH_TIMEOUT(win.w->editor().clicks().complete(), 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threads, 2000);
    }

    void noServerIsToldOnce()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("client.conf"), "autospawn = no\n"));
        EnvVar server("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath("no-such-socket")));
        EnvVar config("PULSE_CLIENTCONFIG", QFile::encodeName(dir.filePath("client.conf")));
        Window win;
        win.w->audition_Click();
        QTRY_COMPARE_WITH_TIMEOUT(win.fake.messages.size(), 1, 3000);
        QTest::qWait(200);
        QCOMPARE(win.fake.messages.size(), 1);
        QVERIFY2(win.fake.messages[0].text.startsWith(
                     QStringLiteral("試聴を再生できませんでした。\r\nサウンドサーバーに接続できません（")),
                 qPrintable(win.fake.messages[0].text));
        QVERIFY(!test::ui(*win.w).stopplay->isEnabled());
    }
};

QTEST_MAIN(TestListenSound)
#include "tst_listen_sound.moc"
