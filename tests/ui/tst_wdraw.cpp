// wdraw on the real surface, with the summary the recording keeps through a
// load, an erase, its undo and another load, against one stroke per frame.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/strokes.h"
#include "ui/form4.h"

#include <QAction>
#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

using namespace hush;

namespace {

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
        QTemporaryDir dir;
        test::FakePlatform fake;
        fake.exeFolder = dir.path();
        Form4 w(fake);
        const FrameArray first = recording(3 * 65536 + 1234);
        QVERIFY(test::loadFrames(w, dir.path(), first, 44100));
        const int n = int(first.size());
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
                test::ui(w).Combo1->setCurrentText(QString::fromLatin1(v.mag));
                w.Combo1_Click();
                w.editor().setView({0, v.stsec, v.stoff, v.scale}, ViewBoxes::All);
                QVERIFY2(test::ui(w).Picture1->image() == test::oneStrokePerFrame(w),
                         qPrintable(QStringLiteral("%1: %2 s + %3, %4 frames, x%5")
                                        .arg(QLatin1String(when)).arg(v.stsec).arg(v.stoff).arg(v.scale)
                                        .arg(QLatin1String(v.mag))));
            }
        };
        check("loaded");

        // An erase of the left channel over the click at 65536 (to ±10),
        // then its undo.
        w.editor().setView({0, 0, 60000, 10000}, ViewBoxes::All);
        test::ui(w).Combo2->setEditText(QStringLiteral("1(強)"));
        test::ui(w).leftch->trigger();
        QVERIFY(w.editor().recording().wavdata() != first);
        check("erased");
        test::ui(w).Undo->trigger();
        QCOMPARE(w.editor().recording().wavdata(), first);
        check("undone");

        // Another recording replaces the first.
        QVERIFY(test::loadFrames(w, dir.path(), recording(50000), 44100, QStringLiteral("second.wav")));
        check("reloaded");
    }
};

QTEST_MAIN(TestWdraw)
#include "tst_wdraw.moc"
