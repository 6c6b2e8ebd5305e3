// wdraw on the real surface, with the window's summary kept by its hooks,
// against a picture of one stroke per frame painted here.
#include "state/numbers.h"
#include "support/fakeplatform.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QtTest>
#include <random>

using namespace hush;

namespace {

// One line per frame and channel, from the sample's level to the centre line,
// on a fresh surface of the same size with the guide lines of `lines`.
QImage oneStrokePerFrame(const Form4& w)
{
    Surface ref;
    ref.resize(w.Picture1->size());
    ref.setBackground(Qt::black);
    ref.clear();
    const double W = ref.widthTwips(), H = ref.heightTwips(), q = H / 4.0;
    ref.line(0, H * 0.25, W, H * 0.25, QColor(255, 255, 255));
    ref.line(0, H * 0.5, W, H * 0.5, QColor(255, 0, 0));
    ref.line(0, H * 0.75, W, H * 0.75, QColor(255, 255, 255));
    const EditorState& st = w.st;
    const double mag = st.mag.toDouble();
    const int64_t d = viewstart(st);
    const auto level = [&](double v) {
        return v >= 0 ? roundHalfEven((32767 - v) / 32767 * q) : roundHalfEven(std::fabs(v) / 32768 * q + q);
    };
    for (int64_t i = std::max<int64_t>(d, 0); i < std::min<int64_t>(d + st.scale, int64_t(st.wavdata.size())); ++i) {
        const float x = float(i - d) / float(st.scale) * float(W);
        const SampleFrame f = st.wavdata[size_t(i)];
        ref.line(x, level(f.left * mag), x, q, QColor(0, 128, 0));
        ref.line(x, level(f.right * mag) + H / 2, x, q + H / 2, QColor(0, 128, 0));
    }
    return ref.image().copy();
}

// Music-like: a slow swell of two tones over quiet noise, with full-scale
// clicks, some on block edges of the summary.
FrameArray recording(int64_t n)
{
    FrameArray v{size_t(n), SampleFrame{}};
    std::mt19937 rng(3);
    for (int64_t i = 0; i < n; ++i) {
        const double swell = 0.5 + 0.5 * std::sin(double(i) / 30000.0);
        const double s = swell * (9000 * std::sin(double(i) / 7.3) + 4000 * std::sin(double(i) / 61.0));
        v[size_t(i)] = {int16_t(s + int(rng() % 200) - 100), int16_t(-s * 0.7 + int(rng() % 200) - 100)};
    }
    for (int64_t i : {int64_t(256), int64_t(4095), int64_t(65536), int64_t(100000), n - 1})
        if (i < n) v[size_t(i)] = {32767, -32768};
    return v;
}

} // namespace

class TestWdraw : public QObject {
    Q_OBJECT
private slots:
    void sameAsOneStrokePerFrame()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.st.wavdata = recording(3 * 65536 + 1234);
        w.st.rate = 44100;
        w.recordingReplaced();
        const int n = int(w.st.wavdata.size());
        const struct {
            int stsec, stoff, scale;
            const char* mag;
        } views[] = {
            {0, 0, n, "1"},           // the whole recording
            {1, 17, 44100, "2"},      // one second
            {0, -5000, 20000, "5"},   // starts before the recording
            {4, 0, 44100, "10"},      // runs past its end
            {2, 300, 700, "1"},       // fewer frames than columns
        };
        const auto check = [&](const char* when) {
            for (const auto& v : views) {
                w.st.stsec = v.stsec;
                w.st.stoff = v.stoff;
                w.st.scale = v.scale;
                w.st.mag = QString::fromLatin1(v.mag);
                w.lines();
                w.wdraw();
                QVERIFY2(w.Picture1->image() == oneStrokePerFrame(w),
                         qPrintable(QStringLiteral("%1: %2 s + %3, %4 frames, x%5")
                                        .arg(QLatin1String(when)).arg(v.stsec).arg(v.stoff).arg(v.scale)
                                        .arg(QLatin1String(v.mag))));
            }
        };
        check("loaded");

        // An erase of the left channel over the click at 65536, told to the
        // window as erase does, then its undo.
        const FrameArray saved(w.st.wavdata.begin() + 60000, w.st.wavdata.begin() + 70000);
        for (int64_t i = 60000; i < 70000; ++i) w.st.wavdata[size_t(i)].left = 10;
        w.framesChanged(60000, 10000);
        check("erased");
        std::copy(saved.begin(), saved.end(), w.st.wavdata.begin() + 60000);
        w.framesChanged(60000, 10000);
        check("undone");

        // Another recording replaces the first.
        w.st.wavdata = recording(50000);
        w.recordingReplaced();
        check("reloaded");
    }
};

QTEST_MAIN(TestWdraw)
#include "tst_wdraw.moc"
