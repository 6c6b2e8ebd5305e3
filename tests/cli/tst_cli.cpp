// hushpad-cli as a user runs it: exit statuses and messages, what a repair
// writes (read back with libsndfile) and what a failure leaves behind, also
// under a full disk, a read-only folder and inputs that vanish mid-batch.
#include "base/threads.h"
#include "cli/clicks.h"
#include "cli/containers.h"
#include "cli/language.h"
#include "cli/runner.h"
#include "edit/erase.h"
#include "support/cliprocess.h"
#include "support/faults.h"
#include "support/sndread.h"
#include "support/wavgen.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <memory>
#include <random>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace hush;
using namespace hush::test;
using hush::Channel;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

// Set by main() before any thread exists: read-only folders need it.
bool g_privateMounts = false;

enum class CliFault {
    DiskFull,     // a file size limit on the program
    ReadOnlyOut,  // the output folder bound read-only
    FolderInWay,  // a folder where an output goes
    MissingInput, // an input that does not exist
};

// Runs the program in `dir`; `fileLimit` caps the size of every file it
// writes (a full disk: writes past it fail with EFBIG, the signal ignored),
// `memoryLimit` its address space; in Japanese unless `env` says otherwise.
Run runCli(const QString& dir, const QStringList& args, const QByteArray& input = {},
           rlim_t fileLimit = RLIM_INFINITY, rlim_t memoryLimit = RLIM_INFINITY,
           const QProcessEnvironment& env = japaneseCliEnvironment())
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([fileLimit, memoryLimit] {
        if (fileLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{fileLimit, fileLimit};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (memoryLimit != RLIM_INFINITY) {
            const rlimit lim{memoryLimit, memoryLimit};
            setrlimit(RLIMIT_AS, &lim);
        }
    });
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

QByteArray clicksText(const std::vector<ClickCandidate>& clicks)
{
    QByteArray t;
    for (const ClickCandidate& c : clicks) t += QByteArray::fromStdString(cli::clickLine(c)) + '\n';
    return t;
}

} // namespace

// An archive format and how the program writes it: the window's writer
// (16-bit stereo WAV of only fmt and data), a copy with the samples written
// over (24-bit WAV, AIFF), or an encoder (FLAC).
enum class Format { Wav16, Wav24, Aiff24, Flac16, Flac24 };

// Faults of the archive pipeline, each on the first of two inputs.
enum class ArchiveFault {
    FileLimit,   // a file size limit at a given byte of the output (EFBIG)
    FullFolder,  // a small file system for the outputs (ENOSPC)
    Interrupt,   // SIGINT while the output is written
    Terminate,   // SIGTERM while the output is written
    CutWhileRead // the input cut to a few bytes while its pages are mapped
};

