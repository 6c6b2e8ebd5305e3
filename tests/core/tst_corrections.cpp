// Corrections without a window: すべて修復 as one step that Undo takes back
// byte for byte or a cancel never makes, and each correction put back on its
// own in any order, refused once a later erase changed its frames; N and B
// through the candidates as repairs, Undo and reverts change them.
#include "edit/erase.h"
#include "editor/clicksteps.h"
#include "editor/editor.h"
#include "listen/audition.h"
#include "navigation/spanview.h"
#include "support/clickedmusic.h"
#include "support/loadededitor.h"

#include <QtTest>
#include <algorithm>
#include <numeric>
#include <random>

using namespace hush;
using namespace hush::test;

namespace {

// Clicks in both channels, two of them over the same frames.
const std::vector<Planted> kPlanted = {
    {Channel::Left, 20000, 3},   {Channel::Right, 20001, 5},  {Channel::Right, 60000, 12},
    {Channel::Left, 100000, 30}, {Channel::Left, 140000, 8},  {Channel::Right, 170000, 20},
    {Channel::Left, 200000, 4},  {Channel::Right, 230000, 40},
};

std::vector<ClickCandidate> candidates(const Editor& e) { return e.clicks().candidates(); }

bool sameSamplesOutside(const FrameArray& a, const FrameArray& b, const std::vector<ClickCandidate>& spans)
{
    for (size_t t = 0; t < a.size(); ++t)
        for (Channel ch : {Channel::Left, Channel::Right}) {
            const bool inside = std::any_of(spans.begin(), spans.end(), [&](const ClickCandidate& c) {
                return c.channel == ch && int64_t(t) >= c.start && int64_t(t) < c.end();
            });
            if (!inside && sampleOf(a[t], ch) != sampleOf(b[t], ch)) return false;
        }
    return true;
}

} // namespace

class TestCorrections : public QObject {
    Q_OBJECT

private slots:
    // Every candidate but the excluded one is repaired in its own channel,
    // one log line says how many, and one Undo restores every span.
    void repairAllThenUndo()
    {
        LoadedEditor f(clickedMusic(6, kPlanted));
        Editor& e = f.editor;
        const FrameArray before = e.recording().wavdata();
        std::vector<ClickCandidate> found = candidates(e);
        QVERIFY(found.size() >= kPlanted.size());
        const ClickCandidate spared = found[2];
        e.toggleExcluded({spared});
        QStringList log;
        const auto sub = e.logged.subscribe([&](const QString& line) { log << line; });

        QCOMPARE(e.repairAll(), EraseResult::Erased);
        const qsizetype repaired = qsizetype(found.size()) - 1;
        QCOMPARE(log, QStringList(QStringLiteral("%1個のクリックを補間で修復しました\r\n").arg(repaired)));
        QCOMPARE(qsizetype(e.recording().corrections().size()), repaired);
        QVERIFY(e.recording().wavdata() != before);
        found.erase(found.begin() + 2);
        QVERIFY(sameSamplesOutside(e.recording().wavdata(), before, found));
        // The two channels are repaired at once, yet the frames are those of
        // one span after another on one thread.
        FrameArray oneByOne = before;
        for (const ClickCandidate& c : found)
            edit::eraseRange(oneByOne, {c.start, c.end()}, c.channel, {edit::Method::Interp, 0, c.crackle});
        QVERIFY(e.recording().wavdata() == oneByOne);
        for (const Correction& c : e.recording().corrections()) QCOMPARE(c.kind, CorrectionKind::Repaired);
        f.settle();
        QVERIFY(e.excluded(spared));
        QVERIFY(std::find(candidates(e).begin(), candidates(e).end(), spared) != candidates(e).end());

        // 消去前を再生 plays the frames as they were before the step.
        e.setView(nav::viewAround(found[0].start, found[0].length, e.recording().size(), 44100), ViewBoxes::All);
        QCOMPARE(e.audition(AuditionKind::Before, AuditionChoice{}), AuditionResult::Playing);
        const listen::Audition a = listen::auditionRange(viewstart(e.state().view, 44100), e.state().view.scale,
                                                         listen::rollFrames(44100, 1000), e.recording().size());
        QCOMPARE(f.host.stream.starts.last().frames, listen::auditionFrames(before, a.played, listen::Ears::Both));
        e.stopAudition();

        QCOMPARE(e.undo(), UndoResult::Undone);
        QCOMPARE(e.recording().wavdata(), before);
        QVERIFY(e.recording().corrections().empty());
        QVERIFY(!e.canUndo());
        QCOMPARE(f.said.texts, QStringList(QStringLiteral("Undoしました")));
    }

