// hushpad-cli repair --keep-work, reviewed in the editor: the output opened
// there offers every repair the command line made, already in the file,
// and reverting them all gives back the input's samples; an output a window
// works on keeps that window's work file.
#include "editor/editor.h"
#include "support/clickedmusic.h"
#include "support/cliprocess.h"
#include "support/fakehost.h"
#include "support/loadededitor.h"
#include "support/wavgen.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;
using namespace hush::test;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray err;
};

// Runs hushpad-cli to its end with its state folder in `dir`.
CliRun runCli(const QTemporaryDir& dir, const QStringList& args)
{
    QProcess cli;
    QProcessEnvironment env = japaneseCliEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(HUSHPAD_CLI), args);
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit) return {};
    return {cli.exitCode(), cli.readAllStandardError()};
}

} // namespace

class TestCliWork : public QObject {
    Q_OBJECT
private slots:
    void repairsReviewedInTheEditor()
    {
        QTemporaryDir dir;
        const FrameArray original =
            clickedMusic(4, {{Channel::Left, 20000, 3}, {Channel::Right, 60000, 12}, {Channel::Left, 100000, 30}});
        const QString in = writeRecording(dir.path(), original);
        const QString out = dir.filePath(QStringLiteral("out.wav"));
        const CliRun run = runCli(dir, {QStringLiteral("repair"), in, out, QStringLiteral("--keep-work")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), "no note");

        FakeHost host;
        host.exeFolder = dir.path();
        host.workFolder = dir.filePath(QStringLiteral("state/hushpad/work"));
        Editor editor(host);
        Said said(editor);
        QCOMPARE(editor.load(out), LoadResult::Loaded);
        QCOMPARE(host.questions.size(), 1);
        const size_t repaired = editor.recording().corrections().size();
        QVERIFY(repaired >= 3);
        QCOMPARE(host.questions[0], QStringLiteral("前回の作業（修復 %1 か所）を復元しますか？").arg(repaired));
        QVERIFY(!editor.unsaved());
        QVERIFY(editor.recording().wavdata() != original);

        std::vector<size_t> all(repaired);
        std::iota(all.begin(), all.end(), size_t(0));
        QCOMPARE(editor.revert(all), int(repaired));
        QVERIFY(editor.recording().wavdata() == original);
        QVERIFY(said.texts.isEmpty());
    }

    // The output is open in a window that keeps its work: the window's work
    // file stays as it was, and the command says why it kept none.
    void outputOpenInAWindow()
    {
        QTemporaryDir dir;
        const FrameArray frames = clickedMusic(2, {{Channel::Left, 20000, 3}});
        const QString in = writeRecording(dir.path(), frames);
        const QString out = writeRecording(dir.path(), frames, QStringLiteral("out.wav"));
        FakeHost host;
        host.exeFolder = dir.path();
        host.workFolder = dir.filePath(QStringLiteral("state/hushpad/work"));
        Editor editor(host);
        QCOMPARE(editor.load(out), LoadResult::Loaded);
        editor.setView(View{0, 0, 20000, 16}, ViewBoxes::All);
        QCOMPARE(editor.erase(Channel::Left, EraseChoice{edit::Method::Interp, {}}), EraseResult::Erased);
        const QByteArray kept = readFile(editor.workFile());
        QVERIFY(!kept.isEmpty());

        const CliRun run = runCli(dir, {QStringLiteral("repair"), in, out, QStringLiteral("--keep-work")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QString::fromUtf8(run.err)
                    .contains(out + QStringLiteral(" の作業ファイルを書けません: このファイルは別のウィンドウで作業中です")));
        QCOMPARE(readFile(editor.workFile()), kept);
    }

    // Without the option nothing is kept.
    void offByDefault()
    {
        QTemporaryDir dir;
        const QString in = writeRecording(dir.path(), clickedMusic(2, {{Channel::Left, 20000, 3}}));
        QCOMPARE(runCli(dir, {QStringLiteral("repair"), in, dir.filePath(QStringLiteral("out.wav"))}).exitCode, 0);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("state"))));
    }
};

QTEST_GUILESS_MAIN(TestCliWork)
#include "tst_cliwork.moc"