namespace {

QString extension(Format f)
{
    return f == Format::Aiff24 ? "aiff" : f == Format::Flac16 || f == Format::Flac24 ? "flac" : "wav";
}

// `seconds` of a tone with noise (so that FLAC cannot make it small) at
// `rate`, in `format`, written by libsndfile, or for Wav16 by the test's
// own generator (only fmt and data).
bool writeArchive(const QString& path, Format format, int rate, double seconds)
{
    const int64_t n = int64_t(rate * seconds);
    std::vector<double> s(size_t(n * 2));
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> u(-0.05, 0.05);
    for (int64_t f = 0; f < n; ++f) {
        s[size_t(2 * f)] = 0.3 * std::sin(double(f) * 0.031) + u(noise);
        s[size_t(2 * f + 1)] = 0.2 * std::sin(double(f) * 0.047) + u(noise);
    }
    if (format == Format::Wav16) {
        FrameArray frames(static_cast<size_t>(n));
        for (int64_t f = 0; f < n; ++f)
            frames[size_t(f)] = {int16_t(std::lround(s[size_t(2 * f)] * 32767)), int16_t(std::lround(s[size_t(2 * f + 1)] * 32767))};
        WavLayout l;
        l.rate = uint32_t(rate);
        l.data = frameBytes(frames);
        return writeFile(path, makeWav(l));
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format == Format::Wav24    ? SF_FORMAT_WAV | SF_FORMAT_PCM_24
                  : format == Format::Aiff24 ? SF_FORMAT_AIFF | SF_FORMAT_PCM_24
                  : format == Format::Flac16 ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                             : SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    const bool ok = sf_writef_double(f, s.data(), n) == n;
    return sf_close(f) == 0 && ok;
}

// A file system of `bytes` on `dir` for the scope (in this process's own
// mount namespace, which the program inherits).
class SmallFileSystem {
public:
    SmallFileSystem(const QString& dir, qint64 bytes) : path_(QFile::encodeName(dir))
    {
        ok_ = mount("hushpad-test", path_.constData(), "tmpfs", 0,
                    QByteArray("size=" + QByteArray::number(bytes)).constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (ok_) umount2(path_.constData(), MNT_DETACH);
    }
    bool ok() const { return ok_; }

private:
    QByteArray path_;
    bool ok_ = false;
};

bool isTemporaryOf(const QString& name, const QString& out)
{
    return QRegularExpression("^" + QRegularExpression::escape(out) + "\\.hushpad-tmp-[A-Za-z0-9]{6}$").match(name).hasMatch();
}

} // namespace

Q_DECLARE_METATYPE(CliFault)
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(ArchiveFault)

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
        // A usage error: its one line, then where the whole usage is.
        const QString usage = QStringLiteral("\nhushpad-cli: 詳しくは --help\n$");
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
        row("detect with a repair option", {"detect", "good.wav", "--method", "hold"}, 2, "^$",
            "--sensitivity と --labels だけ");
        row("--labels on repair", {"repair", "good.wav", "o.wav", "--labels", "l.txt"}, 2, "^$",
            "--labels は detect のオプションです" + usage);
        row("--labels without a value", {"detect", "good.wav", "--labels"}, 2, "^$", "--labels に値がありません");
        row("--labels in a missing folder", {"detect", "good.wav", "--labels", "missing/l.txt"}, 1, "",
            "^hushpad-cli: missing/l.txt: .+\n$");
        row("repair without OUT", {"repair", "good.wav"}, 2, "^$", "入力ファイルと出力ファイルを指定します" + usage);
        row("repair, three names", {"repair", "good.wav", "a.wav", "b.wav"}, 2, "^$", "入力ファイルと出力ファイル");
        row("unknown method", {"repair", "good.wav", "o.wav", "--method=fast"}, 2, "^$", "interp、hold、log");
        row("strength 5", {"repair", "good.wav", "o.wav", "--strength", "5"}, 2, "^$", "--strength は0〜4");
        row("strength not a number", {"repair", "good.wav", "o.wav", "--strength", "x"}, 2, "^$", "--strength");
        row("jobs 0", {"repair", "--out-dir", "sub", "good.wav", "--jobs", "0"}, 2, "^$", "--jobs は1〜1024");
        row("unknown sensitivity", {"detect", "good.wav", "--sensitivity", "max"}, 2, "^$", "low、mid、high、crackle");
        row("crackle sensitivity", {"detect", "good.wav", "--sensitivity", "crackle"}, 0, "^$", "^$");
        row("--clicks without a value", {"repair", "good.wav", "o.wav", "--clicks"}, 2, "^$", "--clicks に値がありません");
        row("--clicks from a device that never ends", {"repair", "good.wav", "o.wav", "--clicks", "/dev/zero"}, 1, "^$",
            "^hushpad-cli: /dev/zero: クリックのファイルが大きすぎます（64 MiBまで）\n$");
        row("--clicks and --sensitivity", {"repair", "good.wav", "o.wav", "--clicks", "c.jsonl", "--sensitivity", "low"}, 2,
            "^$", "一緒に使えません");
        row("--clicks with two inputs", {"repair", "--out-dir", "x", "--clicks", "c.jsonl", "good.wav", "sub/good.wav"}, 2,
            "^$", "入力ファイルが1つのときだけ");
        row("OUT is IN", {"repair", "good.wav", "./good.wav"}, 2, "^$", "good.wav: 出力ファイルが入力ファイルと同じです（上書きするには --in-place）" + usage);
        row("--out-dir is IN's folder", {"repair", "--out-dir", ".", "good.wav"}, 2, "^$", "入力ファイルと同じです");
        row("two inputs, one output", {"repair", "--out-dir", "sub", "good.wav", "./good.wav"}, 2, "^$",
            "同じ出力ファイルになります");
        row("--out-dir past a file", {"repair", "--out-dir", "good.wav/x", "good.wav"}, 1, "^$",
            "^hushpad-cli: good.wav/x: 出力先のフォルダーを作れません\n$");
        row("--out-dir made with its parents", {"repair", "--out-dir", "made/here", "good.wav"}, 0,
            "^\\{\"input\":\"good.wav\",\"output\":\"[^\"]*/made/here/good.wav\"", "1 ファイル中 1 ファイルを修復しました");
        row("detect, missing file", {"detect", "missing.wav"}, 1, "^$",
            "^hushpad-cli: missing.wav: ファイルが見つかりません。\n$");
        row("detect, a folder", {"detect", "sub"}, 1, "^$", "^hushpad-cli: sub: フォルダーはWAVファイルとして読み込めません。\n$");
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

    // The language of the messages: the first of LC_ALL, LC_MESSAGES and
    // LANG that is set and not empty; Japanese when it begins with "ja".
    void languageOfTheShell_data()
    {
        QTest::addColumn<QByteArrayList>("vars"); // LC_ALL, LC_MESSAGES, LANG; "-" for unset
        QTest::addColumn<bool>("japanese");
        const auto row = [](const char* name, QByteArrayList vars, bool japanese) {
            QTest::newRow(name) << vars << japanese;
        };
        row("nothing set", {"-", "-", "-"}, false);
        row("LANG=ja_JP.UTF-8", {"-", "-", "ja_JP.UTF-8"}, true);
        row("LANG=ja_JP.eucJP", {"-", "-", "ja_JP.eucJP"}, true);
        row("LANG=ja", {"-", "-", "ja"}, true);
        row("LANG=C.UTF-8", {"-", "-", "C.UTF-8"}, false);
        row("LANG=C", {"-", "-", "C"}, false);
        row("LANG=POSIX", {"-", "-", "POSIX"}, false);
        row("LANG=en_US.UTF-8", {"-", "-", "en_US.UTF-8"}, false);
        row("LC_ALL over LANG", {"ja_JP.UTF-8", "-", "C"}, true);
        row("LC_ALL=C over a Japanese LANG", {"C", "-", "ja_JP.UTF-8"}, false);
        row("LC_MESSAGES over LANG", {"-", "ja_JP.UTF-8", "en_GB.UTF-8"}, true);
        row("LC_ALL over LC_MESSAGES", {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8"}, false);
        row("empty LC_ALL passes on", {"", "-", "ja_JP.UTF-8"}, true);
        row("empty LC_ALL and LC_MESSAGES", {"", "", "en_US.UTF-8"}, false);
        row("all empty", {"", "", ""}, false);
    }
    void languageOfTheShell()
    {
        QFETCH(QByteArrayList, vars);
        QFETCH(bool, japanese);
        const auto value = [&](int k) { return vars[k] == "-" ? nullptr : vars[k].constData(); };
        QCOMPARE(cli::messagesLanguage(value(0), value(1), value(2)) == cli::Language::Japanese, japanese);
    }

    // The program run as a shell that is not Japanese runs it: its words in
    // English, its machine-readable lines as always.
    void englishWhereTheShellIsNot_data()
    {
        QTest::addColumn<QStringList>("env"); // set after LC_ALL, LC_MESSAGES and LANG are cleared
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // patterns
        QTest::addColumn<QString>("err");
        const QStringList c = {"LANG=C.UTF-8"};
        const auto row = [](const char* name, QStringList env, QStringList args, int code, QString out, QString err) {
            QTest::newRow(name) << env << args << code << out << err;
        };
        row("usage error", c, {"detect"}, 2, "^$",
            "^hushpad-cli: detect takes one input file\nhushpad-cli: see --help\n$");
        row("usage error, nothing set", {}, {}, 2, "^$",
            "^hushpad-cli: no command \\(detect or repair\\)\nhushpad-cli: see --help\n$");
        row("unknown option", {"LANG=en_US.UTF-8"}, {"repair", "good.wav", "o.wav", "--fast"}, 2, "^$",
            "^hushpad-cli: unknown option --fast\nhushpad-cli: see --help\n$");
        row("--help", c, {"--help"}, 0, "^Usage:\n  hushpad-cli detect .*\nExit status: 0 done, .*usage error\n$", "^$");
        row("a missing file", c, {"detect", "missing.wav"}, 1, "^$", "^hushpad-cli: missing.wav: file not found\n$");
        row("a refused file", c, {"repair", "short.wav", "o.wav"}, 1, "^$",
            "^hushpad-cli: short.wav: cannot handle a WAV file of 1 second or less\n$");
        row("another coding", c, {"detect", "coded.wav"}, 1, "^$",
            "^hushpad-cli: coded.wav: unsupported audio coding \\(WAV format tag 0xFFFE \\(extensible\\) with "
            "subformat 0x0002; only PCM and float are supported\\)\n$");
        row("a batch's summary", c, {"repair", "--out-dir", "out", "good.wav", "missing.wav"}, 1,
            "^\\{\"input\":\"good.wav\",\"output\":\"[^\"]*/out/good.wav\",\"repaired\":\\{\"L\":\\d+,\"R\":\\d+\\}\\}\n$",
            "^hushpad-cli: missing.wav: file not found\n"
            "hushpad-cli: 1 of 2 files repaired \\(clicks: \\d+ left, \\d+ right\\); 1 failed\n$");
        row("LC_ALL=ja_JP.UTF-8 over LANG=C", {"LC_ALL=ja_JP.UTF-8", "LANG=C"}, {"detect"}, 2, "^$",
            "^hushpad-cli: detect には入力ファイルを1つ指定します\nhushpad-cli: 詳しくは --help\n$");
    }
    void englishWhereTheShellIsNot()
    {
        QFETCH(QStringList, env);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("good.wav"), wav(curve())));
        QVERIFY(writeFile(dir.filePath("short.wav"), wav(curve(4000))));
        WavLayout coded = extensibleLayout();
        coded.fmtExtension[8] = 2; // Microsoft ADPCM
        coded.data = QByteArray(4 * 44100, '\x11');
        QVERIFY(writeFile(dir.filePath("coded.wav"), makeWav(coded)));
        QProcessEnvironment shell = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) shell.remove(name);
        for (const QString& var : env) shell.insert(var.section(u'=', 0, 0), var.section(u'=', 1));
        const Run r = runCli(dir.path(), args, {}, RLIM_INFINITY, RLIM_INFINITY, shell);
        QCOMPARE(r.code, code);
        QVERIFY2(QRegularExpression(out, QRegularExpression::DotMatchesEverythingOption).match(r.out).hasMatch(),
                 qPrintable(r.out));
        QVERIFY2(QRegularExpression(err, QRegularExpression::DotMatchesEverythingOption).match(r.err).hasMatch(),
                 qPrintable(r.err));
        // No Japanese left in English: kana, kanji and the full-width forms.
        if (!shell.contains("LC_ALL"))
            QVERIFY2(!(r.out + r.err).contains(QRegularExpression("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]")),
                     qPrintable(r.out + r.err));
    }

