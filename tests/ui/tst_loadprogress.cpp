// A load that takes longer than a moment: the progress box, its cancel, and
// a read that fails part way, with the file read through a slowed reader.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "support/wavgen.h"
#include "ui/form4.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>

using namespace hush;
using namespace hush::test;

namespace {

// A file that hands out at most `step` bytes per read, each after `delay`,
// and fails every read once `failAt` bytes have been read.
class SlowFile : public QFile {
public:
    SlowFile(const QString& path, qint64 step, int delayMs, qint64 failAt = -1)
        : QFile(path), step_(step), delayMs_(delayMs), failAt_(failAt)
    {
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        QThread::msleep(ulong(delayMs_));
        if (failAt_ >= 0 && pos() >= failAt_) return -1;
        return QFile::readData(data, std::min(max, step_));
    }

private:
    qint64 step_;
    int delayMs_;
    qint64 failAt_;
};

// Names of the widgets shown while it is installed.
class ShowWatch : public QObject {
public:
    ShowWatch() { qApp->installEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) shown << o->objectName();
        return false;
    }
};

QByteArray recordingBytes(const Form4& w)
{
    const Recording& r = w.editor().recording();
    return QByteArray(reinterpret_cast<const char*>(r.wavdata().data()), qsizetype(r.wavdata().size() * 4)) +
           QByteArray(reinterpret_cast<const char*>(r.wavhead().data()), qsizetype(r.wavhead().size()));
}

QByteArray stereo(uint32_t rate, size_t frames, std::optional<uint32_t> claimed = std::nullopt)
{
    WavLayout s;
    s.rate = rate;
    s.data = frameBytes(patternFrames(frames));
    s.dataSize = claimed;
    return makeWav(s);
}

// Runs `act` on the progress box once it is up.
void whenBoxShows(std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box->objectName() != QLatin1String("LoadProgress")) return;
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start(20);
}

} // namespace

class TestLoadProgress : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // A window holding a recording (8000 Hz, 3 s) with an erase to undo.
    void preload(Form4& w, FakePlatform& p)
    {
        p.exeFolder = tmp.path();
        const QString prev = tmp.filePath(QStringLiteral("previous.wav"));
        QVERIFY(writeFile(prev, stereo(8000, 24000)));
        w.fread(prev);
        QCOMPARE(w.editor().recording().rate(), 8000);
        w.leftch_Click();
        QVERIFY(test::ui(w).Undo->isEnabled());
        p.messages.clear();
    }

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void cancelLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("取消") << false;
        QTest::newRow("Esc") << true;
    }

    // A file whose header claims three hours, read slowly: cancelled from the
    // box, the previous recording, view, labels, caption, log and Undo stay
    // byte for byte, and nothing is said.
    void cancelLeavesEverythingAsItWas()
    {
        QFETCH(bool, escape);
        FakePlatform p;
        Form4 w(p);
        preload(w, p);
        const QString before = describeWindow(w);
        const QByteArray bytes = recordingBytes(w);
        const WaveSummary summary = w.editor().recording().summary();

        const QString path = tmp.filePath(QStringLiteral("three_hours.wav"));
        QVERIFY(writeFile(path, stereo(44100, 44100 * 5, 3u * 3600 * 44100 * 4)));
        w.editor().openLoadFile = [](const QString& file) { return std::make_unique<SlowFile>(file, 4096, 5); };
        bool shown = false;
        whenBoxShows([&](QWidget* box) {
            shown = true;
            QVERIFY(box->findChild<QLabel*>()->text() == QStringLiteral("読み込み中: three_hours.wav"));
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->findChild<QPushButton*>(QStringLiteral("LoadCancel"))->click();
        });
        w.fread(path);

        QVERIFY(shown);
        QCOMPARE(describeWindow(w), before);
        QVERIFY(recordingBytes(w) == bytes);
        QVERIFY(w.editor().recording().summary() == summary);
        QVERIFY(p.messages.isEmpty());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!QApplication::overrideCursor());
    }

    // The box comes only for a slow load, and a load through it gives the
    // frames and the summary a quick one gives.
    void slowLoadShowsProgressAndLoadsTheSameFrames()
    {
        FakePlatform p;
        Form4 w(p);
        const QString path = tmp.filePath(QStringLiteral("two_seconds.wav"));
        QVERIFY(writeFile(path, stereo(44100, 88200)));

        ShowWatch quick;
        w.fread(path);
        QVERIFY(!quick.shown.contains(QStringLiteral("LoadProgress")));
        const FrameArray frames = w.editor().recording().wavdata();
        QVERIFY(frames == patternFrames(88200));
        const QString loaded = describeWindow(w);

        Form4 slow(p);
        slow.editor().openLoadFile = [](const QString& file) { return std::make_unique<SlowFile>(file, 4096, 5); };
        ShowWatch watch;
        slow.fread(path);
        QVERIFY(watch.shown.contains(QStringLiteral("LoadProgress")));
        QVERIFY(slow.editor().recording().wavdata() == frames);
        WaveSummary fresh;
        fresh.build(frames);
        QVERIFY(slow.editor().recording().summary() == fresh);
        QCOMPARE(describeWindow(slow), loaded);
        QVERIFY(p.messages.isEmpty());
    }

    // A read that fails part way through a slow load ends as a failed read
    // always has: the drive error box, and the previous recording kept.
    void readErrorMidwayIsTheUsualFailure()
    {
        FakePlatform p;
        Form4 w(p);
        preload(w, p);
        const QString before = describeWindow(w);
        const QByteArray bytes = recordingBytes(w);

        const QString path = tmp.filePath(QStringLiteral("failing.wav"));
        QVERIFY(writeFile(path, stereo(44100, 44100 * 5)));
        w.editor().openLoadFile = [](const QString& file) { return std::make_unique<SlowFile>(file, 4096, 5, 300000); };
        ShowWatch watch;
        w.fread(path);

        QVERIFY(watch.shown.contains(QStringLiteral("LoadProgress")));
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, QStringLiteral("ファイルの読み込み中にエラーが発生しました。"));
        QCOMPARE(p.messages[0].title, QStringLiteral("ドライブのエラー"));
        QCOMPARE(describeWindow(w), before);
        QVERIFY(recordingBytes(w) == bytes);
    }
};

QTEST_MAIN(TestLoadProgress)
#include "tst_loadprogress.moc"