    // Two impulses too close to part, louder than the music but not by as
    // much as a click: the crackle sensitivity marks their candidate as
    // crackle, and すべて修復 and R both rebuild it with the repair's small
    // model, which the full one would not match.
    void crackleTakesTheSmallModel()
    {
        FrameArray frames = clickedMusic(6, {});
        for (const int64_t t : {50000, 120000, 190000}) {
            const int16_t shape[] = {5000, -3000, 0, 0, 4000, -2400};
            for (int i = 0; i < 6; ++i) frames[size_t(t + i)].left = int16_t(frames[size_t(t + i)].left + shape[i]);
        }
        LoadedEditor f(frames);
        Editor& e = f.editor;
        e.setSensitivity(ClickSensitivity::Crackle);
        f.settle();
        const std::vector<ClickCandidate> found = candidates(e);
        const auto marked = std::find_if(found.begin(), found.end(), [](const ClickCandidate& c) { return c.crackle && c.length > 7; });
        QVERIFY(marked != found.end());
        FrameArray small = frames, full = frames;
        for (const ClickCandidate& c : found)
            edit::eraseRange(small, {c.start, c.end()}, c.channel, {edit::Method::Interp, 0, c.crackle});
        edit::eraseRange(full, {marked->start, marked->end()}, marked->channel, {edit::Method::Interp, 0});
        QVERIFY(!std::equal(small.begin() + marked->start, small.begin() + marked->end(), full.begin() + marked->start));

        QCOMPARE(e.repairAll(), EraseResult::Erased);
        QVERIFY(e.recording().wavdata() == small);
        QCOMPARE(e.undo(), UndoResult::Undone);
        f.settle();
        e.showSpan(*marked, 1000);
        QCOMPARE(e.repairClick(1000), EraseResult::Erased);
        FrameArray one = frames;
        edit::eraseRange(one, {marked->start, marked->end()}, marked->channel, {edit::Method::Interp, 0, true});
        QVERIFY(e.recording().wavdata() == one);
    }

    // A cancel puts every span back, and the erase before it stays the one
    // to undo, its journal untouched.
    void cancelledRepairAllChangesNothing()
    {
        LoadedEditor f(clickedMusic(6, kPlanted));
        Editor& e = f.editor;
        const FrameArray loaded = e.recording().wavdata();
        e.setView(View{0, 5, 0, 1000}, ViewBoxes::All);
        QCOMPARE(e.erase(Channel::Left, EraseChoice{}), EraseResult::Erased);
        const FrameArray erased = e.recording().wavdata();
        const auto last = e.recording().lastErase();
        f.settle();

        f.host.cancelWork = [](const LongWork&) { return true; };
        QCOMPARE(e.repairAll(), EraseResult::Cancelled);
        QCOMPARE(e.recording().wavdata(), erased);
        QCOMPARE(e.recording().lastErase(), last);
        QCOMPARE(e.recording().corrections().size(), size_t(1));
        QCOMPARE(f.said.texts, QStringList());
        f.host.cancelWork = nullptr;
        QCOMPARE(e.undo(), UndoResult::Undone);
        QCOMPARE(e.recording().wavdata(), loaded);
    }

    // A revert given while the stretch a repair changed is being scanned
    // again stops that scan first, and the scan that follows covers the
    // revert too: it always ends, with the candidates of the frames as they
    // are. Reverting many corrections announces the frames once.
    void revertDuringRescan()
    {
        // 40 s, repairs 37 s apart: the rescan of the stretch between them
        // runs on the worker.
        LoadedEditor f(clickedMusic(40, {{Channel::Left, 44100, 8}, {Channel::Right, 44100 * 20, 12},
                                         {Channel::Left, 44100 * 38, 10}}));
        Editor& e = f.editor;
        const FrameArray loaded = e.recording().wavdata();
        const std::vector<ClickCandidate> found = candidates(e);
        QCOMPARE(e.repairAll(), EraseResult::Erased);
        QCoreApplication::sendPostedEvents(); // the end of the pass: the change is told
        QCOMPARE(e.scanStatus().kind, ScanStatus::Range);
        std::vector<FrameRange> changed;
        const auto sub = e.framesChanged.subscribe([&](const FrameRange& r) { changed.push_back(r); });
        std::vector<size_t> all(e.recording().corrections().size());
        std::iota(all.begin(), all.end(), size_t(0));
        QVERIFY(all.size() >= 3);
        QCOMPARE(e.revert(all), int(all.size()));
        QTRY_COMPARE(changed.size(), size_t(1));
        QCOMPARE(e.recording().wavdata(), loaded);
        QTRY_VERIFY_WITH_TIMEOUT(e.settled(), 20000);
        QCOMPARE(candidates(e), found);
    }