    // detect --labels also writes the candidates it prints as a label file:
    // a line each, in the same order, the frames as seconds and the text
    // "L 候補 7.3" (M for a mono file).
    void detectWritesLabels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("stereo") << 2;
        QTest::newRow("mono") << 1;
    }
    void detectWritesLabels()
    {
        QFETCH(int, channels);
        QTemporaryDir dir;
        FrameArray frames(44100 * 2);
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = {int16_t(6000 * std::sin(double(i) / 9)), int16_t(5000 * std::sin(double(i) / 13))};
        for (size_t at : {20000, 50001, 70002})
            for (size_t k = 0; k < 4; ++k) frames[at + k].left = frames[at + 10000 + k].right = int16_t(k % 2 ? -25000 : 25000);
        WavLayout l;
        l.channels = uint16_t(channels);
        l.data = frameBytes(frames);
        QVERIFY(writeFile(dir.filePath("in.wav"), makeWav(l)));
        const Run r = runCli(dir.path(), {"detect", "in.wav", "--labels", "in labels.txt"});
        QCOMPARE(r.code, 0);
        const QStringList json = r.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(json.size() >= 3);
        const QStringList labels = QString::fromUtf8(readFile(dir.filePath("in labels.txt"))).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(labels.size(), json.size());
        for (int i = 0; i < json.size(); ++i) {
            const QJsonObject c = QJsonDocument::fromJson(json[i].toUtf8()).object();
            const double start = c["start"].toDouble(), end = start + c["length"].toDouble();
            QCOMPARE(labels[i], QStringLiteral("%1\t%2\t%3 候補 %4")
                                    .arg(start / 44100, 0, 'f', 6)
                                    .arg(end / 44100, 0, 'f', 6)
                                    .arg(c["channel"].toString())
                                    .arg(c["score"].toDouble(), 0, 'f', 1));
        }
        QCOMPARE(labels.filter(QStringLiteral("\tM ")).size(), channels == 1 ? labels.size() : 0);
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
        const std::vector<ClickCandidate> spans = {{Channel::Right, 0, 3, 0},       {Channel::Left, 100, 10, 2.5},
                                               {Channel::Right, 105, 20, 1},    {Channel::Left, 5000, 4096, 9},
                                               {Channel::Left, 23990, 10, 0.1}};
        // A click in every listed span, so that every method has something to change.
        FrameArray in = curve();
        for (const ClickCandidate& c : spans)
            for (int64_t i = c.start; i < c.start + c.length; ++i) sampleOf(in[size_t(i)], c.channel) = 30000;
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
            for (const ClickCandidate& c : spans) {
                if (c.channel != ch) continue;
                bool changed = false;
                for (int64_t i = c.start; i < c.start + c.length; ++i) {
                    listed[size_t(i)] = true;
                    changed |= sampleOf(d->frames[size_t(i)], ch) != sampleOf(in[size_t(i)], ch);
                }
                QVERIFY2(changed, qPrintable(QStringLiteral("span at %1 unchanged").arg(c.start)));
            }
            for (size_t i = 0; i < in.size(); ++i)
                if (!listed[i] && sampleOf(d->frames[i], ch) != sampleOf(in[i], ch))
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
        QTest::newRow("mono at 8000 Hz") << wav(curve(), 1) << "out.wav" << "in.wav: サンプリング周波数 8000Hz は扱えません";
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

    // The batch's threads refused (in this process, the program's own
    // run()): this thread repairs every file itself, with the outputs, the
    // lines and the exit status of a batch that had its threads.
    void batchWithoutThreads()
    {
#if defined(__SANITIZE_THREAD__)
        QSKIP("ThreadSanitizer ends this process when a later test forks it after this batch's threads");
#endif
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QStringList args{"repair", "--method", "hold", "--jobs", "3", "--out-dir", dir.filePath("out")};
        for (int k = 0; k < 4; ++k) {
            const QString name = dir.filePath(QStringLiteral("take%1.wav").arg(k));
            QVERIFY(writeFile(name, k == 2 ? QByteArray("RIFF....WAVE") : wav(curve(8000 * (k + 1)))));
            args << name;
        }
        std::unique_ptr<FILE, int (*)(FILE*)> out(std::tmpfile(), std::fclose), err(std::tmpfile(), std::fclose);
        QVERIFY(out && err);
        cli::Streams io;
        io.out = out.get();
        io.err = err.get();
        refuseNextThreads(1);
        const int code = cli::run(args, io);
        std::thread probe;
        const bool refused = !startThread(probe, nullptr, [] {});
        if (!refused) probe.join();
        refuseNextThreads(0);
        QVERIFY2(!refused, "the batch did not ask for its threads");

        QCOMPARE(code, 1);
        const auto text = [](FILE* f) {
            std::rewind(f);
            QByteArray bytes;
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, qsizetype(n));
            return QString::fromUtf8(bytes);
        };
        QCOMPARE(text(err.get()),
                 "hushpad-cli: " + dir.filePath("take2.wav") + ": 想定外のヘッダー情報を持つWAVファイルです。扱えません。\n"
                 "hushpad-cli: 4 ファイル中 3 ファイルを修復しました（左 0 件、右 0 件）。失敗 1 ファイル\n");
        QCOMPARE(text(out.get()).count(u'\n'), 3);
        QCOMPARE(filesIn(dir.filePath("out")), QStringList({"take0.wav", "take1.wav", "take3.wav"}));
        for (const QString& name : filesIn(dir.filePath("out"))) {
            const auto d = decodeWithSndfile(dir.filePath("out/" + name));
            QVERIFY(d);
            QVERIFY(d->frames == decodeWithSndfile(dir.filePath(name))->frames);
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

    // Faults while writing, one file (in/take.wav to out/take.wav) or a batch
    // (take0..take3, 1, 2, 6 and 3 seconds, into out/): the files named fail
    // with one line each, the others are written whole, the exit status is 1,
    // and every file that existed before (inputs, an older output in the
    // way) keeps its SHA-256, with no other file (temporary or partial) left.
    void fault_data()
    {
        QTest::addColumn<CliFault>("fault");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<qint64>("limit"); // bytes a file may reach, for a full disk
        QTest::addColumn<bool>("older");   // an older output already in the failing file's place
        QTest::addColumn<QStringList>("failing");
        const qint64 size = 44 + 24000 * 4; // the single file's output
        const auto one = [](const char* name, CliFault f, qint64 limit, bool older, bool fails) {
            QTest::newRow(name) << f << false << limit << older << (fails ? QStringList{"take.wav"} : QStringList{});
        };
        one("disk full at 0 bytes", CliFault::DiskFull, 0, false, true);
        one("disk full inside the header, over an older output", CliFault::DiskFull, 20, true, true);
        one("disk full mid-frames", CliFault::DiskFull, size / 2, false, true);
        one("disk full one byte short, over an older output", CliFault::DiskFull, size - 1, true, true);
        one("disk with exactly enough room", CliFault::DiskFull, size, false, false);
        one("read-only output folder", CliFault::ReadOnlyOut, -1, false, true);
        one("read-only output folder, over an older output", CliFault::ReadOnlyOut, -1, true, true);
        const auto batch = [](const char* name, CliFault f, qint64 limit, QStringList failing) {
            QTest::newRow(name) << f << true << limit << true << failing;
        };
        batch("batch, disk full: the longest file fails, the others finish", CliFault::DiskFull, 100000, {"take2.wav"});
        batch("batch, read-only output folder: every file fails", CliFault::ReadOnlyOut, -1,
              {"take0.wav", "take1.wav", "take2.wav", "take3.wav"});
        batch("batch, a folder in the way of one output", CliFault::FolderInWay, -1, {"take2.wav"});
        batch("batch, one input missing among good ones", CliFault::MissingInput, -1, {"take2.wav"});
    }
    void fault()
    {
        QFETCH(CliFault, fault);
        QFETCH(bool, batch);
        QFETCH(qint64, limit);
        QFETCH(bool, older);
        QFETCH(QStringList, failing);
        if (fault == CliFault::ReadOnlyOut && !g_privateMounts)
            QSKIP("no mount namespace of its own here (needs CAP_SYS_ADMIN)");
        QTemporaryDir root;
        const QDir dir(root.path());
        QVERIFY(dir.mkdir("in") && dir.mkdir("out"));
        const QStringList names = batch ? QStringList{"take0.wav", "take1.wav", "take2.wav", "take3.wav"}
                                        : QStringList{"take.wav"};
        const int seconds[] = {1, 2, 6, 3};
        for (int k = 0; k < names.size(); ++k) {
            if (fault == CliFault::MissingInput && failing.contains(names[k])) continue;
            QVERIFY(writeFile(dir.filePath("in/" + names[k]), wav(curve(batch ? 8000 * seconds[k] : 24000))));
        }
        if (older)
            for (const QString& name : failing)
                if (fault != CliFault::FolderInWay) QVERIFY(writeFile(dir.filePath("out/" + name), wav(curve(8000), 2)));
        if (fault == CliFault::FolderInWay)
            for (const QString& name : failing) QVERIFY(dir.mkdir("out/" + name));

        QStringList args{"repair", "--method", "hold"};
        if (batch) {
            args << "--out-dir" << "out";
            for (const QString& name : names) args << "in/" + name;
        } else {
            args << "in/take.wav" << "out/take.wav";
        }
        const auto before = treeHashes(root.path());
        Run r;
        {
            std::unique_ptr<ReadOnlyFolder> readOnly;
            if (fault == CliFault::ReadOnlyOut) {
                readOnly = std::make_unique<ReadOnlyFolder>(dir.filePath("out"));
                QVERIFY(readOnly->ok());
            }
            r = runCli(root.path(), args, {}, limit < 0 ? RLIM_INFINITY : rlim_t(limit));
        }
        const auto after = treeHashes(root.path());

        QCOMPARE(r.code, failing.isEmpty() ? 0 : 1);
        QStringList errors = r.err.split(u'\n', Qt::SkipEmptyParts);
        if (batch) {
            QCOMPARE(errors.takeLast(), QStringLiteral("hushpad-cli: 4 ファイル中 %1 ファイルを修復しました（左 0 件、右 0 件）。失敗 %2 ファイル")
                                            .arg(4 - failing.size())
                                            .arg(failing.size()));
        }
        QCOMPARE(errors.size(), failing.size());
        const QString why = fault == CliFault::MissingInput ? QStringLiteral("ファイルが見つかりません。")
                                                            : QStringLiteral("に書き込めません: ");
        for (const QString& name : failing)
            QVERIFY2(errors.filter(QRegularExpression("^hushpad-cli: in/" + QRegularExpression::escape(name) + ": (.* )?" +
                                                      QRegularExpression::escape(why)))
                             .size() == 1,
                     qPrintable(r.err));
        QCOMPARE(r.out.count(u'\n'), names.size() - failing.size());

        // Every earlier file as it was; new ones only the outputs of the files that finished.
        for (auto it = before.begin(); it != before.end(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        QStringList written;
        for (const QString& name : names)
            if (!failing.contains(name)) written << "out/" + name;
        QStringList added;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.contains(it.key())) added << it.key();
        QCOMPARE(added, written);
        for (const QString& out : written) {
            const auto d = decodeWithSndfile(dir.filePath(out));
            QVERIFY2(d, qPrintable(out));
            QVERIFY(d->frames == decodeWithSndfile(dir.filePath("in/" + QFileInfo(out).fileName()))->frames);
        }
    }

    // A file shorter than its header claims is taken as the whole frames it
    // holds: one line says so, the output's header (read by Python's wave
    // module) gives exactly the frames written, and both commands finish in
    // an address space of 512 MiB, where a claim of 4 GiB would need 4 GiB.
    void fileShorterThanItsHeader_data()
    {
        QTest::addColumn<uint32_t>("claimed"); // data bytes
        QTest::addColumn<int>("held");         // data bytes in the file
        QTest::addColumn<int>("frames");       // the frames worked on
        QTest::newRow("4 GiB claimed, 124 bytes in all") << 0xFFFFFF00u << 80 << 20;
        QTest::newRow("4 GiB claimed, a last frame cut in two") << 0xFFFFFF00u << 82 << 20;
        QTest::newRow("4 GiB claimed, nothing after the header") << 0xFFFFFF00u << 0 << 0;
        QTest::newRow("two seconds claimed, one and a half held") << 4u * 16000 << 4 * 12000 << 12000;
    }
    void fileShorterThanItsHeader()
    {
        QFETCH(uint32_t, claimed);
        QFETCH(int, held);
        QFETCH(int, frames);
        QTemporaryDir dir;
        const FrameArray tone = toneFrames(size_t(held / 4 + 1)); // no clicks in it
        WavLayout l;
        l.rate = 8000;
        l.dataSize = claimed;
        l.data = frameBytes(tone).left(held);
        QVERIFY(writeFile(dir.filePath("in.wav"), makeWav(l)));
        const QString line = QStringLiteral("hushpad-cli: in.wav: ファイルがヘッダーの示す長さより短いため、"
                                            "ファイルにある%1フレームだけを扱います（ヘッダーでは%2フレーム）\n")
                                 .arg(frames)
                                 .arg(claimed / 4);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // The sanitizers' shadow memory takes terabytes of address space:
        // the bound is checked by the ordinary build.
        constexpr rlim_t kMemory = RLIM_INFINITY;
#else
        constexpr rlim_t kMemory = rlim_t(512) << 20;
#endif

        Run r = runCli(dir.path(), {"detect", "in.wav"}, {}, RLIM_INFINITY, kMemory);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, line);
        QCOMPARE(r.out, QString());

        r = runCli(dir.path(), {"repair", "in.wav", "out.wav"}, {}, RLIM_INFINITY, kMemory);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, line);
        QCOMPARE(r.out, QStringLiteral("{\"input\":\"in.wav\",\"output\":\"out.wav\",\"repaired\":{\"L\":0,\"R\":0}}\n"));
        const qint64 size = QFileInfo(dir.filePath("out.wav")).size();
        QCOMPARE(size, 44 + 4 * qint64(frames));

        // The header's frame count, RIFF size and format, and the bytes of
        // frames read to the end of the file.
        QProcess py;
        py.start(QStringLiteral("python3"),
                 {"-c",
                  "import struct, sys, wave\n"
                  "w = wave.open(sys.argv[1], 'rb')\n"
                  "riff = struct.unpack('<I', open(sys.argv[1], 'rb').read(8)[4:])[0]\n"
                  "print(w.getnframes(), riff, w.getnchannels(), w.getsampwidth(), w.getframerate(),"
                  " len(w.readframes(1 << 30)))\n",
                  dir.filePath("out.wav")});
        QVERIFY(py.waitForFinished());
        QCOMPARE(py.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QStringLiteral("%1 %2 2 2 8000 %3").arg(frames).arg(size - 8).arg(4 * frames));
        if (frames > 0) {
            const auto d = decodeWithSndfile(dir.filePath("out.wav"));
            QVERIFY(d);
            QVERIFY(d->frames == FrameArray(tone.begin(), tone.begin() + frames));
        }
    }

    // Inputs that change or vanish while a batch runs: the batch (one file
    // at a time) is stopped while it reads its first, long file; then one
    // later input is replaced by other audio, one is deleted and one is cut
    // to its first 30 bytes. Each is taken as it is when its turn comes.
    void inputsChangeWhileBatchRuns()
    {
        QTemporaryDir root;
        const QDir dir(root.path());
        QVERIFY(dir.mkdir("out"));
        QVERIFY(writeFile(dir.filePath("take0.wav"), wav(curve(8000 * 60))));
        for (const char* name : {"take1.wav", "take2.wav", "take3.wav"}) QVERIFY(writeFile(dir.filePath(name), wav(curve(8000))));

        QProcess p;
        p.setWorkingDirectory(root.path());
        p.setProcessEnvironment(japaneseCliEnvironment());
        p.start(QStringLiteral(HUSHPAD_CLI), {"repair", "--jobs", "1", "--method", "hold", "--out-dir", "out", "take0.wav",
                                              "take1.wav", "take2.wav", "take3.wav"});
        QVERIFY(p.waitForStarted());
        const pid_t pid = pid_t(p.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const auto stopped = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly)) return false;
            const QByteArray line = stat.readAll();
            return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
        };
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 10000);
        if (p.waitForReadyRead(100)) {
            ::kill(pid, SIGCONT);
            p.waitForFinished();
            QSKIP("the batch finished its first file before it could be stopped");
        }

        const FrameArray other = curve(8000 * 2);
        QVERIFY(writeFile(dir.filePath("take1.wav"), wav(other)));
        QVERIFY(QFile::remove(dir.filePath("take2.wav")));
        QVERIFY(writeFile(dir.filePath("take3.wav"), wav(curve(8000)).left(30)));
        const auto before = treeHashes(root.path());
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(p.waitForFinished(120000));

        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.startsWith("hushpad-cli: take2.wav: ファイルが見つかりません。"), qPrintable(err));
        QVERIFY2(err.contains("\nhushpad-cli: take3.wav: 想定外のヘッダー情報を持つWAVファイルです。扱えません。\n"),
                 qPrintable(err));
        QVERIFY2(err.endsWith("4 ファイル中 2 ファイルを修復しました（左 0 件、右 0 件）。失敗 2 ファイル\n"), qPrintable(err));
        const auto after = treeHashes(root.path());
        for (auto it = before.begin(); it != before.end(); ++it) QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(QStringList(after.keys()), QStringList({"out", "out/take0.wav", "out/take1.wav", "take0.wav", "take1.wav",
                                                         "take3.wav"}));
        const auto d = decodeWithSndfile(dir.filePath("out/take1.wav"));
        QVERIFY(d);
        QVERIFY(d->frames == other);
    }

    // Faults of the archive pipeline, per format, on the first of a batch
    // of two (take0, long enough to be caught mid-work, and take1, short):
    // a full disk at a byte of the output (a file size limit: the first
    // byte, the middle, the last byte, and for FLAC the encoder's last
    // frame, written when it is closed) or a small file system (ENOSPC), a
    // stop signal while the output is written, and the input cut short
    // while its pages are mapped. A file fault fails take0 with one line
    // naming it and the system's reason and take1 is still written; a signal
    // ends the process by that signal, leaving take0's output whole or not
    // at all. Either way no output of take0 and no
    // temporary file is left, and the inputs are as they were (but the one cut).
    void archiveFault_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<ArchiveFault>("fault");
        QTest::addColumn<QString>("at"); // for FileLimit: "first", "middle", "last", "encoder's last frame"
        const std::pair<Format, const char*> formats[] = {{Format::Wav16, "16-bit WAV"}, {Format::Wav24, "24-bit WAV"},
                                                           {Format::Aiff24, "24-bit AIFF"}, {Format::Flac16, "16-bit FLAC"},
                                                           {Format::Flac24, "24-bit FLAC"}};
        for (const auto& [format, name] : formats) {
            const bool flac = format == Format::Flac16 || format == Format::Flac24;
            for (const char* at : {"first", "middle", "last"})
                QTest::addRow("%s, disk full at the %s byte", name, at) << format << ArchiveFault::FileLimit << QString(at);
            if (flac)
                QTest::addRow("%s, disk full in the encoder's last frame", name)
                    << format << ArchiveFault::FileLimit << QStringLiteral("encoder's last frame");
            QTest::addRow("%s, small file system full", name) << format << ArchiveFault::FullFolder << QString();
            QTest::addRow("%s, SIGINT mid-write", name) << format << ArchiveFault::Interrupt << QString();
            QTest::addRow("%s, SIGTERM mid-write", name) << format << ArchiveFault::Terminate << QString();
            if (format == Format::Wav24 || format == Format::Aiff24)
                QTest::addRow("%s, input cut while read", name) << format << ArchiveFault::CutWhileRead << QString();
        }
    }
    void archiveFault()
    {
        QFETCH(Format, format);
        QFETCH(ArchiveFault, fault);
        QFETCH(QString, at);
        const bool signal = fault == ArchiveFault::Interrupt || fault == ArchiveFault::Terminate;
        if ((fault == ArchiveFault::FullFolder) && !g_privateMounts)
            QSKIP("no mount namespace of its own here (needs CAP_SYS_ADMIN)");
        QTemporaryDir root;
        const QDir dir(root.path());
        QVERIFY(dir.mkdir("in") && dir.mkdir("out"));
        const QString ext = extension(format);
        const bool wide = format == Format::Wav24 || format == Format::Aiff24 || format == Format::Flac24;
        const QString take0 = "take0." + ext, take1 = "take1." + ext;
        const int seconds0 = signal || fault == ArchiveFault::CutWhileRead ? 20 : 4;
        const auto writeInputs = [&](const QDir& in) {
            return writeArchive(in.filePath(take0), format, wide ? 48000 : 44100, seconds0) &&
                   writeArchive(in.filePath(take1), format, 44100, 1);
        };
        QVERIFY(writeInputs(QDir(dir.filePath("in"))));
        const QStringList args{"repair", "--jobs", "1", "--method", "hold", "--out-dir", "out", "in/" + take0, "in/" + take1};

        // The outputs of a run without the fault, made once for each format
        // and length and shared by the rows (the inputs are the same).
        static QTemporaryDir cleanRuns;
        const QString cleanKey = QStringLiteral("%1-%2").arg(int(format)).arg(seconds0);
        const QDir clean(cleanRuns.filePath(cleanKey + "/clean"));
        if (!clean.exists()) {
            const QDir cleanRoot(cleanRuns.filePath(cleanKey));
            QVERIFY(QDir().mkpath(cleanRoot.filePath("in")));
            QVERIFY(writeInputs(QDir(cleanRoot.filePath("in"))));
            QStringList cleanArgs = args;
            cleanArgs[6] = "clean";
            QCOMPARE(runCli(cleanRoot.path(), cleanArgs).code, 0);
        }
        const qint64 size0 = QFileInfo(clean.filePath(take0)).size();
        const qint64 size1 = QFileInfo(clean.filePath(take1)).size();
        QVERIFY(size0 > 2 * size1);
        rlim_t limit = RLIM_INFINITY;
        if (fault == ArchiveFault::FileLimit) {
            if (at == "first") limit = 0;
            else if (at == "middle") limit = rlim_t(size0 / 2);
            else if (at == "last") limit = rlim_t(size0 - 1);
            else {
                // The encoder's stream is its metadata and the audio frames:
                // a limit of the audio's length stops it within its last frame.
                QFile f(clean.filePath(take0));
                QVERIFY(f.open(QIODevice::ReadOnly));
                const auto layout = cli::flacLayout(f);
                QVERIFY(layout);
                limit = rlim_t(size0 - layout->audioOffset);
            }
        }
        const bool bothFail = limit < rlim_t(size1); // a limit at the first byte stops the second file too
        const auto before = treeHashes(dir.filePath("in"));

        std::unique_ptr<SmallFileSystem> small;
        if (fault == ArchiveFault::FullFolder) {
            small = std::make_unique<SmallFileSystem>(dir.filePath("out"), std::max<qint64>(size0 / 2, 2 * size1) / 4096 * 4096);
            QVERIFY(small->ok());
        }

        Run r;
        int signalled = 0;
        if (signal || fault == ArchiveFault::CutWhileRead) {
            // Started, then stopped at the moment that matters: the output's
            // temporary file created (inotify), or the input's pages mapped.
            const int watch = ::inotify_init1(IN_CLOEXEC);
            QVERIFY(watch >= 0);
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.filePath("out")).constData(), IN_CREATE) >= 0);
            QProcess p;
            p.setWorkingDirectory(root.path());
            p.setProcessEnvironment(japaneseCliEnvironment());
            p.start(QStringLiteral(HUSHPAD_CLI), args);
            QVERIFY(p.waitForStarted());
            const pid_t pid = pid_t(p.processId());
            bool caught = false;
            if (signal) {
                char events[4096];
                for (;;) {
                    const ssize_t n = ::read(watch, events, sizeof events);
                    QVERIFY(n > 0);
                    ::kill(pid, SIGSTOP);
                    const QStringList names = filesIn(dir.filePath("out"));
                    caught = std::any_of(names.begin(), names.end(), [&](const QString& name) { return isTemporaryOf(name, take0); });
                    if (caught || names.contains(take0)) break;
                    ::kill(pid, SIGCONT);
                }
                if (caught) {
                    signalled = fault == ArchiveFault::Interrupt ? SIGINT : SIGTERM;
                    ::kill(pid, signalled);
                }
            } else {
                const QByteArray mapped = QFile::encodeName(QFileInfo(dir.filePath("in/" + take0)).canonicalFilePath());
                for (int k = 0; k < 20000 && !caught; ++k) {
                    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
                    if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains(mapped)) {
                        ::kill(pid, SIGSTOP);
                        QFile again(QStringLiteral("/proc/%1/maps").arg(pid));
                        caught = again.open(QIODevice::ReadOnly) && again.readAll().contains(mapped);
                        if (caught) QVERIFY(::truncate(QFile::encodeName(dir.filePath("in/" + take0)).constData(), 100) == 0);
                        else ::kill(pid, SIGCONT);
                    }
                    if (!caught) ::usleep(200);
                }
            }
            ::close(watch);
            ::kill(pid, SIGCONT);
            QVERIFY(p.waitForFinished(120000));
            if (!caught) QSKIP("the first file was done before it could be caught mid-work");
            r = {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                 QString::fromUtf8(p.readAllStandardError())};
        } else {
            r = runCli(root.path(), args, {}, limit);
        }
        const QStringList left = filesIn(dir.filePath("out"));
        const QByteArray written1 = readFile(dir.filePath("out/" + take1));
        small.reset();

        if (signalled) {
            QCOMPARE(r.code, -1); // ended by the signal
            QCOMPARE(r.err, QStringLiteral("hushpad-cli: 中断しました。書きかけの出力ファイルは消しました\n"));
            // A signal that comes as the last bytes are written may find
            // the output already whole and in place: never half of it.
            if (!left.isEmpty()) {
                QCOMPARE(left, QStringList{take0});
                QCOMPARE(readFile(dir.filePath("out/" + take0)), readFile(clean.filePath(take0)));
            }
        } else {
            QCOMPARE(r.code, 1);
            const auto why = [&](const QString& take) {
                if (fault == ArchiveFault::CutWhileRead)
                    return QStringLiteral("読み込み中に入力ファイルが変わりました（短くなったか、消されました）");
                return dir.filePath("out/" + take) + QStringLiteral(" に書き込めません: ") +
                       japaneseSystemReason(fault == ArchiveFault::FullFolder ? ENOSPC : EFBIG);
            };
            QString expected = "hushpad-cli: in/" + take0 + ": " + why(take0) + "\n";
            if (bothFail) expected += "hushpad-cli: in/" + take1 + ": " + why(take1) + "\n";
            expected += QStringLiteral("hushpad-cli: 2 ファイル中 %1 ファイルを修復しました（左 0 件、右 0 件）。失敗 %2 ファイル\n")
                            .arg(bothFail ? 0 : 1)
                            .arg(bothFail ? 2 : 1);
            QCOMPARE(r.err, expected);
            QCOMPARE(left, bothFail ? QStringList() : QStringList{take1});
            if (!bothFail) QCOMPARE(written1, readFile(clean.filePath(take1)));
        }
        const auto after = treeHashes(dir.filePath("in"));
        for (auto it = before.begin(); it != before.end(); ++it)
            if (fault != ArchiveFault::CutWhileRead || it.key() != take0) QCOMPARE(after.value(it.key()), it.value());
        const QStringList tmp = QDir(QDir::tempPath()).entryList({"hushpad-flac-*"}, QDir::Files);
        QCOMPARE(tmp, QStringList());
    }

    // --report: one JSON line per input, in any order, that agrees with the
    // summary lines (the spans per channel, a mono file's as M, also in the
    // batch's closing line) and the failure's line; a file never read has
    // nulls where its numbers would be.
    void report()
    {
        QTemporaryDir dir;
        // A tone with three clicks: two in the left channel, one in the right
        // (for the mono file all three in its one channel).
        const auto clicked = [](uint16_t channels) {
            FrameArray f = toneFrames(44100 * 2);
            for (const int64_t at : {20000, 50000, 70000})
                for (int64_t i = at; i < at + 4; ++i) sampleOf(f[size_t(i)], at == 50000 ? Channel::Right : Channel::Left) = 32000;
            WavLayout l;
            l.channels = channels;
            l.data = frameBytes(f);
            if (channels == 1) {
                QByteArray mono(qsizetype(2 * f.size()), '\0');
                for (size_t i = 0; i < f.size(); ++i) {
                    const int16_t v = f[i].right == 32000 ? int16_t(32000) : f[i].left;
                    std::memcpy(mono.data() + 2 * i, &v, 2);
                }
                l.data = mono;
            }
            return makeWav(l);
        };
        QVERIFY(writeFile(dir.filePath("stereo.wav"), clicked(2)));
        QVERIFY(writeFile(dir.filePath("mono.wav"), clicked(1)));
        QVERIFY(writeFile(dir.filePath("broken.wav"), "RIFF....WAVE"));
        const Run r = runCli(dir.path(), {"repair", "--out-dir", "out", "--report", "report.jsonl", "--jobs", "2", "stereo.wav",
                                          "mono.wav", "broken.wav"});
        QCOMPARE(r.code, 1);
        QMap<QString, QJsonObject> lines;
        for (const QByteArray& line : readFile(dir.filePath("report.jsonl")).split('\n')) {
            if (line.isEmpty()) continue;
            QJsonParseError e{};
            const QJsonObject o = QJsonDocument::fromJson(line, &e).object();
            QCOMPARE(e.error, QJsonParseError::NoError);
            lines[o["input"].toString()] = o;
        }
        QCOMPARE(lines.keys(), QStringList({"broken.wav", "mono.wav", "stereo.wav"}));
        QMap<QString, QJsonObject> summaries;
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            summaries[o["input"].toString()] = o;
        }
        for (const QString& name : {QStringLiteral("stereo.wav"), QStringLiteral("mono.wav")}) {
            const QJsonObject o = lines[name];
            QCOMPARE(o["output"].toString(), dir.filePath("out/" + name));
            QCOMPARE(o["status"].toString(), QStringLiteral("repaired"));
            QVERIFY(o["reason"].isNull());
            QCOMPARE(o["rate"].toInt(), 44100);
            QCOMPARE(o["frames"].toInt(), 88200);
            QCOMPARE(o["repaired"].toObject(), summaries[name]["repaired"].toObject());
            QVERIFY(o["seconds"].toDouble() > 0);
            QCOMPARE(o["crackle"].toInt(), 0);
            int spans = 0;
            for (const QJsonValue v : o["repaired"].toObject()) spans += v.toInt();
            QCOMPARE(o["candidates"].toInt(), spans);
            QVERIFY2(spans >= 3 && o["frames_changed"].toInt() >= 12, qPrintable(QJsonDocument(o).toJson()));
            QVERIFY(std::abs(o["changed_share"].toDouble() - o["frames_changed"].toDouble() / 88200) < 1e-6 * o["changed_share"].toDouble());
        }
        QCOMPARE(lines["stereo.wav"]["format"].toString(), QStringLiteral("WAV 16-bit"));
        QCOMPARE(lines["stereo.wav"]["channels"].toInt(), 2);
        QCOMPARE(lines["mono.wav"]["channels"].toInt(), 1);
        const int mono = lines["mono.wav"]["repaired"].toObject()["M"].toInt();
        const QJsonObject stereo = lines["stereo.wav"]["repaired"].toObject();
        QVERIFY(mono >= 3);
        const QJsonObject broken = lines["broken.wav"];
        QCOMPARE(broken["status"].toString(), QStringLiteral("failed"));
        QCOMPARE(broken["reason"].toString(), QStringLiteral("想定外のヘッダー情報を持つWAVファイルです。扱えません。"));
        for (const char* key : {"format", "rate", "channels", "frames", "candidates", "repaired", "frames_changed"})
            QVERIFY2(broken[key].isNull(), key);
        QVERIFY2(r.err.endsWith(QStringLiteral("3 ファイル中 2 ファイルを修復しました（左 %1 件、右 %2 件、M %3 件）。失敗 1 ファイル\n")
                                    .arg(stereo["L"].toInt())
                                    .arg(stereo["R"].toInt())
                                    .arg(mono)),
                 qPrintable(r.err));
    }

    // The progress bar: on a terminal (script(1) gives the program one) for
    // a file longer than 5 s, never for a shorter one, and never when
    // standard error is not a terminal.
    void progressOnATerminalOnly_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("bar");
        QTest::newRow("6 s on a terminal") << 6.0 << true << true;
        QTest::newRow("4 s on a terminal") << 4.0 << true << false;
        QTest::newRow("6 s into a pipe") << 6.0 << false << false;
    }
    void progressOnATerminalOnly()
    {
        QFETCH(double, seconds);
        QFETCH(bool, terminal);
        QFETCH(bool, bar);
        QTemporaryDir dir;
        QVERIFY(writeArchive(dir.filePath("take.wav"), Format::Wav24, 44100, seconds));
        const QString command = QStringLiteral(HUSHPAD_CLI) + " repair --out-dir out take.wav";
        QString err;
        if (terminal) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.setProcessEnvironment(japaneseCliEnvironment());
            p.start("script", {"-qec", command, "/dev/null"});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            err = QString::fromUtf8(p.readAllStandardOutput());
        } else {
            const Run r = runCli(dir.path(), {"repair", "--out-dir", "out", "take.wav"});
            QCOMPARE(r.code, 0);
            err = r.err;
        }
        QCOMPARE(err.contains(QRegularExpression("\\[0/1\\] take.wav  \\d+ %  残り \\d+:\\d\\d")), bar);
        QCOMPARE(err.contains("[1/1] take.wav: 左 0 件、右 0 件を修復しました"), terminal);
    }

    // Temporary files of the output an earlier run left when it was killed
    // outright are removed when that output is written; look-alikes of the
    // user's ("take.wav.backup", "take.wav.201901") and those of other
    // outputs stay.
    void staleTemporariesRemoved()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("take.wav"), wav(curve())));
        QVERIFY(QDir(dir.path()).mkdir("out"));
        for (const char* name : {"take.wav.aB3x9Z", "take.wav.q7Rt2m", "take.wav.backup", "take.wav.201901", "other.wav.aB3x9Z"})
            QVERIFY(writeFile(dir.filePath(QStringLiteral("out/") + name), "RIFF"));
        QVERIFY(QDir(dir.path()).mkdir("out/take.wav.Zz9Zz9")); // a folder is no temporary file
        const Run r = runCli(dir.path(), {"repair", "--method", "hold", "take.wav", "out/take.wav"});
        QCOMPARE(r.code, 0);
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 QStringList({"other.wav.aB3x9Z", "take.wav", "take.wav.201901", "take.wav.Zz9Zz9", "take.wav.backup"}));
    }
};

int main(int argc, char** argv)
{
    // A new mount namespace can only be entered while the process has one thread.
    g_privateMounts = enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestCli t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_cli.moc"
