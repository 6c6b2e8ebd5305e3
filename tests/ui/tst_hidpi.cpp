// The window on a display scaled 2x: the layout keeps its design size in
// logical pixels, and the surfaces draw at the screen's resolution, so that
// guide lines are one screen pixel thin and the waveform fills every screen
// column.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;

class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    void surfacesDrawAtScreenResolution()
    {
        QTemporaryDir tmp;
        test::FakePlatform fake;
        fake.exeFolder = tmp.path();
        Form4 w(fake);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.devicePixelRatioF(), 2.0);
        QCOMPARE(w.centralWidget()->size(), QSize(577, 371)); // the design client area
        QCOMPARE(test::ui(w).Picture1->size(), QSize(561, 185));
        for (Surface* s : {test::ui(w).Picture1, test::ui(w).Picture2, test::ui(w).Picture3}) {
            QCOMPARE(s->image().size(), s->contentsRect().size() * 2);
            QCOMPARE(s->image().devicePixelRatio(), 2.0);
        }

        // A guide line is one image row: the row above it is background.
        const QImage guides = test::ui(w).Picture1->image();
        const int quarter = test::ui(w).Picture1->imagePixelOf(test::ui(w).Picture1->heightTwips() * 0.25);
        QCOMPARE(guides.pixelColor(10, quarter), QColor(255, 255, 255));
        QCOMPARE(guides.pixelColor(10, quarter - 1), QColor(0, 0, 0));
        QCOMPARE(guides.pixelColor(10, quarter + 1), QColor(0, 0, 0));

        // A full-scale square wave over more frames than screen columns marks
        // every column of the image, not every other one.
        FrameArray square(44100);
        for (size_t i = 0; i < square.size(); ++i) {
            const int16_t v = i % 2 ? int16_t(-32768) : int16_t(32767);
            square[i] = {v, v};
        }
        QVERIFY(test::loadFrames(w, tmp.path(), square, 44100));
        w.lines();
        w.wdraw();
        const QImage wave = test::ui(w).Picture1->image();
        const QColor green(0, 128, 0);
        const int top = test::ui(w).Picture1->imagePixelOf(test::ui(w).Picture1->heightTwips() * 0.1);
        int drawn = 0;
        for (int x = 0; x < wave.width() - 4; ++x) drawn += wave.pixelColor(x, top) == green;
        QCOMPARE(drawn, wave.width() - 4);

        // Mouse positions stay in logical twips: a drag over logical pixels
        // 100 to 200 greys image columns 200 to 400 of the strip.
        const QPoint inner = test::ui(w).Picture1->contentsRect().topLeft();
        QTest::mousePress(test::ui(w).Picture1, Qt::LeftButton, {}, inner + QPoint(100, 50));
        QTest::mouseMove(test::ui(w).Picture1, inner + QPoint(200, 50));
        QTest::mouseRelease(test::ui(w).Picture1, Qt::LeftButton, {}, inner + QPoint(200, 50));
        const QImage strip = test::ui(w).Picture3->image();
        const QColor grey(128, 128, 128);
        QCOMPARE(strip.pixelColor(200, 2), grey);
        QCOMPARE(strip.pixelColor(399, 2), grey);
        QVERIFY(strip.pixelColor(198, 2) != grey);
        QVERIFY(strip.pixelColor(402, 2) != grey);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_hidpi.moc"
