// A file named on the command line: the window that starts with it looks
// exactly like one that had the file dropped on its waveform.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/wavgen.h"
#include "ui/form4.h"
#include "ui/startfile.h"
#include "ui/surface.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;
using namespace hush::test;

namespace {

QByteArray wav(uint32_t rate, size_t frames, uint16_t channels = 2)
{
    WavLayout l;
    l.rate = rate;
    l.channels = channels;
    l.data = frameBytes(patternFrames(frames));
    return makeWav(l);
}

// Caption, labels, view boxes and the pixels of the whole window.
struct Shown {
    QString title, label1, label13, view;
    QImage pixels;
    QList<ShownMessage> messages;
};

// The four view boxes are joined with '/' so one comparison covers all of them.
Shown shown(Form4& w, const FakePlatform& p)
{
    return {w.windowTitle(),
            test::ui(w).Label1->text(),
            test::ui(w).Label13->text(),
            QStringList{test::ui(w).Text2->text(), test::ui(w).Text3->text(), test::ui(w).Text4->text(), test::ui(w).Text5->text()}.join(u'/'),
            w.grab().toImage(),
            p.messages};
}

void dropOn(Form4& w, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drag-enter is sent before the drop, in the order a real drag delivers them to Picture1.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(test::ui(w).Picture1, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(test::ui(w).Picture1, &drop);
}

} // namespace

class TestStartFile : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void startsAsAfterADrop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rate"); // 0: refused
        // 11025 × 3 frames is three seconds of stereo at 11025 Hz; the rate column is what both
        // recordings must report once loaded.
        QTest::newRow("accepted") << "take1.wav" << wav(11025, 11025 * 3) << 11025;
        // A mono file is expected to be refused, which the test checks as one message per window
        // and a rate of 0.
        QTest::newRow("refused: mono") << "mono.wav" << wav(8000, 8000 * 2, 1) << 0;
        QTest::newRow("missing") << "" << QByteArray() << 0;
    }
    void startsAsAfterADrop()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, rate);
        // A missing row uses none.wav, which is never written, so both windows are given a path
        // that does not exist.
        const QString path = tmp.filePath(name.isEmpty() ? QStringLiteral("none.wav") : name);
        if (!name.isEmpty()) QVERIFY(writeFile(path, bytes));
        // A second argument is never loaded.
        const QString other = tmp.filePath(QStringLiteral("other.wav"));
        // other.wav is a readable stereo file, so if openFromArguments loaded the second argument,
        // the started window's rate, title and pixels would differ from the dropped one's.
        QVERIFY(writeFile(other, wav(8000, 8000 * 2)));

        // Each window gets its own FakePlatform so the messages each one shows are counted apart.
        FakePlatform dp, sp;
        dp.exeFolder = sp.exeFolder = tmp.path();
        Form4 dropped(dp), started(sp);
        for (Form4* w : {&dropped, &started}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        dropOn(dropped, path);
        // Like the drop, the load is not checked at once; the QTRY macros below spin the event
        // loop until it lands.
        openFromArguments(started, {path, other});
        // Both load once the event loop runs, as a drop does.
        if (rate) {
            QTRY_COMPARE(dropped.editor().recording().rate(), rate);
            QTRY_COMPARE(started.editor().recording().rate(), rate);
        } else {
            // In both refused and missing rows each window shows exactly one message, and the
            // started one keeps an empty recording.
            QTRY_COMPARE(dp.messages.size(), 1);
            QTRY_COMPARE(sp.messages.size(), 1);
            QCOMPARE(started.editor().recording().rate(), 0);
        }
        // Checked in every row, so a refused or missing file must leave both recordings the same
        // size too.
        QCOMPARE(started.editor().recording().size(), dropped.editor().recording().size());
        // The click finder's scan shows in its menu's title: both windows are
        // compared once it has ended.
        for (Form4* w : {&dropped, &started})
            QTRY_VERIFY_WITH_TIMEOUT(w->editor().clicks().complete() && w->editor().scanStatus().kind == ScanStatus::Idle,
                                     20000);

        const Shown a = shown(dropped, dp), b = shown(started, sp);
        QCOMPARE(b.title, a.title);
        QCOMPARE(b.label1, a.label1);
        QCOMPARE(b.label13, a.label13);
        QCOMPARE(b.view, a.view);
        // Messages are compared by text and title, in order, not by identity.
        QCOMPARE(b.messages.size(), a.messages.size());
        for (qsizetype i = 0; i < a.messages.size(); ++i) {
            QCOMPARE(b.messages[i].text, a.messages[i].text);
            QCOMPARE(b.messages[i].title, a.messages[i].title);
        }
        // The whole-window grabs must match pixel for pixel, covering anything the labels and
        // boxes do not.
        QVERIFY(b.pixels == a.pixels);
        // Only an accepted file puts its full path in the caption after "Hushpad - ".
        if (rate) QCOMPARE(b.title, QStringLiteral("Hushpad - ") + path);
    }

    // No argument: the window starts as it always has.
    void noArgument()
    {
        FakePlatform p, q;
        p.exeFolder = q.exeFolder = tmp.path();
        Form4 plain(p), started(q);
        for (Form4* w : {&plain, &started}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        openFromArguments(started, {});
        // A single processEvents pass lets anything openFromArguments queued run before the window
        // is checked against the plain one.
        QCoreApplication::processEvents();
        QCOMPARE(started.editor().recording().rate(), 0);
        QVERIFY(q.messages.isEmpty());
        QCOMPARE(started.windowTitle(), QStringLiteral("Hushpad"));
        QVERIFY(started.grab().toImage() == plain.grab().toImage());
    }
};

QTEST_MAIN(TestStartFile)
#include "tst_startfile.moc"
