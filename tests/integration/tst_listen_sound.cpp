// The 試聴 menu of a real window against the private PulseAudio server: the
// window makes its own stream, the monitor hears the view with its roll bit
// for bit while the window goes on taking input, and with no server one
// message tells why.
#include "pulsetest.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/wavgen.h"
#include "ui/form4.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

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
        w->setView({0, 1, 0, kSinkRate / 2}, Form4::ViewBoxes::All);
        w->roll05->trigger();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) qFatal("window not active");
    }
};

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
        win.w->audition->trigger();
        QVERIFY(win.w->stopplay->isEnabled());

        // While it plays the cursor moves and a text box takes typing.
        QTRY_VERIFY_WITH_TIMEOUT(win.w->playCursor->isVisible(), 2000);
        win.w->Text2->setFocus();
        QTest::keyClicks(win.w->Text2, QStringLiteral("12"));
        QVERIFY(win.w->Text2->text().endsWith(QStringLiteral("12")));
        QVERIFY(win.w->stopplay->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!win.w->stopplay->isEnabled(), 5000);
        std::this_thread::sleep_for(150ms);
        const std::vector<int16_t> recorded = monitor.stop();
        QVERIFY(win.fake.messages.isEmpty());
        const std::vector<int16_t> expected =
            interleaved(std::span(win.noise).subspan(kSinkRate / 2, size_t(kSinkRate) * 3 / 2));
        QVERIFY2(findFrames(recorded, expected) >= 0, qPrintable(whereItBreaks(recorded, expected)));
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
        QVERIFY(!win.w->stopplay->isEnabled());
    }
};

QTEST_MAIN(TestListenSound)
#include "tst_listen_sound.moc"
