// The editor without a window: what a load, an erase, Undo and the repair of
// a candidate change and announce; long work cancelled by the host and
// threads the system refuses, each leaving everything as it was.
#include "base/threads.h"
#include "editor/editor.h"
#include "navigation/spanview.h"
#include "support/clickedmusic.h"
#include "support/fakehost.h"
#include "support/loadededitor.h"
#include "support/wavgen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;
using namespace hush::test;

namespace {

const std::vector<Planted> kPlanted = {{Channel::Left, 20000, 3}, {Channel::Right, 60000, 12}, {Channel::Left, 100000, 30}};

QByteArray sha(const QString& path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

// Everything an announcement could have changed, as one line.
QString describe(const Editor& e)
{
    const auto& r = e.recording();
    const auto& last = r.lastErase();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView(reinterpret_cast<const char*>(r.wavdata().data()), qsizetype(r.size() * 4)));
    return QStringLiteral("%1 view=%2/%3/%4/%5 undo=%6 %7+%8")
        .arg(QString::fromLatin1(h.result().toHex()))
        .arg(e.state().view.stmin).arg(e.state().view.stsec).arg(e.state().view.stoff).arg(e.state().view.scale)
        .arg(last ? last->undopath : QStringLiteral("-"))
        .arg(last ? last->undostart : -1)
        .arg(last ? last->undocount : -1);
}

using Fixture = LoadedEditor;

} // namespace

