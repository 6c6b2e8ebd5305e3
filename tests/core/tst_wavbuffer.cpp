// The loader on bytes in memory, with no window and no file: the path a fuzz
// target takes.
#include "support/wavgen.h"
#include "wav/wavload.h"

#include <QBuffer>
#include <QtTest>

using namespace hush;
using namespace hush::test;

class TestWavBuffer : public QObject {
    Q_OBJECT
private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void readsFramesFromBuffer()
    {
        WavLayout s;
        s.rate = 8000;
        s.data = frameBytes(patternFrames(8000));
        QByteArray bytes = makeWav(s);
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        const WavHeaderInfo h = readWavHeader(buf);
        QCOMPARE(h.verdict, WavVerdict::Accepted);
        FrameArray frames;
        QVERIFY(readWavFrames(buf, h, frames, nullptr));
        QVERIFY(frames == patternFrames(8000));
    }

    // The header promises frames the bytes do not hold; the frames start past
    // the end of the buffer and are all silence.
    void framesPastTheEndAreSilence()
    {
        WavLayout s;
        s.rate = 8000;
        s.dataSize = 8000 * 4;
        QByteArray bytes = makeWav(s); // 44 bytes, no frames
        bytes.chop(1);                  // and the data size's last byte missing
        QBuffer buf(&bytes);
        QVERIFY(buf.open(QIODevice::ReadOnly));
        const WavHeaderInfo h = readWavHeader(buf);
        QCOMPARE(h.verdict, WavVerdict::Accepted);
        QCOMPARE(h.wavhead.size(), size_t(44));
        QCOMPARE(h.wavhead[43], uint8_t(0));
        FrameArray frames;
        QVERIFY(readWavFrames(buf, h, frames, nullptr));
        QCOMPARE(frames.size(), size_t(8000));
        QVERIFY(std::all_of(frames.begin(), frames.end(), [](SampleFrame f) { return f == SampleFrame{}; }));
    }

    void tagMustLieWhollyInsideTheBytes()
    {
        const QByteArray cut = QByteArray(40, 'x') + "dat";
        QCOMPARE(parseWavHeader(reinterpret_cast<const uint8_t*>(cut.constData()), size_t(cut.size())).verdict,
                 WavVerdict::NoDataTag);
        QCOMPARE(parseWavHeader(nullptr, 0).verdict, WavVerdict::NoDataTag);
    }
};

QTEST_GUILESS_MAIN(TestWavBuffer)
#include "tst_wavbuffer.moc"
