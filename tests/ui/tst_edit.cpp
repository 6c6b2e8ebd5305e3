// Erasing a channel of the view and undoing it, through the window's commands:
// the frames, the journal file, the log, the Undo menu item and the messages,
// and what happens when the journal cannot be written or read back.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/faults.h"
#include "support/loadedwindow.h"
#include "support/sndread.h"
#include "support/wavgen.h"
#include "ui/form4.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace hush;
using hush::test::EnvVar;
using hush::test::FakePlatform;
using hush::test::FileSizeLimit;

namespace {

const QString kUndoDone = QStringLiteral("Undoしました");

// A window with its exe folder a temporary folder, over a recording loaded
// from a file in another (at most 44100 frames a second, so that even a short
// recording plays a whole second).
struct EditWindow {
    QTemporaryDir dir;
    QTemporaryDir files;
    FakePlatform fake;
    std::unique_ptr<Form4> form;

    explicit EditWindow(const FrameArray& frames)
    {
        fake.exeFolder = dir.path();
        form = std::make_unique<Form4>(fake);
        if (!frames.empty() &&
            !test::loadFrames(*form, files.path(), frames, uint32_t(std::min<size_t>(frames.size(), 44100))))
            qFatal("recording not loaded");
    }
    void view(int stoff, int scale, int stsec = 0) { form->editor().setView({0, stsec, stoff, scale}, ViewBoxes::All); }
    void strength(const QString& text)
    {
        form->Option1_Click(0);
        test::ui(*form).Combo2->setEditText(text);
    }
    void hold() { form->Option1_Click(1); }
    void interp() { form->Option1_Click(2); }
    const FrameArray& frames() const { return form->editor().recording().wavdata(); }
    QString journalPath() const { return dir.filePath(QStringLiteral("undo.dat")); }
    // The log as the user copies all of it.
    QString copiedLog()
    {
        test::ui(*form).Text1->selectAll();
        test::ui(*form).Text1->copy();
        return QApplication::clipboard()->text();
    }
    QString lastMessage() const { return fake.messages.isEmpty() ? QString() : fake.messages.last().text; }
};

std::vector<int16_t> lefts(const FrameArray& f, size_t first, size_t n)
{
    std::vector<int16_t> out;
    for (size_t i = first; i < first + n; ++i) out.push_back(f[i].left);
    return out;
}

} // namespace

class TestEdit : public QObject {
    Q_OBJECT
private slots:
    void logStrengths_data()
    {
        QTest::addColumn<QString>("strength");
        QTest::addColumn<int>("level");
        QTest::newRow("standard") << QStringLiteral("2(標準)") << 100;
        QTest::newRow("strong") << QStringLiteral("1(強)") << 10;
        QTest::newRow("weak") << QStringLiteral("3(弱）") << 1000;
    }
    // Nonzero samples of the view become ±10^k with their sign; zeros stay;
    // the right channel and the frames around the view stay as they were.
    void logStrengths()
    {
        QFETCH(QString, strength);
        QFETCH(int, level);
        FrameArray frames = test::patternFrames(20);
        const std::vector<int16_t> samples{5, -7, 0, 32767, -32768};
        for (size_t j = 0; j < samples.size(); ++j) frames[10 + j].left = samples[j];
        EditWindow e(frames);
        const auto before = e.frames();
        e.view(10, 5);
        e.strength(strength);
        test::ui(*e.form).leftch->trigger();

        const auto l = int16_t(level);
        QCOMPARE(lefts(e.frames(), 10, 5), (std::vector<int16_t>{l, int16_t(-l), 0, l, int16_t(-l)}));
        for (size_t i = 0; i < 20; ++i) {
            QCOMPARE(e.frames()[i].right, before[i].right);
            if (i < 10 || i >= 15) QCOMPARE(e.frames()[i].left, before[i].left);
        }
        QCOMPARE(e.copiedLog(), QStringLiteral("左ch) 0分0秒10から5サンプルをlog") + strength +
                                    QStringLiteral("で消去しました\r\n"));
        QVERIFY(test::ui(*e.form).Undo->isEnabled());
        QVERIFY(e.fake.messages.isEmpty());
    }

