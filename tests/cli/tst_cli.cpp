// hushpad-cli as a user runs it: exit statuses and messages, what a repair
// writes (read back with libsndfile) and what a failure leaves behind.
#include "cli/clicks.h"
#include "edit/erase.h"
#include "support/sndread.h"
#include "support/wavgen.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace hush;
using namespace hush::test;
using hush::edit::Channel;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

Run runCli(const QString& dir, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(HUSHPAD_CLI), args);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Three seconds at 8000 Hz of samples that no repair leaves as they were.
FrameArray curve(size_t n = 24000)
{
    FrameArray f(n);
    for (size_t i = 0; i < n; ++i)
        f[i] = {int16_t(12000 * std::sin(double(i) / 7)), int16_t(-9000 * std::sin(double(i) / 11))};
    return f;
}

QByteArray wav(const FrameArray& frames, uint16_t channels = 2)
{
    WavLayout l;
    l.rate = 8000;
    l.channels = channels;
    l.data = frameBytes(frames);
    return makeWav(l);
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray clicksText(const std::vector<cli::Click>& clicks)
{
    QByteArray t;
    for (const cli::Click& c : clicks) t += QByteArray::fromStdString(cli::clickLine(c)) + '\n';
    return t;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(writeFile(tmp.filePath("good.wav"), wav(curve())));
        QVERIFY(QDir(tmp.path()).mkdir("sub"));
        QVERIFY(writeFile(tmp.filePath("sub/good.wav"), wav(curve())));
        QVERIFY(writeFile(tmp.filePath("c.jsonl"), R"({"channel":"L","start":1,"length":2})" "\n"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // patterns
        QTest::addColumn<QString>("err");
        const QString usage = QStringLiteral("\n\n使い方:\n");
        const auto row = [](const char* name, QStringList args, int code, QString out, QString err) {
            QTest::newRow(name) << args << code << out << err;
        };
        row("nothing", {}, 2, "^$", "^hushpad-cli: コマンド（detect または repair）がありません" + usage);
        row("--help", {"--help"}, 0, "^使い方:\n.*終了コード", "^$");
        row("--help beside a command", {"repair", "a", "--help"}, 0, "^使い方:", "^$");
        row("--version", {"--version"}, 0, "^hushpad-cli \\d+\\.\\d+\n$", "^$");
        row("unknown command", {"clean", "good.wav"}, 2, "^$", "不明なコマンド clean" + usage);
        row("unknown option", {"detect", "good.wav", "--fast"}, 2, "^$", "不明なオプション --fast" + usage);
        row("detect without a file", {"detect"}, 2, "^$", "入力ファイルを1つ指定します" + usage);
        row("detect, two files", {"detect", "good.wav", "sub/good.wav"}, 2, "^$", "入力ファイルを1つ");
        row("detect with a repair option", {"detect", "good.wav", "--method", "hold"}, 2, "^$", "--sensitivity だけ");
        row("repair without OUT", {"repair", "good.wav"}, 2, "^$", "入力ファイルと出力ファイルを指定します" + usage);
        row("repair, three names", {"repair", "good.wav", "a.wav", "b.wav"}, 2, "^$", "入力ファイルと出力ファイル");
        row("unknown method", {"repair", "good.wav", "o.wav", "--method=fast"}, 2, "^$", "interp、hold、log");
        row("strength 5", {"repair", "good.wav", "o.wav", "--strength", "5"}, 2, "^$", "--strength は0〜4");
        row("strength not a number", {"repair", "good.wav", "o.wav", "--strength", "x"}, 2, "^$", "--strength");
        row("jobs 0", {"repair", "--out-dir", "sub", "good.wav", "--jobs", "0"}, 2, "^$", "--jobs は1〜1024");
        row("unknown sensitivity", {"detect", "good.wav", "--sensitivity", "max"}, 2, "^$", "low、mid、high");
        row("--clicks without a value", {"repair", "good.wav", "o.wav", "--clicks"}, 2, "^$", "--clicks に値がありません");
        row("--clicks and --sensitivity", {"repair", "good.wav", "o.wav", "--clicks", "c.jsonl", "--sensitivity", "low"}, 2,
            "^$", "一緒に使えません");
        row("--clicks with two inputs", {"repair", "--out-dir", "x", "--clicks", "c.jsonl", "good.wav", "sub/good.wav"}, 2,
            "^$", "入力ファイルが1つのときだけ");
        row("OUT is IN", {"repair", "good.wav", "./good.wav"}, 2, "^$", "good.wav: 出力ファイルが入力ファイルと同じです（上書きするには --in-place）" + usage);
        row("--out-dir is IN's folder", {"repair", "--out-dir", ".", "good.wav"}, 2, "^$", "入力ファイルと同じです");
        row("two inputs, one output", {"repair", "--out-dir", "sub", "good.wav", "./good.wav"}, 2, "^$",
            "同じ出力ファイルになります");
        row("missing --out-dir", {"repair", "--out-dir", "nowhere", "good.wav"}, 1, "^$",
            "^hushpad-cli: nowhere: 出力先のフォルダーがありません\n$");
        row("detect, missing file", {"detect", "missing.wav"}, 1, "^$",
            "^hushpad-cli: missing.wav: ファイルが見つかりません。 missing.wav\n$");
        row("detect, a folder", {"detect", "sub"}, 1, "^$", "^hushpad-cli: sub: フォルダーは");
        row("detect", {"detect", "good.wav"}, 0, "^(\\{\"channel\":\"[LR]\",[^\n]*\\}\n)*$", "^$");
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QStringList before = filesIn(tmp.path()) + filesIn(tmp.filePath("sub"));
        const Run r = runCli(tmp.path(), args);
        QCOMPARE(r.code, code);
        QVERIFY2(QRegularExpression(out, QRegularExpression::DotMatchesEverythingOption).match(r.out).hasMatch(),
                 qPrintable(r.out));
        QVERIFY2(QRegularExpression(err, QRegularExpression::DotMatchesEverythingOption).match(r.err).hasMatch(),
                 qPrintable(r.err));
        QCOMPARE(filesIn(tmp.path()) + filesIn(tmp.filePath("sub")), before);
        QCOMPARE(readFile(tmp.filePath("good.wav")), wav(curve()));
    }

    // Only the listed spans change, each in its own channel: every other
    // frame and the other channel come back identical through libsndfile.
    void repairChangesOnlyTheListedSpans_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("stdinput");
        for (const char* m : {"interp", "hold", "log"}) {
            QTest::addRow("%s, file", m) << m << false;
            QTest::addRow("%s, standard input", m) << m << true;
        }
    }
    void repairChangesOnlyTheListedSpans()
    {
        QFETCH(QString, method);
        QFETCH(bool, stdinput);
        QTemporaryDir dir;
        const std::vector<cli::Click> spans = {{Channel::Right, 0, 3, 0},       {Channel::Left, 100, 10, 2.5},
                                               {Channel::Right, 105, 20, 1},    {Channel::Left, 5000, 4096, 9},
                                               {Channel::Left, 23990, 10, 0.1}};
        // A click in every listed span, so that every method has something to change.
        FrameArray in = curve();
        for (const cli::Click& c : spans)
            for (int64_t i = c.start; i < c.start + c.length; ++i) edit::sampleOf(in[size_t(i)], c.channel) = 30000;
        QVERIFY(writeFile(dir.filePath("in.wav"), wav(in)));
        QByteArray text = clicksText(spans);
        text.chop(1); // no final line break
        QVERIFY(writeFile(dir.filePath("spans.jsonl"), text));

        const Run r = runCli(dir.path(),
                          {"repair", "in.wav", "out.wav", "--method", method, "--clicks", stdinput ? "-" : "spans.jsonl"},
                          stdinput ? text : QByteArray());
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("{\"input\":\"in.wav\",\"output\":\"out.wav\",\"repaired\":{\"L\":3,\"R\":2}}\n"));
        QCOMPARE(filesIn(dir.path()), QStringList({"in.wav", "out.wav", "spans.jsonl"}));

        const auto d = decodeWithSndfile(dir.filePath("out.wav"));
        QVERIFY(d);
        QCOMPARE(d->info.samplerate, 8000);
        QCOMPARE(d->info.channels, 2);
        QCOMPARE(d->info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QCOMPARE(d->frames.size(), in.size());
        QCOMPARE(QFileInfo(dir.filePath("out.wav")).size(), 44 + qint64(in.size()) * 4);
        for (const Channel ch : {Channel::Left, Channel::Right}) {
            std::vector<bool> listed(in.size());
            for (const cli::Click& c : spans) {
                if (c.channel != ch) continue;
                bool changed = false;
                for (int64_t i = c.start; i < c.start + c.length; ++i) {
                    listed[size_t(i)] = true;
                    changed |= edit::sampleOf(d->frames[size_t(i)], ch) != edit::sampleOf(in[size_t(i)], ch);
                }
                QVERIFY2(changed, qPrintable(QStringLiteral("span at %1 unchanged").arg(c.start)));
            }
            for (size_t i = 0; i < in.size(); ++i)
                if (!listed[i] && edit::sampleOf(d->frames[i], ch) != edit::sampleOf(in[i], ch))
                    QFAIL(qPrintable(QStringLiteral("frame %1 changed outside the spans").arg(i)));
        }
    }

    // A clicks file the reader refuses: one line naming the WAV file, the
    // clicks file and the line; nothing written.
    void refusedClicksWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("err");
        const QByteArray ok = R"({"channel":"L","start":10,"length":5})" "\n";
        QTest::newRow("malformed third line") << ok + ok.mid(0, 30) + "\n" + ok
                                             << "in.wav: spans.jsonl 2行目: JSONのオブジェクトが途中で終わっています";
        QTest::newRow("past the end") << ok + R"({"channel":"R","start":23999,"length":2})"
                                      << "in.wav: spans.jsonl 2行目: 範囲 23999〜24000 が録音（24000フレーム）の外にあります";
        QTest::newRow("longer than a repair") << QByteArray(R"({"channel":"R","start":0,"length":4097})")
                                              << "in.wav: spans.jsonl 1行目: \"length\" は1〜4096フレームです（4097）";
        QTest::newRow("empty") << QByteArray() << "in.wav: spans.jsonl 1行目: 空のファイルです";
    }
    void refusedClicksWriteNothing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("in.wav"), wav(curve())));
        QVERIFY(writeFile(dir.filePath("spans.jsonl"), text));
        const Run r = runCli(dir.path(), {"repair", "in.wav", "out.wav", "--clicks", "spans.jsonl"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, "hushpad-cli: " + err + "\n");
        QCOMPARE(r.out, QString());
        QCOMPARE(filesIn(dir.path()), QStringList({"in.wav", "spans.jsonl"}));
    }

    // A refused input or an output that cannot be written: one line naming
    // the file and the reason, exit status 1, no file (temporary or other) left.
    void failuresLeaveNoFile_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QByteArray noTag = wav(curve());
        noTag.replace("data", "dat_");
        FrameArray half = curve(3999);
        QTest::newRow("mono") << wav(curve(), 1) << "out.wav" << "in.wav: 16bit/Stereo以外のWAVEは扱えません";
        QTest::newRow("no data tag") << noTag << "out.wav" << "in.wav: 想定外のヘッダー情報を持つWAVファイルです。扱えません。";
        QTest::newRow("under one second") << wav(half) << "out.wav" << "in.wav: 1秒以下のWAVEは扱えません";
        QTest::newRow("empty file") << QByteArray() << "out.wav" << "in.wav: 想定外のヘッダー情報";
        QTest::newRow("folder missing") << wav(curve()) << "nofolder/out.wav" << "in.wav: nofolder/out.wav に書き込めません: ";
        QTest::newRow("folder is a file") << wav(curve()) << "in.wav/out.wav" << "in.wav: in.wav/out.wav に書き込めません: ";
    }
    void failuresLeaveNoFile()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("in.wav"), input));
        const Run r = runCli(dir.path(), {"repair", "in.wav", out, "--method", "hold"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("hushpad-cli: " + err), qPrintable(r.err));
        QCOMPARE(r.err.count(u'\n'), 1);
        QCOMPARE(filesIn(dir.path()), QStringList({"in.wav"}));
        QCOMPARE(readFile(dir.filePath("in.wav")), input);
    }

    // A batch where one file is broken: it is reported, the others are
    // written, and the summary counts both.
    void batchWithOneBrokenFile_data()
    {
        QTest::addColumn<QStringList>("jobs");
        QTest::newRow("two at once") << QStringList{"--jobs", "2"};
        QTest::newRow("one per core") << QStringList{};
        QTest::newRow("one after another") << QStringList{"--jobs=1"};
    }
    void batchWithOneBrokenFile()
    {
        QFETCH(QStringList, jobs);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QStringList inputs;
        for (int k = 0; k < 5; ++k) {
            const QString name = QStringLiteral("take%1.wav").arg(k);
            QVERIFY(writeFile(dir.filePath(name), k == 2 ? QByteArray("RIFF....WAVE") : wav(curve(8000 * (k + 1)))));
            inputs << name;
        }
        const Run r = runCli(dir.path(), QStringList{"repair", "--out-dir", "out"} + jobs + inputs);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("hushpad-cli: take2.wav: 想定外のヘッダー情報を持つWAVファイルです。扱えません。\n"
                                       "hushpad-cli: 5 ファイル中 4 ファイルを修復しました（左 0 件、右 0 件）。失敗 1 ファイル\n"));
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], "{\"input\":\"take0.wav\",\"output\":\"" + dir.filePath("out/take0.wav") +
                               "\",\"repaired\":{\"L\":0,\"R\":0}}");
        QCOMPARE(filesIn(dir.filePath("out")), QStringList({"take0.wav", "take1.wav", "take3.wav", "take4.wav"}));
        for (const QString& name : filesIn(dir.filePath("out"))) {
            const auto d = decodeWithSndfile(dir.filePath("out/" + name));
            QVERIFY(d);
            const auto in = decodeWithSndfile(dir.filePath(name));
            QVERIFY(in->frames == d->frames); // nothing found, nothing repaired
        }
    }

    // --in-place writes over the input; the same file under another name is
    // still the same file without it.
    void inPlace()
    {
        QTemporaryDir dir;
        const QByteArray before = wav(curve());
        QVERIFY(writeFile(dir.filePath("in.wav"), before));
        QVERIFY(writeFile(dir.filePath("s.jsonl"), R"({"channel":"R","start":50,"length":3})"));
        QVERIFY(QFile::link(dir.filePath("in.wav"), dir.filePath("link.wav")));
        Run r = runCli(dir.path(), {"repair", "in.wav", "link.wav", "--clicks", "s.jsonl"});
        QCOMPARE(r.code, 2);
        QCOMPARE(readFile(dir.filePath("in.wav")), before);

        r = runCli(dir.path(), {"repair", "in.wav", "in.wav", "--clicks", "s.jsonl", "--in-place", "--method", "hold"});
        QCOMPARE(r.code, 0);
        const auto d = decodeWithSndfile(dir.filePath("in.wav"));
        QVERIFY(d);
        const FrameArray in = curve();
        for (size_t i = 0; i < in.size(); ++i) {
            const bool span = i >= 50 && i < 53;
            QCOMPARE(d->frames[i].left, in[i].left);
            QCOMPARE(d->frames[i].right, span ? in[49].right : in[i].right);
        }
        QCOMPARE(filesIn(dir.path()), QStringList({"in.wav", "link.wav", "s.jsonl"}));
    }
};

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
