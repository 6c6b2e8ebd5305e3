// The real player against a real sound server: the private PulseAudio that
// with_pulseaudio.sh starts, whose null sink "hushsink" runs at s16le, stereo,
// 44100 Hz, so an excerpt in that format reaches the sink's monitor unchanged.
// Also what the player does when there is no server, or the server stops
// answering before or during playback.
#include "platform/pulseplayer.h"
#include "pulsetest.h"
#include "support/wavgen.h"
#include "wav/excerpt.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <sndfile.h>

#include <csignal>
#include <thread>

using namespace hush;
using namespace hush::test;
using namespace std::chrono_literals;

namespace {

// An excerpt as the program writes it, from a loaded file's header.
QString writeTestExcerpt(const QTemporaryDir& dir, const FrameArray& frames)
{
    WavLayout layout;
    layout.rate = kSinkRate;
    layout.data = frameBytes(patternFrames(4));
    const QByteArray head = makeWav(layout).left(44);
    const QString path = dir.filePath("tmpdata.wav");
    if (!writeExcerpt(path, std::vector<uint8_t>(head.begin(), head.end()), frames)) return QString();
    return path;
}

// Writes a WAV file in another format with libsndfile: a ramp on every channel.
bool writeOtherWav(const QString& path, int format, int channels, int rate, int frames)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 200) / 200.0f - 0.5f;
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run through with_pulseaudio.sh");
        QVERIFY(serverPid() > 0);
    }

    // Runs first, while nothing else plays into the sink.
    void excerptReachesTheSinkBitForBit()
    {
        QTemporaryDir dir;
        const auto frames = noiseFrames(kSinkRate * 3 / 2, 0x2545F491u);
        const QString path = writeTestExcerpt(dir, frames);
        QVERIFY(!path.isEmpty());

        MonitorRecorder rec;
        QVERIFY(rec.start());
        QElapsedTimer t;
        t.start();
        QString error;
        const bool played = playWavFile(path, &error);
        const qint64 ms = t.elapsed();
        std::this_thread::sleep_for(300ms);
        const std::vector<int16_t> recorded = rec.stop();

        QVERIFY2(played, qPrintable(error));
        // It returns when the sound has finished, not when it was handed over.
        QVERIFY2(ms >= 1450, qPrintable(QString::number(ms)));

        QVERIFY2(findFrames(recorded, interleaved(frames)) >= 0, "the excerpt's samples are not in the recording");
    }

    // Any PCM WAV plays at its own rate and channel count; what the sink
    // hears is resampled, so only the duration is checked.
    void otherFormatsPlay_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("16-bit mono 22050") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 1 << 22050;
        QTest::newRow("8-bit stereo 11025") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 2 << 11025;
        QTest::newRow("24-bit stereo 48000") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 2 << 48000;
        QTest::newRow("float 6 channels 96000") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 6 << 96000;
    }
    void otherFormatsPlay()
    {
        QFETCH(int, format);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QTemporaryDir dir;
        const QString path = dir.filePath("other.wav");
        QVERIFY(writeOtherWav(path, format, channels, rate, rate * 4 / 10));
        QElapsedTimer t;
        t.start();
        QString error;
        QVERIFY2(playWavFile(path, &error), qPrintable(error));
        QVERIFY(t.elapsed() >= 350);
    }

    void undecodableFileFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tmpdata.wav");
        QVERIFY(writeFile(path, "RIFF but nothing more"));
        QString error;
        QVERIFY(!playWavFile(path, &error));
        QVERIFY(error.startsWith("WAVファイルを読み込めません"));
        QVERIFY(!playWavFile(dir.filePath("missing.wav"), &error));
    }

    // Nothing listens on the socket: the player says so at once instead of
    // waiting out its connection bound.
    void noServerFailsPromptly()
    {
        QTemporaryDir dir;
        const QString path = writeTestExcerpt(dir, noiseFrames(kSinkRate, 7));
        QVERIFY(writeFile(dir.filePath("client.conf"), "autospawn = no\n"));
        EnvVar server("PULSE_SERVER", "unix:" + QFile::encodeName(dir.filePath("no-such-socket")));
        EnvVar config("PULSE_CLIENTCONFIG", QFile::encodeName(dir.filePath("client.conf")));

        QElapsedTimer t;
        t.start();
        QString error;
        QVERIFY(!playWavFile(path, &error));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(error.startsWith("サウンドサーバーに接続できません"), qPrintable(error));
    }

    // A server that takes the connection but never answers: the player gives
    // up after its connection bound, and the server works again once it is
    // continued.
    void silentServerWhileConnecting()
    {
        QTemporaryDir dir;
        const QString path = writeTestExcerpt(dir, noiseFrames(kSinkRate / 2, 11));
        QCOMPARE(kill(serverPid(), SIGSTOP), 0);
        QElapsedTimer t;
        t.start();
        QString error;
        const bool played = playWavFile(path, &error, PlayLimits{1000ms, 2000ms});
        const qint64 ms = t.elapsed();
        kill(serverPid(), SIGCONT);

        QVERIFY(!played);
        QCOMPARE(error, "サウンドサーバーが応答しません。");
        QVERIFY2(ms >= 1000 && ms < 3000, qPrintable(QString::number(ms)));
        QVERIFY2(playWavFile(path, &error), qPrintable(error));
    }

    // The server stops in the middle of a six-second sound: the player gives
    // up once the server has taken nothing for the stall bound, long before
    // the sound would have ended.
    void serverStopsDuringPlayback()
    {
        QTemporaryDir dir;
        const QString path = writeTestExcerpt(dir, noiseFrames(kSinkRate * 6, 13));
        std::thread stopper([] {
            std::this_thread::sleep_for(700ms);
            kill(serverPid(), SIGSTOP);
        });
        QElapsedTimer t;
        t.start();
        QString error;
        const bool played = playWavFile(path, &error, PlayLimits{5000ms, 1500ms});
        const qint64 ms = t.elapsed();
        stopper.join();
        kill(serverPid(), SIGCONT);

        QVERIFY(!played);
        QCOMPARE(error, "サウンドサーバーが応答しなくなりました。");
        QVERIFY2(ms < 4500, qPrintable(QString::number(ms)));
        QVERIFY2(playWavFile(writeTestExcerpt(dir, noiseFrames(kSinkRate / 4, 17)), &error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestPlayback)
#include "tst_playback.moc"