    // Reverting every correction, in whatever order, gives back the loaded
    // frames byte for byte; the first revert takes Undo away.
    void revertsInAnyOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("reverse") << QStringLiteral("reverse");
        QTest::newRow("forward") << QStringLiteral("forward");
        QTest::newRow("random") << QStringLiteral("random");
    }

    void revertsInAnyOrder()
    {
        QFETCH(QString, order);
        LoadedEditor f(clickedMusic(6, kPlanted));
        Editor& e = f.editor;
        const FrameArray before = e.recording().wavdata();
        const std::vector<ClickCandidate> found = candidates(e);
        // One step of many, then single repairs of what the rescans found.
        QCOMPARE(e.repairAll(), EraseResult::Erased);
        f.settle();
        while (e.stepClick(true, 8415) && e.repairClick(8415) == EraseResult::Erased)
            f.settle();
        QVERIFY(e.canUndo());
        std::mt19937 random(7);
        while (!e.recording().corrections().empty()) {
            const size_t n = e.recording().corrections().size();
            const size_t at = order == QLatin1String("reverse")   ? n - 1
                              : order == QLatin1String("forward") ? 0
                                                                  : size_t(random() % n);
            const bool overlapped = std::any_of(e.recording().corrections().begin() + std::ptrdiff_t(at) + 1,
                                                e.recording().corrections().end(), [&](const Correction& c) {
                                                    const Correction& k = e.recording().corrections()[at];
                                                    return c.ch == k.ch && c.start < k.end() && k.start < c.end();
                                                });
            // One made later over the same frames goes back first.
            QCOMPARE(e.revert({at}), overlapped ? 0 : 1);
            if (overlapped) QCOMPARE(e.revert({n - 1}), 1);
            QVERIFY(!e.canUndo());
        }
        QCOMPARE(e.recording().wavdata(), before);
        f.settle();
        QCOMPARE(candidates(e), found);
    }

    // A later erase over a correction stops its revert with a message and
    // nothing changed; once that erase is undone the revert goes through.
    void revertUnderLaterEraseRefused()
    {
        LoadedEditor f(clickedMusic(6, kPlanted));
        Editor& e = f.editor;
        const FrameArray loaded = e.recording().wavdata();
        QCOMPARE(e.repairAll(), EraseResult::Erased);
        f.settle();
        const Correction c = e.recording().corrections()[3];
        const int64_t first = c.start - 10;
        e.setView(View{int32_t(first / 2646000), int32_t(first % 2646000 / 44100), int32_t(first % 44100),
                       int32_t(c.length() + 20)},
                  ViewBoxes::All);
        QCOMPARE(e.erase(c.ch, EraseChoice{edit::Method::Hold, {}}), EraseResult::Erased);
        const FrameArray erased = e.recording().wavdata();
        const size_t kept = e.recording().corrections().size();
        f.said.texts.clear();

        QCOMPARE(e.revert({3}), 0);
        QCOMPARE(e.recording().wavdata(), erased);
        QCOMPARE(e.recording().corrections().size(), kept);
        QVERIFY(e.canUndo());
        QCOMPARE(f.said.texts.size(), 1);
        QVERIFY2(f.said.texts[0].contains(QStringLiteral("取り消せません")), qPrintable(f.said.texts[0]));

        QCOMPARE(e.undo(), UndoResult::Undone);
        QCOMPARE(e.revert({3}), 1);
        for (int64_t t = c.start; t < c.end(); ++t)
            QCOMPARE(sampleOf(e.recording().wavdata()[size_t(t)], c.ch), sampleOf(loaded[size_t(t)], c.ch));
    }

    // Where a step goes among sorted candidates.
    void stepsAmongCandidates_data()
    {
        QTest::addColumn<QString>("shown"); // "L100" or "" for none
        QTest::addColumn<qint64>("touchedAt");  // -1: nothing changed
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected"); // index, -1 for none
        // 0: L90+12 (left beside a repair of L100)  1: L100  2: R100  3: L500 (excluded)  4: R2000
        QTest::newRow("next from the shown one") << "L100" << qint64(-1) << true << 2;
        QTest::newRow("same frame, other channel back") << "R100" << qint64(-1) << false << 1;
        QTest::newRow("gone, next is after it") << "L300" << qint64(-1) << true << 4;
        QTest::newRow("gone, previous is before it") << "L300" << qint64(-1) << false << 2;
        QTest::newRow("what a rescan left beside it") << "L100" << qint64(100) << true << 0;
        QTest::newRow("the changed one, not the other channel before it") << "R100" << qint64(100) << true << 2;
        QTest::newRow("back ignores the change") << "R2000" << qint64(2000) << false << 2;
        QTest::newRow("last: nothing") << "R2000" << qint64(-1) << true << -1;
        QTest::newRow("first: nothing") << "L90" << qint64(-1) << false << -1;
        QTest::newRow("from the view") << "" << qint64(-1) << true << 4;
    }

    void stepsAmongCandidates()
    {
        QFETCH(QString, shown);
        QFETCH(qint64, touchedAt);
        QFETCH(bool, forward);
        QFETCH(int, expected);
        const std::vector<ClickCandidate> sorted = {{Channel::Left, 90, 12, 5},
                                                    {Channel::Left, 100, 10, 5},
                                                    {Channel::Right, 100, 5, 5},
                                                    {Channel::Left, 500, 10, 5},
                                                    {Channel::Right, 2000, 10, 5}};
        StepFrom from;
        from.viewStart = 400;
        if (!shown.isEmpty())
            from.shown = ClickCandidate{shown[0] == QLatin1Char('L') ? Channel::Left : Channel::Right,
                                        shown.mid(1).toLongLong(), 10, 5};
        if (touchedAt >= 0) from.touched = FrameRange{touchedAt, touchedAt + 10};
        const auto got = stepClickFrom(sorted, from, forward, [](const ClickCandidate& c) { return c.start == 500; });
        QCOMPARE(got ? int(*got) : -1, expected);
    }

    // N walks every candidate once and then stays; after R or Undo the next
    // N shows what came back; the place is counted.
    void stepsThroughRepairsUndoAndReverts()
    {
        LoadedEditor f(clickedMusic(6, kPlanted));
        Editor& e = f.editor;
        const std::vector<ClickCandidate> found = candidates(e);
        std::vector<ClickCandidate> walked;
        while (e.stepClick(true, 8415)) {
            walked.push_back(*e.shownClick());
            QCOMPARE(e.clickPlace()->first, walked.size());
        }
        QCOMPARE(walked, found);
        const View last = e.state().view;
        QVERIFY(!e.stepClick(true, 8415));
        QCOMPARE(e.state().view, last);

        e.setView(View{}, ViewBoxes::All);
        QVERIFY(e.stepClick(true, 8415));
        QVERIFY(e.stepClick(true, 8415));
        const ClickCandidate second = *e.shownClick();
        const View around = e.state().view;
        QCOMPARE(e.repairClick(8415), EraseResult::Erased);
        QCOMPARE(e.state().view, around);
        f.settle();
        QVERIFY(!e.clickPlace());
        QCOMPARE(e.undo(), UndoResult::Undone);
        f.settle();
        QVERIFY(e.stepClick(true, 8415));
        QCOMPARE(*e.shownClick(), second);

        // A repair reverted was no click: its candidate comes back set
        // aside, and N passes it by.
        QCOMPARE(e.repairClick(8415), EraseResult::Erased);
        f.settle();
        QVERIFY(!e.excluded(second));
        QCOMPARE(e.revertInView(), 1);
        f.settle();
        QVERIFY(e.excluded(second));
        QVERIFY(e.stepClick(true, 8415));
        QCOMPARE(*e.shownClick(), found[2]);
    }

    // 修復前を再生 and 差分を再生 after すべて修復, a short erase over one of
    // its spans and a long erase (kept by the journal only): the recording
    // as loaded and what the three took out, in the channel choice asked
    // for. A later long erase leaves the first one unheard before, and the
    // log says so. A switches from the sound playing to the other at once.
    void beforeEveryChangeAndTheDifference()
    {
        LoadedEditor f(clickedMusic(6, kPlanted));
        Editor& e = f.editor;
        const FrameArray original = e.recording().wavdata();
        QStringList log;
        const auto sub = e.logged.subscribe([&](const QString& line) { log << line; });
        QCOMPARE(e.repairAll(), EraseResult::Erased);
        e.setView(View{0, 2, 11795, 40}, ViewBoxes::All); // over the repaired click at 100000
        QCOMPARE(e.erase(Channel::Left, EraseChoice{edit::Method::Hold}), EraseResult::Erased);
        e.setView(View{0, 4, 0, 44100}, ViewBoxes::All);
        QCOMPARE(e.erase(Channel::Right, EraseChoice{edit::Method::Hold}), EraseResult::Erased);
        QVERIFY(e.recording().lastErase()->undocount > kMaxCorrectionFrames);
        const FrameArray now = e.recording().wavdata();
        QVERIFY(now != original);

        e.setView(View{0, 1, 0, 44100 * 4}, ViewBoxes::All);
        const AuditionChoice leftEars{1000, listen::Ears::Left};
        const listen::Audition a = listen::auditionRange(44100, 44100 * 4, 44100, e.recording().size());
        QCOMPARE(e.audition(AuditionKind::AllBefore, leftEars), AuditionResult::Playing);
        QCOMPARE(e.playingKind(), AuditionKind::AllBefore);
        QCOMPARE(f.host.stream.starts.last().frames, listen::auditionFrames(original, a.played, listen::Ears::Left));
        QCOMPARE(e.audition(AuditionKind::Difference, AuditionChoice{}), AuditionResult::Playing);
        std::vector<SampleFrame> difference;
        for (int64_t i = a.played.begin; i < a.played.end; ++i) {
            const SampleFrame o = original[size_t(i)], n = now[size_t(i)];
            difference.push_back({int16_t(std::clamp(o.left - n.left, -32768, 32767)),
                                  int16_t(std::clamp(o.right - n.right, -32768, 32767))});
        }
        QCOMPARE(f.host.stream.starts.last().frames, difference);
        QVERIFY(log.filter(QStringLiteral("消去前の波形が残っていない")).isEmpty());

        // A: to the repaired sound, then to the sound before, then back.
        f.host.stream.heard = 50000;
        QVERIFY(e.switchAudition());
        QCOMPARE(e.playingKind(), AuditionKind::Now);
        QCOMPARE(f.host.stream.switches.last(), listen::auditionFrames(now, a.played, listen::Ears::Both));
        QVERIFY(e.switchAudition());
        QCOMPARE(e.playingKind(), AuditionKind::AllBefore);
        QCOMPARE(f.host.stream.switches.last(), listen::auditionFrames(original, a.played, listen::Ears::Both));
        QCOMPARE(e.playingFrame(), std::optional<int64_t>(50000 - 44100));
        // The command that started it still stops it.
        QCOMPARE(e.audition(AuditionKind::Difference, AuditionChoice{}), AuditionResult::Stopped);
        QVERIFY(!e.switchAudition());

        e.setView(View{0, 5, 0, 1000}, ViewBoxes::All);
        QCOMPARE(e.erase(Channel::Left, EraseChoice{edit::Method::Hold}), EraseResult::Erased); // short: a correction
        e.setView(View{0, 0, 0, 44100 * 6}, ViewBoxes::All);
        QCOMPARE(e.erase(Channel::Left, EraseChoice{edit::Method::Hold}), EraseResult::Erased); // long, over all
        log.clear();
        QCOMPARE(e.audition(AuditionKind::AllBefore, AuditionChoice{}), AuditionResult::Playing);
        QCOMPARE(log.filter(QStringLiteral("消去前の波形が残っていない")).size(), 1);
        // The long erase of the right channel cannot be heard before; the
        // left channel is as it was loaded.
        const auto& played = f.host.stream.starts.last().frames;
        for (size_t i = 0; i < played.size(); ++i) QCOMPARE(played[i].left, original[i].left);
        QCOMPARE(played[size_t(4 * 44100 + 10)].right, now[size_t(4 * 44100 + 10)].right);
    }
};

QTEST_GUILESS_MAIN(TestCorrections)
#include "tst_corrections.moc"
