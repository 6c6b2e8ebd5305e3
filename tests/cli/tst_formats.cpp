// hushpad-cli on archive files: every container and sample format it takes,
// written by the test with libsndfile (a click planted in a tone), repaired
// and read back by other programs: sox for WAV, Wave64 and AIFF, flac and
// metaflac for FLAC, Python for the chunks of a WAV file. Outside the
// repaired span every sample and every other byte must be as it was.
#include "support/cliprocess.h"
#include "support/wavgen.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <sndfile.h>

using namespace hush::test;

namespace {

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run run(const QString& dir, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(japaneseCliEnvironment());
    p.start(program, args);
    if (!p.waitForStarted()) return {};
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

Run cli(const QString& dir, const QStringList& args) { return run(dir, QStringLiteral(HUSHPAD_CLI), args); }

constexpr int kClickLength = 6;

// The first frame of the planted click: half a second in.
int64_t clickAt(int rate) { return rate / 2; }

// A second and a half of two tones at `rate` (one in a mono file), the left
// channel with a click of kClickLength frames at clickAt(rate).
std::vector<double> tones(int rate, int channels)
{
    const int64_t n = rate * 3 / 2;
    std::vector<double> s(size_t(n * channels));
    for (int64_t f = 0; f < n; ++f) {
        const double t = double(f) / rate;
        s[size_t(f * channels)] = 0.3 * std::sin(2 * M_PI * 440 * t);
        if (channels == 2) s[size_t(f * channels + 1)] = 0.2 * std::sin(2 * M_PI * 620 * t + 1);
    }
    for (int64_t f = clickAt(rate); f < clickAt(rate) + kClickLength; ++f) s[size_t(f * channels)] = 0.95;
    return s;
}

// Interleaved samples `s` written with libsndfile in `format`.
bool writeSamples(const QString& path, int format, int rate, int channels, const std::vector<double>& s)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    const bool ok = sf_writef_double(f, s.data(), sf_count_t(s.size()) / channels) == sf_count_t(s.size()) / channels;
    return sf_close(f) == 0 && ok;
}

bool writeSound(const QString& path, int format, int rate, int channels)
{
    return writeSamples(path, format, rate, channels, tones(rate, channels));
}

// The samples as another program decodes them: raw doubles from sox, or
// raw integers of the file's width from flac.
QByteArray decodeElsewhere(const QString& path)
{
    if (path.endsWith(".flac")) {
        const Run r = run(QFileInfo(path).path(), "flac",
                          {"-d", "-c", "-s", "--force-raw-format", "--endian=little", "--sign=signed", path});
        return r.code == 0 ? r.out : QByteArray();
    }
    const Run r = run(QFileInfo(path).path(), "sox", {path, "-t", "f64", "-"});
    return r.code == 0 ? r.out : QByteArray();
}

QString clickLine(const char* channel, int64_t start)
{
    return QStringLiteral("{\"channel\":\"%1\",\"start\":%2,\"length\":%3}\n").arg(channel).arg(start).arg(kClickLength);
}

// The lines of `metaflac --list` for the blocks a repair keeps: every block
// but STREAMINFO and SEEKTABLE, without the block numbers and offsets.
QString keptBlocks(const QString& path)
{
    const Run r = run(QFileInfo(path).path(), "metaflac", {"--list", path});
    QStringList keep;
    bool skip = false;
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        if (line.startsWith("METADATA block #")) continue;
        if (line.startsWith("  type: ")) skip = line.contains("STREAMINFO") || line.contains("SEEKTABLE");
        if (!skip && !line.startsWith("  is last:")) keep << line;
    }
    return keep.join('\n');
}

} // namespace