    // The hold method repeats the sample before the view (0 at frame 0) and
    // does not look at the strength text.
    void hold()
    {
        FrameArray frames = test::patternFrames(20);
        frames[4].left = -1234;
        EditWindow e(frames);
        const auto before = e.frames();
        e.hold();
        test::ui(*e.form).Combo2->setEditText(QStringLiteral("x"));
        e.view(5, 6);
        test::ui(*e.form).leftch->trigger();
        QCOMPARE(lefts(e.frames(), 5, 6), std::vector<int16_t>(6, -1234));
        for (size_t i = 0; i < 20; ++i) QCOMPARE(e.frames()[i].right, before[i].right);
        QCOMPARE(e.frames()[11].left, before[11].left);

        e.view(0, 3);
        test::ui(*e.form).rightch->trigger();
        for (size_t i = 0; i < 3; ++i) QCOMPARE(e.frames()[i].right, int16_t(0));
        QCOMPARE(e.frames()[3].right, before[3].right);

        QCOMPARE(e.copiedLog(), QStringLiteral("左ch) 0分0秒5から6サンプルを直前サンプルで消去しました\r\n"
                                               "右ch) 0分0秒0から3サンプルを直前サンプルで消去しました\r\n"));
        QCOMPARE(test::ui(*e.form).Text1->blockCount(), 3); // two lines and the empty one after the last break
        QVERIFY(e.fake.messages.isEmpty());
    }

    // The interpolation rebuilds a click in the view's channel from the tone
    // around it, whatever the strength text; the other channel and the frames
    // around the view stay as they were. The saved file holds the repair, and
    // Undo puts the click back byte for byte.
    void interpolationRepairsTheView()
    {
        const FrameArray clean = test::toneFrames(88200);
        FrameArray clicked = clean;
        const size_t first = 44100 + 22034, count = 33;
        for (size_t i = first; i < first + count; ++i) clicked[i].left = int16_t(i % 2 ? 30000 : -30000);
        EditWindow e(clicked);
        e.interp();
        test::ui(*e.form).Combo2->setEditText(QStringLiteral("x"));
        e.view(22034, int(count), 1);
        test::ui(*e.form).leftch->trigger();

        QVERIFY(e.fake.messages.isEmpty());
        QCOMPARE(e.copiedLog(), QStringLiteral("左ch) 0分1秒22034から33サンプルを補間で消去しました\r\n"));
        QVERIFY(test::ui(*e.form).Undo->isEnabled());
        QCOMPARE(test::readFile(e.journalPath()),
                 test::frameBytes({clicked.begin() + first, clicked.begin() + first + count}));
        const FrameArray repaired = e.frames();
        for (size_t i = 0; i < clean.size(); ++i) {
            QCOMPARE(repaired[i].right, clicked[i].right);
            if (i < first || i >= first + count) QCOMPARE(repaired[i].left, clicked[i].left);
            else QVERIFY2(std::abs(repaired[i].left - clean[i].left) < 50, qPrintable(QString::number(i)));
        }

        const QString saved = e.files.filePath(QStringLiteral("repaired.wav"));
        e.fake.saveAnswers = {saved};
        test::ui(*e.form).WSAVE->trigger();
        QCOMPARE(e.fake.messages.size(), 1);
        const auto decoded = test::decodeWithSndfile(saved);
        QVERIFY(decoded);
        QCOMPARE(decoded->info.channels, 2);
        QCOMPARE(decoded->info.samplerate, 44100);
        QCOMPARE(decoded->frames, repaired);

        test::ui(*e.form).Undo->trigger();
        QCOMPARE(test::frameBytes(e.frames()), test::frameBytes(clicked));
        QCOMPARE(e.lastMessage(), kUndoDone);
    }