class TestEditor : public QObject {
    Q_OBJECT

private slots:
    // A load replaces the recording, announces it, the view of its first
    // second and no Undo, and the finder then scans it in the background.
    void loadAnnouncesAndScans()
    {
        QTemporaryDir dir;
        FakeHost host;
        host.exeFolder = dir.path();
        Editor e(host);
        QStringList heard;
        const auto s1 = e.replaced.subscribe([&] { heard << QStringLiteral("replaced"); });
        const auto s2 = e.undoChanged.subscribe([&](bool can) { heard << QStringLiteral("undo %1").arg(can); });
        const auto s3 = e.viewChanged.subscribe([&](ViewBoxes b) { heard << QStringLiteral("view %1").arg(int(b)); });
        const FrameArray frames = clickedMusic(3, kPlanted);
        QCOMPARE(e.load(writeRecording(dir.path(), frames)), LoadResult::Loaded);
        QCOMPARE(heard, QStringList({QStringLiteral("replaced"), QStringLiteral("undo 0"),
                                     QStringLiteral("view %1").arg(int(ViewBoxes::All))}));
        QCOMPARE(e.recording().wavdata(), frames);
        QCOMPARE(e.state().view, (View{0, 0, 0, 44100}));
        QCOMPARE(e.path(), QDir(dir.path()).absoluteFilePath(QStringLiteral("in.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(e.clicks().complete() && e.scanStatus().kind == ScanStatus::Idle, 20000);
        for (const Planted& p : kPlanted)
            QVERIFY(std::any_of(e.clicks().candidates().begin(), e.clicks().candidates().end(),
                                [&](const ClickCandidate& c) {
                                    return c.channel == p.channel && c.start <= p.start && c.end() >= p.start + p.length;
                                }));
    }

    // An erase announces the frames it changed and a log line, Undo puts
    // them back byte for byte.
    void eraseThenUndo()
    {
        Fixture f(clickedMusic(3, kPlanted));
        Editor& e = f.editor;
        const FrameArray before = e.recording().wavdata();
        e.setView(View{0, 1, 100, 2000}, ViewBoxes::All);
        std::vector<FrameRange> changed;
        QStringList log;
        const auto s1 = e.framesChanged.subscribe([&](const FrameRange& r) { changed.push_back(r); });
        const auto s2 = e.logged.subscribe([&](const QString& line) { log << line; });

        QCOMPARE(e.erase(Channel::Right, EraseChoice{edit::Method::Log, QStringLiteral("2(標準)")}), EraseResult::Erased);
        QTRY_COMPARE(changed.size(), size_t(1));
        QCOMPARE(changed[0].begin, 44200);
        QCOMPARE(changed[0].end, 46200);
        QCOMPARE(log, QStringList(QStringLiteral("右ch) 0分1秒100から2000サンプルをlog2(標準)で消去しました\r\n")));
        QVERIFY(e.canUndo());
        for (int64_t t = 0; t < e.recording().size(); ++t)
            QCOMPARE(e.recording().wavdata()[size_t(t)].left, before[size_t(t)].left);

        QCOMPARE(e.undo(), UndoResult::Undone);
        QCOMPARE(e.recording().wavdata(), before);
        QVERIFY(!e.canUndo());
        QCOMPARE(f.said.texts, QStringList(QStringLiteral("Undoしました")));
    }

    // The changes of one pass of the event loop (here two commands) are told
    // once, at its end: one redraw over the stretch from the first frame
    // changed to the last, the candidates once with one rescan pending over
    // that stretch. The recording, its corrections and Undo are up to date
    // after each command.
    void changesOfOnePassToldOnce()
    {
        // Repairs 24 s apart: told as one, and rescanned by the worker over
        // the two stretches only, not the 24 s between.
        Fixture f(clickedMusic(30, {{Channel::Left, 44100, 8}, {Channel::Right, 44100 * 25, 12}}));
        Editor& e = f.editor;
        const auto at = [&](int64_t frame) {
            const auto& cs = e.clicks().candidates();
            const auto it = std::find_if(cs.begin(), cs.end(), [&](const ClickCandidate& c) {
                return c.start <= frame && frame < c.end();
            });
            if (it == cs.end()) qFatal("no candidate there");
            return *it;
        };
        const ClickCandidate first = at(44100 + 4);
        const ClickCandidate second = at(44100 * 25 + 6);
        std::vector<FrameRange> changed;
        int listed = 0;
        ClickWatch::Job pendingWhenTold;
        QList<bool> undo;
        const auto s1 = e.framesChanged.subscribe([&](const FrameRange& r) {
            changed.push_back(r);
            pendingWhenTold = e.clicks().pending();
        });
        const auto s2 = e.candidatesChanged.subscribe([&] { ++listed; });
        const auto s3 = e.undoChanged.subscribe([&](bool can) { undo << can; });

        QCOMPARE(e.repairAll(std::vector{first}), EraseResult::Erased);
        QCOMPARE(e.recording().corrections().size(), size_t(1));
        QCOMPARE(undo, QList<bool>{true});
        QCOMPARE(e.repairAll(std::vector{second}), EraseResult::Erased);
        QCOMPARE(e.recording().corrections().size(), size_t(2));
        QVERIFY(e.unsaved());
        QVERIFY(changed.empty());
        QCOMPARE(listed, 0);

        QTRY_COMPARE(changed.size(), size_t(1));
        QCOMPARE(changed[0].begin, first.start);
        QCOMPARE(changed[0].end, second.end());
        QCOMPARE(pendingWhenTold.work, ClickWatch::Work::Range);
        QCOMPARE(pendingWhenTold.hull(), (FrameRange{first.start, second.end()}));
        QCOMPARE(pendingWhenTold.ranges,
                 (std::vector<FrameRange>{{first.start, first.end()}, {second.start, second.end()}}));
        QCOMPARE(undo, (QList<bool>{true, true}));
        f.settle();
        QCOMPARE(changed.size(), size_t(1));
        QCOMPARE(listed, 2); // when told, and when the rescan came back
        const auto meets = [](const ClickCandidate& a, const ClickCandidate& b) {
            return a.channel == b.channel && a.start < b.end() && b.start < a.end();
        };
        for (const ClickCandidate& c : e.clicks().candidates()) QVERIFY(!meets(c, first) && !meets(c, second));
    }

    // R repairs the candidate shown in its own channel over its own frames;
    // the view stays the one shown around it, and Undo restores it.
    void repairClickKeepsTheView()
    {
        Fixture f(clickedMusic(3, kPlanted));
        Editor& e = f.editor;
        const FrameArray before = e.recording().wavdata();
        QVERIFY(e.stepClick(true, 8415));
        const ClickCandidate c = *e.shownClick();
        const View shown = e.state().view;
        QCOMPARE(shown, nav::viewAround(c.start, c.length, e.recording().size(), 44100));

        QCOMPARE(e.repairClick(8415), EraseResult::Erased);
        QCOMPARE(e.state().view, shown);
        for (int64_t t = 0; t < e.recording().size(); ++t) {
            const SampleFrame now = e.recording().wavdata()[size_t(t)];
            const SampleFrame was = before[size_t(t)];
            const bool inside = t >= c.start && t < c.end();
            QCOMPARE(sampleOf(now, c.channel == Channel::Left ? Channel::Right : Channel::Left),
                     sampleOf(was, c.channel == Channel::Left ? Channel::Right : Channel::Left));
            if (!inside) QCOMPARE(sampleOf(now, c.channel), sampleOf(was, c.channel));
        }
        QTRY_VERIFY(e.settled());
        QVERIFY(!e.shownClick());
        QCOMPARE(e.undo(), UndoResult::Undone);
        QCOMPARE(e.recording().wavdata(), before);
    }

    // Long work the host cancels (a save, the journal of an erase, the
    // journal read for 消去前を再生, Undo of a long erase) leaves every file and the recording as
    // they were, and says nothing.
    void cancelledWorkChangesNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("erase") << QStringLiteral("erase");
        QTest::newRow("消去前を再生") << QStringLiteral("before");
        QTest::newRow("undo") << QStringLiteral("undo");
    }

    void cancelledWorkChangesNothing()
    {
        QFETCH(QString, command);
        Fixture f(clickedMusic(60, {}));
        Editor& e = f.editor;
        e.setView(View{0, 0, 0, 44100 * 50}, ViewBoxes::All);
        QCOMPARE(e.erase(Channel::Left, EraseChoice{}), EraseResult::Erased);
        f.settle();
        const QString out = QDir(f.dir.path()).filePath(QStringLiteral("out.wav"));
        QVERIFY(writeFile(out, QByteArray("an older file")));
        const QString journal = e.recording().lastErase()->undopath;
        const QByteArray outSum = sha(out);
        const QByteArray journalSum = sha(journal);
        const QString state = describe(e);
        f.host.works.clear();

        f.host.cancelWork = [](const LongWork&) { return true; };
        if (command == QLatin1String("save")) {
            QCOMPARE(e.save(out), SaveResult::Cancelled);
        } else if (command == QLatin1String("erase")) {
            QCOMPARE(e.erase(Channel::Right, EraseChoice{}), EraseResult::Cancelled);
        } else if (command == QLatin1String("undo")) {
            QCOMPARE(e.undo(), UndoResult::Cancelled);
        } else {
            QCOMPARE(e.audition(AuditionKind::Before, AuditionChoice{}), AuditionResult::Cancelled);
            QVERIFY(!e.playing());
            QCOMPARE(f.host.stream.starts.size(), 0);
        }
        QCOMPARE(f.host.works.size(), 1);
        QCOMPARE(describe(e), state);
        QCOMPARE(sha(out), outSum);
        QCOMPARE(sha(journal), journalSum);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // in, out, undo.dat
        QCOMPARE(f.said.texts, QStringList());
    }

    // A thread the system refuses ends in a message, never in the program's
    // end, and changes nothing.
    void refusedThreads_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("load") << QStringLiteral("load");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("erase") << QStringLiteral("erase");
        QTest::newRow("消去前を再生") << QStringLiteral("before");
        QTest::newRow("undo") << QStringLiteral("undo");
        QTest::newRow("scan") << QStringLiteral("scan");
    }

    void refusedThreads()
    {
        QFETCH(QString, command);
        Fixture f(clickedMusic(3, kPlanted));
        Editor& e = f.editor;
        QCOMPARE(e.erase(Channel::Left, EraseChoice{}), EraseResult::Erased);
        f.settle();
        const QString out = QDir(f.dir.path()).filePath(QStringLiteral("out.wav"));
        const QString state = describe(e);
        f.said.texts.clear();

        refuseNextThreads(1);
        if (command == QLatin1String("load")) {
            QCOMPARE(e.load(writeRecording(f.dir.path(), clickedMusic(2, {}), QStringLiteral("other.wav"))),
                     LoadResult::Failed);
        } else if (command == QLatin1String("save")) {
            QCOMPARE(e.save(out), SaveResult::Failed);
            QVERIFY(!QFile::exists(out));
        } else if (command == QLatin1String("erase")) {
            QCOMPARE(e.erase(Channel::Right, EraseChoice{}), EraseResult::Failed);
        } else if (command == QLatin1String("before")) {
            QCOMPARE(e.audition(AuditionKind::Before, AuditionChoice{}), AuditionResult::Failed);
        } else if (command == QLatin1String("undo")) {
            QCOMPARE(e.undo(), UndoResult::Failed);
        } else {
            e.setSensitivity(ClickSensitivity::High);
            QCOMPARE(e.scanStatus().kind, ScanStatus::Idle);
        }
        refuseNextThreads(0);
        QCOMPARE(f.said.texts.size(), 1);
        QVERIFY2(f.said.texts[0].contains(QStringLiteral("スレッドを開始できませんでした")), qPrintable(f.said.texts[0]));
        QCOMPARE(describe(e), state);
    }

    // The wheel and the keys announce a view only when it changes; a zoom's
    // half notch does not add to a scroll's.
    void viewMovesAnnounceChangesOnly()
    {
        Fixture f(patternFrames(200000)); // 44100 frames a second, the first in view
        QList<ViewBoxes> seen;
        const Subscription sub = f.editor.viewChanged.subscribe([&](ViewBoxes b) { seen << b; });
        f.editor.stepView(ViewStep::TenthEarlier);
        f.editor.turnWheel(120, false, 0, 8415);
        QVERIFY(seen.isEmpty());
        f.editor.stepView(ViewStep::End);
        QCOMPARE(f.editor.state().view, nav::viewFrom(200000 - 44100, 44100, 44100));
        f.editor.stepView(ViewStep::WidthLater);
        QCOMPARE(seen.size(), 1);
        f.editor.turnWheel(60, true, 0, 8415);
        f.editor.turnWheel(60, false, 0, 8415);
        QCOMPARE(seen.size(), 1);
        f.editor.turnWheel(60, false, 0, 8415);
        QCOMPARE(f.editor.state().view, nav::viewFrom(200000 - 44100 - 4410, 44100, 44100));
        f.editor.turnWheel(60, true, 0, 8415);
        f.editor.turnWheel(60, true, 0, 8415);
        QCOMPARE(f.editor.state().view, nav::viewFrom(200000 - 44100 - 4410, 22050, 44100));
        QCOMPARE(seen, QList<ViewBoxes>(3, ViewBoxes::All));
    }
};

QTEST_GUILESS_MAIN(TestEditor)
#include "tst_editor.moc"