class TestFormats : public QObject {
    Q_OBJECT

private slots:
    // The planted click repaired through its span in the file's own format:
    // the same container, format and rate; every other sample as another
    // program decodes it unchanged; the span changed and back near the tone.
    // For the uncompressed containers every byte outside the span's samples
    // too.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        const auto row = [](const char* title, const char* name, int format, int rate, int channels) {
            QTest::newRow(title) << QString(name) << format << rate << channels;
        };
        row("WAV 16-bit stereo 44.1k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2);
        row("WAV 16-bit mono 22.05k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1);
        row("WAV 24-bit stereo 96k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2);
        row("WAV 32-bit stereo 48k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 2);
        row("WAV float stereo 96k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2);
        row("WAV double mono 192k", "a.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 192000, 1);
        row("WAV extensible 24-bit stereo 88.2k", "a.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 88200, 2);
        row("RF64 24-bit stereo 96k", "a.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 96000, 2);
        // (sox reads Wave64 through libsndfile, which scales float samples by the
        // file's peak when it hands them over as integers: 24-bit here.)
        row("Wave64 24-bit stereo 44.1k", "a.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 44100, 2);
        row("AIFF 24-bit stereo 96k", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 96000, 2);
        row("AIFF 16-bit mono 44.1k", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1);
        row("AIFF-C little-endian 16-bit stereo 48k", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 48000, 2);
        row("FLAC 16-bit stereo 44.1k", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2);
        row("FLAC 24-bit stereo 96k", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2);
        row("FLAC 24-bit mono 48k", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1);
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QTemporaryDir dir;
        const QString in = dir.filePath(name), out = dir.filePath("out." + QFileInfo(name).suffix());
        QVERIFY(writeSound(in, format, rate, channels));
        const bool flac = name.endsWith(".flac");
        if (flac) {
            QFile png(dir.filePath("cover.png"));
            QVERIFY(png.open(QIODevice::WriteOnly));
            // A 1x1 PNG, one green pixel.
            png.write(QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944"
                                          "4154789c63f8cfc0000003010100c9fe92ef0000000049454e44ae426082"));
            png.close();
            QCOMPARE(run(dir.path(), "metaflac",
                         {"--set-tag=TITLE=かすれた盤", "--set-tag=ARTIST=Someone", "--set-tag=X_TRANSFER=Technics SL-1200",
                          "--import-picture-from=3|image/png|front||" + png.fileName(), "--add-padding=300", in})
                         .code,
                     0);
        }
        const char* channel = channels == 1 ? "M" : "L";
        QVERIFY(writeFile(dir.filePath("c.jsonl"), clickLine(channel, clickAt(rate)).toUtf8()));

        // The finder, its lengths held in time, finds the click at every rate
        // and covers it, in frames of the file's own rate.
        const Run detected = cli(dir.path(), {"detect", name});
        QCOMPARE(detected.code, 0);
        const QRegularExpression found(QStringLiteral("\\{\"channel\":\"%1\",\"start\":(\\d+),\"length\":(\\d+),").arg(channel));
        bool covered = false;
        for (auto m = found.globalMatch(QString::fromUtf8(detected.out)); m.hasNext();) {
            const auto hit = m.next();
            const int64_t start = hit.captured(1).toLongLong(), length = hit.captured(2).toLongLong();
            covered |= start <= clickAt(rate) && start + length >= clickAt(rate) + kClickLength &&
                       length <= kClickLength + rate / 4000; // widened by at most an eighth of a millisecond a side
        }
        QVERIFY2(covered, detected.out);

        const Run r = cli(dir.path(), {"repair", name, QFileInfo(out).fileName(), "--clicks", "c.jsonl"});
        QVERIFY2(r.code == 0, r.err);
        QCOMPARE(QString::fromUtf8(r.out).trimmed(),
                 QStringLiteral("{\"input\":\"%1\",\"output\":\"%2\",\"repaired\":%3}")
                     .arg(name, QFileInfo(out).fileName(), channels == 1 ? "{\"M\":1}" : "{\"L\":1,\"R\":0}"));

        // The header as sox or metaflac reads it.
        const QStringList fields = {"-r", "-c", "-b", "-e", "-t"};
        if (!flac) {
            for (const QString& f : fields)
                QCOMPARE(run(dir.path(), "soxi", {f, out}).out, run(dir.path(), "soxi", {f, in}).out);
        } else {
            QCOMPARE(run(dir.path(), "flac", {"-t", "-s", out}).code, 0);
            QCOMPARE(keptBlocks(out), keptBlocks(in));
            QCOMPARE(run(dir.path(), "metaflac", {"--export-tags-to=-", out}).out,
                     run(dir.path(), "metaflac", {"--export-tags-to=-", in}).out);
            QVERIFY(keptBlocks(out).contains("PICTURE"));
            for (const char* field : {"--show-sample-rate", "--show-channels", "--show-bps", "--show-total-samples"})
                QCOMPARE(run(dir.path(), "metaflac", {field, out}).out, run(dir.path(), "metaflac", {field, in}).out);
        }

        // The samples: unchanged outside the span, changed inside it.
        const QByteArray a = decodeElsewhere(in), b = decodeElsewhere(out);
        QVERIFY(!a.isEmpty());
        QCOMPARE(b.size(), a.size());
        const qsizetype width = !flac ? 8 : (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2 : 3;
        const qsizetype first = clickAt(rate) * channels * width, end = (clickAt(rate) + kClickLength) * channels * width;
        QVERIFY(a.left(first) == b.left(first));
        QVERIFY(a.mid(end) == b.mid(end));
        QVERIFY(a.mid(first, end - first) != b.mid(first, end - first));
        if (!flac) {
            // The repaired samples lie near the tone again (the click was at 0.95).
            for (int64_t f = clickAt(rate); f < clickAt(rate) + kClickLength; ++f) {
                double v = 0;
                std::memcpy(&v, b.constData() + f * channels * width, 8);
                QVERIFY2(std::abs(v - 0.3 * std::sin(2 * M_PI * 440 * double(f) / rate)) < 0.05, qPrintable(QString::number(v)));
            }
            // Every byte of the file outside the span's samples.
            const QByteArray x = readFile(in), y = readFile(out);
            QCOMPARE(y.size(), x.size());
            qsizetype lo = -1, hi = -1;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (x[i] != y[i]) hi = i, lo = lo < 0 ? i : lo;
            QVERIFY(lo >= 0);
            QVERIFY(hi - lo < kClickLength * channels * 8); // at most 8 bytes a sample
        }
    }

    // A WAV file with chunks before and after its data (broadcast wave,
    // LIST/INFO, iXML, cue points, a sampler chunk and an odd-sized one with
    // its pad byte): Python's own walk of the output finds every chunk in the
    // same order with the same bytes, and the data chunk differs only in the
    // span. The 16-bit stereo file too, which without its chunks would go
    // through the window's writer and its 44-byte header.
    void chunksKeptByteForByte_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::newRow("24-bit 96 kHz") << 96000 << 24;
        QTest::newRow("16-bit 44.1 kHz") << 44100 << 16;
    }
    void chunksKeptByteForByte()
    {
        QFETCH(int, rate);
        QFETCH(int, bits);
        QTemporaryDir dir;
        const std::vector<double> s = tones(rate, 2);
        QByteArray data;
        for (double v : s) {
            const auto q = int32_t(std::lround(v * ((1 << (bits - 1)) - 1)));
            for (int b = 0; b < bits / 8; ++b) data.append(char(q >> (8 * b)));
        }
        QByteArray list("INFO");
        list += chunk("INAM", "盤起こし\0") + chunk("ICMT", "78rpm, stylus 3.5 mil\0");
        WavLayout l;
        l.rate = uint32_t(rate);
        l.bits = uint16_t(bits);
        l.chunksBeforeData = chunk("bext", QByteArray(602, 'b')) + chunk("LIST", list) +
                             chunk("iXML", "<BWFXML><PROJECT>x</PROJECT></BWFXML>") + chunk("odd_", "abc");
        l.data = data;
        l.trailer = chunk("cue ", QByteArray::fromHex("01000000") + QByteArray(24, 'c')) + chunk("smpl", QByteArray(36, 's'));
        l.riffSize = uint32_t(makeWav(l).size() - 8);
        QVERIFY(writeFile(dir.filePath("master.wav"), makeWav(l)));
        QVERIFY(writeFile(dir.filePath("c.jsonl"), clickLine("L", clickAt(rate)).toUtf8()));
        const Run r = cli(dir.path(), {"repair", "master.wav", "out.wav", "--clicks", "c.jsonl"});
        QVERIFY2(r.code == 0, r.err);

        const char* walk = "import hashlib, struct, sys\n"
                           "b = open(sys.argv[1], 'rb').read()\n"
                           "p = 12\n"
                           "while p + 8 <= len(b):\n"
                           "    n = struct.unpack('<I', b[p + 4:p + 8])[0]\n"
                           "    body = b[p + 8:p + 8 + n]\n"
                           "    print(b[p:p + 4].decode('latin-1'), n, hashlib.sha1(body).hexdigest() if b[p:p + 4] != b'data' else '')\n"
                           "    p += 8 + n + (n & 1)\n";
        const Run before = run(dir.path(), "python3", {"-c", walk, "master.wav"});
        const Run after = run(dir.path(), "python3", {"-c", walk, "out.wav"});
        QCOMPARE(before.code, 0);
        QCOMPARE(QString::fromLatin1(after.out), QString::fromLatin1(before.out));
        QCOMPARE(QString::fromLatin1(before.out).count('\n'), 8); // fmt, four chunks, data, two after it
        const QByteArray x = readFile(dir.filePath("master.wav")), y = readFile(dir.filePath("out.wav"));
        const int frameBytes = 2 * bits / 8;
        const qsizetype at = x.indexOf("data") + 8 + clickAt(rate) * frameBytes;
        QVERIFY(x.left(at) == y.left(at));
        QVERIFY(x.mid(at + kClickLength * frameBytes) == y.mid(at + kClickLength * frameBytes));

        // Python's wave module reads the output's format and length.
        const Run w = run(dir.path(), "python3",
                          {"-c", "import wave, sys\nw = wave.open(sys.argv[1])\n"
                                 "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())",
                           "out.wav"});
        QCOMPARE(QString::fromLatin1(w.out).trimmed(), QStringLiteral("2 %1 %2 %3").arg(bits / 8).arg(rate).arg(rate * 3 / 2));
    }

    // Samples held in the file's own bytes must be read in its byte order
    // wherever that order is told: a little-endian 24-bit AIFF-C ("42n1"),
    // which sox cannot read, is read back with libsndfile; and a file silent
    // at every place where its bytes are checked against libsndfile (so that
    // nothing there tells the order) is decoded by libsndfile instead. Either
    // way only the span changes, back near the tone.
    void byteOrderOfTheBytes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("silentWhereChecked");
        QTest::newRow("AIFF-C little-endian 24-bit") << int(SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE) << false;
        QTest::newRow("AIFF-C little-endian 24-bit, silent where checked")
            << int(SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE) << true;
        QTest::newRow("WAV 24-bit, silent where checked") << int(SF_FORMAT_WAV | SF_FORMAT_PCM_24) << true;
    }
    void byteOrderOfTheBytes()
    {
        QFETCH(int, format);
        QFETCH(bool, silentWhereChecked);
        constexpr int kRate = 22050;
        QTemporaryDir dir;
        const QString suffix = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ? ".wav" : ".aiff";
        const QString in = dir.filePath("a" + suffix), out = dir.filePath("o" + suffix);
        // 10 s: the 16 stretches of 4096 frames checked start every 14,427
        // frames, so a tone over frames 5,000 to 9,000 lies between the
        // first two.
        std::vector<double> s = tones(kRate, 2);
        const int64_t clickFrame = clickAt(kRate);
        if (silentWhereChecked) {
            std::vector<double> quiet(size_t(10 * kRate * 2), 0.0);
            for (int64_t f = 5000; f < 9000; ++f)
                for (int c = 0; c < 2; ++c) quiet[size_t(f * 2 + c)] = s[size_t((f - 7000 + clickFrame) * 2 + c)];
            s = std::move(quiet);
        }
        const int64_t at = silentWhereChecked ? 7000 : clickFrame;
        QVERIFY(writeSamples(in, format, kRate, 2, s));
        QVERIFY(writeFile(dir.filePath("c.jsonl"), clickLine("L", at).toUtf8()));

        const Run r = cli(dir.path(), {"repair", "a" + suffix, "o" + suffix, "--clicks", "c.jsonl"});
        QVERIFY2(r.code == 0, r.err);
        const auto samples = [](const QString& path) {
            SF_INFO i{};
            SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &i);
            std::vector<double> v(size_t(f ? i.frames * i.channels : 0));
            if (f) sf_readf_double(f, v.data(), i.frames);
            if (f) sf_close(f);
            return v;
        };
        const std::vector<double> a = samples(in), b = samples(out);
        QCOMPARE(b.size(), a.size());
        QVERIFY(!a.empty());
        for (int64_t k = 0; k < int64_t(a.size()); ++k) {
            const int64_t f = k / 2;
            if (k % 2 == 0 && f >= at && f < at + kClickLength) {
                const double tone = 0.3 * std::sin(2 * M_PI * 440 * double(f - at + clickFrame) / kRate);
                QVERIFY2(std::abs(b[size_t(k)] - tone) < 0.05, qPrintable(QString::number(b[size_t(k)])));
            } else {
                QCOMPARE(b[size_t(k)], a[size_t(k)]);
            }
        }
    }

    // Files the program refuses: one line naming the file and what is
    // wrong, exit status 1, nothing written.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("err");
        QTemporaryDir dir;
        const auto made = [&](const char* name, int format, int rate, int channels) {
            const QString path = dir.filePath(name);
            writeSound(path, format, rate, channels);
            return readFile(path);
        };
        QTest::newRow("three channels") << "a.wav" << made("3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 3)
                                        << "a.wav: 3チャンネルの音声は扱えません（モノラルかステレオだけです）";
        QTest::newRow("rate above 192 kHz") << "a.wav" << made("r.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 192001, 1)
                                            << "a.wav: サンプリング周波数 192001Hz は扱えません（22050〜192000Hz）";
        QTest::newRow("rate below 22.05 kHz") << "a.aiff" << made("r.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 16000, 2)
                                              << "a.aiff: サンプリング周波数 16000Hz は扱えません（22050〜192000Hz）";
        QTest::newRow("8-bit WAV") << "a.wav" << made("8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 2)
                                   << "a.wav: この形式の音声は扱えません（";
        QTest::newRow("A-law WAV") << "a.wav" << made("al.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 44100, 1)
                                   << "a.wav: この形式の音声は扱えません（WAVの形式タグ 0x0006 A-law。PCMとfloatだけです）";
        QTest::newRow("µ-law WAV") << "a.wav" << made("ul.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 44100, 2)
                                   << "a.wav: この形式の音声は扱えません（WAVの形式タグ 0x0007 µ-law。PCMとfloatだけです）";
        QTest::newRow("IMA ADPCM WAV") << "a.wav" << made("ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2)
                                       << "a.wav: この形式の音声は扱えません（WAVの形式タグ 0x0011 IMA ADPCM。";
        // Tags the window's loader would take as 16-bit stereo PCM: its
        // fixed offsets say 2 channels of 16 bits whatever the coding.
        WavLayout adpcm;
        adpcm.formatTag = 2;
        adpcm.data = QByteArray(4 * 44100, '\x11');
        QTest::newRow("ADPCM tag on a 16-bit stereo header") << "a.wav" << makeWav(adpcm)
                                                              << "a.wav: この形式の音声は扱えません（WAVの形式タグ 0x0002 Microsoft ADPCM。";
        WavLayout ambisonic = extensibleLayout();
        ambisonic.fmtExtension[8] = 2; // a subformat other than PCM or float
        ambisonic.data = QByteArray(4 * 44100, '\x11');
        QTest::newRow("extensible with another subformat") << "a.wav" << makeWav(ambisonic)
                                                            << "a.wav: この形式の音声は扱えません（WAVの形式タグ 0xFFFE（拡張形式）のサブフォーマット 0x0002。";
        QTest::newRow("a text file named .wav") << "a.wav" << QByteArray("just some notes, not a recording\n")
                                                << "a.wav: 音声ファイルではありません（WAV、AIFF、FLACのどれでもありません）";
        const QByteArray flac = made("f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2);
        QByteArray scrambled = flac;
        for (qsizetype i = scrambled.size() / 3; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5A);
        QTest::newRow("FLAC with damaged frames") << "a.flac" << scrambled << "a.flac: ";
        QTest::newRow("FLAC cut after its metadata") << "a.flac" << flac.left(flac.indexOf("fLaC") + 42 + 10) << "a.flac: ";
        QByteArray badFmt = made("b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2);
        badFmt[22] = 0; // no channels
        badFmt[23] = 0;
        QTest::newRow("WAV with no channels") << "a.wav" << badFmt << "a.wav: WAVファイルとして読み込めません（libsndfile: ";
        QTest::newRow("AIFF header alone") << "a.aiff" << made("h.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 2).left(40)
                                           << "a.aiff: AIFFファイルとして読み込めません（libsndfile: ";
        QTest::newRow("FLAC tag and nothing after it") << "a.flac" << QByteArray("fLaC") + QByteArray(10, '\0')
                                                       << "a.flac: FLACファイルとして読み込めません（libsndfile: ";
        const QByteArray w64 = made("w.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 48000, 2);
        QTest::newRow("Wave64 cut inside its header") << "a.w64" << w64.left(60)
                                                      << "a.w64: Wave64ファイルとして読み込めません（libsndfile: ";
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, err);
        QTemporaryDir dir;
        QVERIFY(!bytes.isEmpty());
        QVERIFY(writeFile(dir.filePath(name), bytes));
        for (const QStringList& args : {QStringList{"detect", name}, QStringList{"repair", name, "out" + name}}) {
            const Run r = cli(dir.path(), args);
            const QString text = QString::fromUtf8(r.err);
            if (args[0] == "detect" && r.code == 0) continue; // damaged audio a finder may still read through
            QCOMPARE(r.code, 1);
            QVERIFY2(text.startsWith("hushpad-cli: " + err), qPrintable(text));
            QCOMPARE(text.count('\n'), 1);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        }
    }

    // A FLAC file re-encoded: no more than 1 % larger than its input, made
    // by the flac program at its default level and at its strongest; its
    // seek table kept with a point every 10 s (as metaflac lists them); and
    // a file whose STREAMINFO leaves the length unknown (as flac writes to a
    // pipe) read to its end and written with its length.
    void flacAsItsInput_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("unknownLength");
        QTest::newRow("flac -5") << "-5" << false;
        QTest::newRow("flac -8") << "-8" << false;
        QTest::newRow("flac -5, length unknown") << "-5" << true;
    }
    void flacAsItsInput()
    {
        QFETCH(QString, level);
        QFETCH(bool, unknownLength);
        QTemporaryDir dir;
        // 25 s of two tones with a little noise, so that the levels differ.
        const int rate = 44100, n = 25 * rate;
        std::vector<double> s(size_t(2 * n));
        uint32_t seed = 1;
        for (int f = 0; f < n; ++f) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.01;
            s[size_t(2 * f)] = 0.3 * std::sin(f * 0.0627) + 0.1 * std::sin(f * 0.31) + noise;
            s[size_t(2 * f + 1)] = 0.2 * std::sin(f * 0.047) + noise;
        }
        QVERIFY(writeSamples(dir.filePath("w.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, s));
        QCOMPARE(run(dir.path(), "flac", {"-s", level, "w.wav", "-o", "in.flac"}).code, 0);
        if (unknownLength) {
            // STREAMINFO's 36 bits of total samples, after "fLaC", the block
            // header and 13.5 bytes of the block.
            QByteArray b = readFile(dir.filePath("in.flac"));
            QCOMPARE(b.left(4), QByteArray("fLaC"));
            b[8 + 13] = char(b[8 + 13] & 0xF0);
            for (int i = 8 + 14; i < 8 + 18; ++i) b[i] = 0;
            QVERIFY(writeFile(dir.filePath("in.flac"), b));
            QCOMPARE(run(dir.path(), "metaflac", {"--show-total-samples", "in.flac"}).out, QByteArray("0\n"));
        }
        QVERIFY(writeFile(dir.filePath("c.jsonl"), clickLine("L", 3 * rate).toUtf8()));
        const Run done = cli(dir.path(), {"repair", "in.flac", "out.flac", "--method", "hold", "--clicks", "c.jsonl"});
        QCOMPARE(done.err, QByteArray());
        QCOMPARE(done.code, 0);
        const qint64 in = QFileInfo(dir.filePath("in.flac")).size(), out = QFileInfo(dir.filePath("out.flac")).size();
        QVERIFY2(out * 100 <= in * 101, qPrintable(QStringLiteral("%1 bytes from %2").arg(out).arg(in)));
        QCOMPARE(run(dir.path(), "flac", {"-t", "-s", "out.flac"}).code, 0);
        QCOMPARE(run(dir.path(), "metaflac", {"--show-total-samples", "out.flac"}).out, QByteArray::number(n) + "\n");
        const QString table = QString::fromUtf8(run(dir.path(), "metaflac", {"--list", "--block-type=SEEKTABLE", "out.flac"}).out);
        const QRegularExpression point("point \\d+: sample_number=(\\d+)");
        QList<qint64> points;
        for (auto it = point.globalMatch(table); it.hasNext();) points << it.next().captured(1).toLongLong();
        QCOMPARE(points.size(), 3); // 0, 10 and 20 s
        for (int k = 0; k < 3; ++k) {
            QVERIFY(points[k] <= qint64(k) * 10 * rate);
            QVERIFY(points[k] > qint64(k) * 10 * rate - 4096);
        }
        // Seeking by the table lands where the samples are: flac decodes
        // from 20 s exactly what it decodes of the whole from there.
        const Run tail = run(dir.path(), "flac", {"-d", "-c", "-s", "--force-raw-format", "--endian=little",
                                                  "--sign=signed", "--skip=0:20.00", "out.flac"});
        QCOMPARE(tail.code, 0);
        const QByteArray whole = decodeElsewhere(dir.filePath("out.flac"));
        QCOMPARE(tail.out, whole.mid(20 * rate * 4));
    }

    // A mono file's spans are "M": "L" or "R" in its clicks file is refused
    // with the line's number.
    void monoClicksAreM()
    {
        QTemporaryDir dir;
        QVERIFY(writeSound(dir.filePath("m.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1));
        QVERIFY(writeFile(dir.filePath("c.jsonl"), clickLine("L", clickAt(44100)).toUtf8()));
        const Run r = cli(dir.path(), {"repair", "m.wav", "o.wav", "--clicks", "c.jsonl"});
        QCOMPARE(r.code, 1);
        QCOMPARE(QString::fromUtf8(r.err),
                 QStringLiteral("hushpad-cli: m.wav: c.jsonl 1行目: モノラルの録音の \"channel\" は \"M\" です\n"));
        const Run d = cli(dir.path(), {"detect", "m.wav"});
        QCOMPARE(d.code, 0);
        QVERIFY2(d.out.startsWith("{\"channel\":\"M\",\"start\":220") && d.out.count('\n') == 1, d.out);
    }
};

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