    void interpolationRefusals_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("stoff");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("message"); // empty: repaired
        const QString tooLong = QStringLiteral("補間で修復できるのは4096サンプルまでです。\r\n消去は行いませんでした。");
        const QString noContext =
            QStringLiteral("補間に使える音が表示範囲の前後にありません。\r\n消去は行いませんでした。");
        QTest::newRow("longest") << 10000 << 100 << 4096 << QString();
        QTest::newRow("one more") << 10000 << 100 << 4097 << tooLong;
        QTest::newRow("whole recording") << 3000 << 0 << 3000 << noContext;
        QTest::newRow("view around the whole recording") << 3000 << -3 << 4000 << noContext;
    }
    // The longest span is repaired and undone; a longer view, or one with no
    // audio on either side, is refused with a message before the journal:
    // nothing changes, no undo.dat, no log line, nothing to undo.
    void interpolationRefusals()
    {
        QFETCH(int, frames);
        QFETCH(int, stoff);
        QFETCH(int, scale);
        QFETCH(QString, message);
        EditWindow e(test::patternFrames(size_t(frames)));
        const auto original = e.frames();
        e.interp();
        e.view(stoff, scale);
        test::ui(*e.form).leftch->trigger();
        if (!message.isEmpty()) {
            QCOMPARE(e.frames(), original);
            QVERIFY(!QFile::exists(e.journalPath()));
            QVERIFY(test::ui(*e.form).Text1->toPlainText().isEmpty());
            QVERIFY(!test::ui(*e.form).Undo->isEnabled());
            QCOMPARE(e.fake.messages.size(), 1);
            QCOMPARE(e.lastMessage(), message);
            QCOMPARE(e.fake.messages[0].title, QStringLiteral("Hushpad"));
            return;
        }
        QVERIFY(e.fake.messages.isEmpty());
        QVERIFY(e.frames() != original);
        QCOMPARE(test::readFile(e.journalPath()).size(), qsizetype(4 * scale));
        QCOMPARE(e.copiedLog(), QStringLiteral("左ch) 0分0秒100から4096サンプルを補間で消去しました\r\n"));
        test::ui(*e.form).Undo->trigger();
        QCOMPARE(test::frameBytes(e.frames()), test::frameBytes(original));
    }

    // The erase and its log line use the view that was shown; values typed
    // into the boxes but not applied become the view afterwards.
    void viewTakenFromTheBoxesAfterwards()
    {
        EditWindow e(test::patternFrames(50000));
        e.view(100, 10, 0);
        test::ui(*e.form).Text3->setText(QStringLiteral("0"));
        test::ui(*e.form).Text5->setText(QStringLiteral("44100"));
        test::ui(*e.form).rightch->trigger();
        QCOMPARE(e.form->editor().state().view.scale, 44100);
        QCOMPARE(test::readFile(e.journalPath()).size(), qsizetype(40));
        QVERIFY(e.copiedLog().startsWith(QStringLiteral("右ch) 0分0秒100から10サンプル")));

        // An unreadable box: the erase is done, readview says so and keeps the view.
        test::ui(*e.form).Text2->setText(QStringLiteral("abc"));
        const auto before = e.frames();
        test::ui(*e.form).rightch->trigger();
        QVERIFY(e.frames() != before);
        QCOMPARE(e.fake.messages.size(), 1);
        QCOMPARE(e.form->editor().state().view.scale, 44100);
        QCOMPARE(test::ui(*e.form).Text1->blockCount(), 3);
    }

    // The journal holds the view's frames as they were, both channels; Undo
    // puts the erased channel back byte for byte.
    void journalAndUndo_data()
    {
        QTest::addColumn<bool>("hold");
        QTest::newRow("log") << false;
        QTest::newRow("hold") << true;
    }
    void journalAndUndo()
    {
        QFETCH(bool, hold);
        EditWindow e(test::patternFrames(100000));
        const auto original = e.frames();
        if (hold) e.hold();
        e.view(1000, 90000, 0);
        test::ui(*e.form).leftch->trigger();
        const FrameArray view(original.begin() + 1000, original.begin() + 91000);
        QCOMPARE(test::readFile(e.journalPath()), test::frameBytes(view));
        QVERIFY(e.frames() != original);
        QCOMPARE(e.form->editor().recording().lastErase().value().undostart, 1000);
        QCOMPARE(e.form->editor().recording().lastErase().value().undocount, 90000);
        QCOMPARE(e.form->editor().recording().lastErase().value().undoch, Channel::Left);

        const QString log = e.copiedLog();
        test::ui(*e.form).Undo->trigger();
        QCOMPARE(test::frameBytes(e.frames()), test::frameBytes(original));
        QCOMPARE(e.fake.messages.size(), 1);
        QCOMPARE(e.fake.messages[0].text, kUndoDone);
        QCOMPARE(e.fake.messages[0].title, QStringLiteral("Hushpad"));
        QVERIFY(!e.fake.messages[0].okCancel);
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
        QVERIFY(!e.form->editor().recording().canUndo());
        QCOMPARE(e.copiedLog(), log);
        QCOMPARE(e.form->editor().state().view.scale, 90000);
    }

    // Only the last erase is journaled; a second Undo does nothing.
    void eraseLeftEraseRightUndo()
    {
        EditWindow e(test::patternFrames(3000));
        const auto original = e.frames();
        e.view(100, 2000);
        test::ui(*e.form).leftch->trigger();
        const auto afterLeft = e.frames();
        e.view(500, 1000);
        test::ui(*e.form).rightch->trigger();
        test::ui(*e.form).Undo->trigger();
        QCOMPARE(e.frames(), afterLeft);
        QVERIFY(afterLeft != original);

        test::ui(*e.form).Undo->trigger();
        e.form->Undo_Click();
        QCOMPARE(e.frames(), afterLeft);
        QCOMPARE(e.fake.messages.size(), 1);
    }

    // Width 0: nothing changes or is journaled, the line is logged and Undo
    // enabled; that Undo restores nothing and disables itself.
    void widthZero()
    {
        EditWindow e(test::patternFrames(100));
        const auto original = e.frames();
        e.view(10, 0);
        test::ui(*e.form).leftch->trigger();
        QCOMPARE(e.frames(), original);
        QVERIFY(!QFile::exists(e.journalPath()));
        QCOMPARE(e.copiedLog(), QStringLiteral("左ch) 0分0秒10から0サンプルをlog2(標準)で消去しました\r\n"));
        QVERIFY(test::ui(*e.form).Undo->isEnabled());

        test::ui(*e.form).Undo->trigger();
        QCOMPARE(e.frames(), original);
        QCOMPARE(e.lastMessage(), kUndoDone);
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
    }

    void nothingLoaded()
    {
        EditWindow e({});
        e.view(0, 10);
        test::ui(*e.form).leftch->trigger();
        QVERIFY(test::ui(*e.form).Text1->toPlainText().isEmpty());
        QVERIFY(e.fake.messages.isEmpty());
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
        QVERIFY(!QFile::exists(e.journalPath()));
    }

    void strengthRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("letter") << QStringLiteral("a(強)");
        QTest::newRow("5") << QStringLiteral("5");
        QTest::newRow("9") << QStringLiteral("9(最強)");
    }
    // The log method refuses a strength it cannot use and changes nothing:
    // frames, journal, bookkeeping, log.
    void strengthRefused()
    {
        QFETCH(QString, text);
        EditWindow e(test::patternFrames(100));
        e.view(0, 10);
        test::ui(*e.form).rightch->trigger();
        const auto afterFirst = e.frames();
        const QByteArray journal = test::readFile(e.journalPath());
        const QString log = e.copiedLog();

        e.strength(text);
        e.view(20, 10);
        test::ui(*e.form).leftch->trigger();
        QCOMPARE(e.frames(), afterFirst);
        QCOMPARE(test::readFile(e.journalPath()), journal);
        QCOMPARE(e.copiedLog(), log);
        QCOMPARE(e.form->editor().recording().lastErase().value().undoch, Channel::Right);
        QCOMPARE(e.fake.messages.size(), 1);
        QVERIFY(e.lastMessage().contains(QStringLiteral("消去の強さ")));
        QCOMPARE(e.fake.messages[0].title, QStringLiteral("Hushpad"));
    }

    void viewReachingOutside_data()
    {
        QTest::addColumn<int>("stoff");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("past the end") << 15 << 10 << 15 << 5 << QStringLiteral("左ch) 0分0秒15から5サンプル");
        QTest::newRow("before the start") << -3 << 10 << 0 << 7 << QStringLiteral("左ch) 0分0秒0から7サンプル");
        QTest::newRow("around it") << -3 << 100 << 0 << 20 << QStringLiteral("左ch) 0分0秒0から20サンプル");
    }
    // Only the frames inside the recording are journaled and erased, and the
    // log line names those; Undo puts them back.
    void viewReachingOutside()
    {
        QFETCH(int, stoff);
        QFETCH(int, scale);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(QString, line);
        EditWindow e(test::patternFrames(20));
        const auto original = e.frames();
        e.view(stoff, scale);
        test::ui(*e.form).leftch->trigger();
        for (int i = 0; i < 20; ++i) {
            const bool erased = i >= first && i < first + count;
            QCOMPARE(e.frames()[size_t(i)].left, erased && original[size_t(i)].left != 0
                                                     ? int16_t(original[size_t(i)].left < 0 ? -100 : 100)
                                                     : original[size_t(i)].left);
        }
        QCOMPARE(test::readFile(e.journalPath()),
                 test::frameBytes({original.begin() + first, original.begin() + first + count}));
        QCOMPARE(e.copiedLog(), line + QStringLiteral("をlog2(標準)で消去しました\r\n"));
        test::ui(*e.form).Undo->trigger();
        QCOMPARE(e.frames(), original);
        QCOMPARE(e.lastMessage(), kUndoDone);
    }

    void viewWhollyOutside()
    {
        EditWindow e(test::patternFrames(20));
        const auto original = e.frames();
        e.view(20, 5);
        test::ui(*e.form).leftch->trigger();
        QCOMPARE(e.frames(), original);
        QVERIFY(!QFile::exists(e.journalPath()));
        QVERIFY(test::ui(*e.form).Text1->toPlainText().isEmpty());
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
        QCOMPARE(e.fake.messages.size(), 1);
    }

    // With neither the exe folder nor the state folder usable, no erase
    // happens; the last journal and its Undo stay good.
    void journalFolderUnusable()
    {
        EditWindow e(test::patternFrames(100));
        const auto original = e.frames();
        e.view(0, 10);
        test::ui(*e.form).leftch->trigger();
        const auto afterFirst = e.frames();
        const QString log = e.copiedLog();

        QVERIFY(test::writeFile(e.dir.filePath(QStringLiteral("plainfile")), "x"));
        e.fake.exeFolder = e.dir.filePath(QStringLiteral("plainfile/bin"));
        EnvVar state("XDG_STATE_HOME", QFile::encodeName(e.dir.filePath(QStringLiteral("plainfile/state"))));
        QVERIFY(e.form->editor().workFolder().isEmpty());
        e.view(20, 10);
        test::ui(*e.form).rightch->trigger();
        QCOMPARE(e.frames(), afterFirst);
        QCOMPARE(e.copiedLog(), log);
        QCOMPARE(e.fake.messages.size(), 1);
        QVERIFY(e.lastMessage().contains(QStringLiteral("消去は行いませんでした")));
        QCOMPARE(e.form->editor().recording().lastErase().value().undoch, Channel::Left);
        QVERIFY(test::ui(*e.form).Undo->isEnabled());

        test::ui(*e.form).Undo->trigger();
        QCOMPARE(e.frames(), original);
        QCOMPARE(e.lastMessage(), kUndoDone);
    }

    // A full disk while the journal is written: no frame changes, the old
    // journal and its Undo stay good, no temporary file is left behind.
    void diskFullDuringJournal()
    {
        EditWindow e(test::patternFrames(5000));
        const auto original = e.frames();
        e.view(0, 4000);
        {
            FileSizeLimit full(1000);
            test::ui(*e.form).leftch->trigger();
        }
        QCOMPARE(e.frames(), original);
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
        QCOMPARE(e.fake.messages.size(), 1);
        QVERIFY(e.lastMessage().contains(QStringLiteral("undo.dat")));
        QVERIFY(test::ui(*e.form).Text1->toPlainText().isEmpty());

        e.view(0, 100);
        test::ui(*e.form).leftch->trigger();
        const auto afterSmall = e.frames();
        const QByteArray journal = test::readFile(e.journalPath());
        QCOMPARE(journal.size(), qsizetype(400));
        e.view(0, 4000);
        {
            FileSizeLimit full(1000);
            test::ui(*e.form).rightch->trigger();
        }
        QCOMPARE(e.frames(), afterSmall);
        QCOMPARE(test::readFile(e.journalPath()), journal);
        QCOMPARE(e.fake.messages.size(), 2);
        QCOMPARE(e.form->editor().recording().lastErase().value().undoch, Channel::Left);
        QCOMPARE(QDir(e.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("undo.dat")});

        test::ui(*e.form).Undo->trigger();
        QCOMPARE(e.frames(), original);
        QCOMPARE(e.lastMessage(), kUndoDone);
    }

    void journalDamagedBeforeUndo_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("says");
        QTest::newRow("truncated") << QStringLiteral("truncate") << QStringLiteral("長さ");
        QTest::newRow("deleted") << QStringLiteral("delete") << QStringLiteral("見つかりません");
        QTest::newRow("grown") << QStringLiteral("grow") << QStringLiteral("長さ");
        QTest::newRow("journal of another recording") << QStringLiteral("replace") << QStringLiteral("一致しません");
        QTest::newRow("journal of an erase elsewhere") << QStringLiteral("elsewhere")
                                                       << QStringLiteral("一致しません");
    }
    // Undo restores nothing from a journal it cannot trust, says so, and
    // leaves nothing to undo.
    void journalDamagedBeforeUndo()
    {
        QFETCH(QString, damage);
        QFETCH(QString, says);
        EditWindow e(test::patternFrames(1000));
        e.view(100, 800);
        test::ui(*e.form).leftch->trigger();
        QFile journal(e.journalPath());
        if (damage == QLatin1String("truncate")) QVERIFY(journal.resize(3199));
        if (damage == QLatin1String("delete")) QVERIFY(journal.remove());
        if (damage == QLatin1String("grow")) QVERIFY(journal.resize(3204));
        if (damage == QLatin1String("replace")) {
            // As long as this one's, with another right channel.
            FrameArray other = test::patternFrames(800);
            for (auto& f : other) f.right = int16_t(f.right + 1);
            QVERIFY(test::writeFile(e.journalPath(), test::frameBytes(other)));
        }
        if (damage == QLatin1String("elsewhere")) {
            // The records of frames 0..799 of this recording, as they are now.
            QVERIFY(test::writeFile(e.journalPath(), test::frameBytes({e.frames().begin(), e.frames().begin() + 800})));
        }
        const auto before = e.frames();

        test::ui(*e.form).Undo->trigger();
        QCOMPARE(e.frames(), before);
        QCOMPARE(e.fake.messages.size(), 1);
        QVERIFY2(e.lastMessage().contains(says), qPrintable(e.lastMessage()));
        QCOMPARE(e.fake.messages[0].title, QStringLiteral("Hushpad"));
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
        QVERIFY(!e.form->editor().recording().canUndo());
    }

    // A load after an erase leaves nothing to undo: the journal's frames
    // belong to the recording before.
    void loadForgetsTheErase()
    {
        EditWindow e(test::patternFrames(1000));
        e.view(100, 800);
        test::ui(*e.form).leftch->trigger();
        QVERIFY(test::ui(*e.form).Undo->isEnabled());
        const FrameArray shorter = test::patternFrames(500);
        QVERIFY(test::loadFrames(*e.form, e.files.path(), shorter, 500, QStringLiteral("shorter.wav")));
        QVERIFY(!test::ui(*e.form).Undo->isEnabled());
        QVERIFY(!e.form->editor().recording().canUndo());
        e.form->Undo_Click();
        QCOMPARE(e.frames(), shorter);
        QVERIFY(e.fake.messages.isEmpty());
    }
};

QTEST_MAIN(TestEdit)
#include "tst_edit.moc"
