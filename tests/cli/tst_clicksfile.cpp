// The clicks file reader, the lines detect writes, and the seam's repair:
// what is refused (with which line) and what a repair may touch.
#include "cli/clicks.h"
#include "cli/engine.h"
#include "edit/erase.h"

#include <QtTest>
#include <cmath>

using namespace hush;
using namespace hush::cli;
using hush::Channel;

namespace {

// Samples no straight line, held sample or log level reproduces.
FrameArray curve(size_t n)
{
    FrameArray f(n);
    // Each channel is a sine with a different step (i/7 on the left, i/11 on the right), so the
    // two channels never match and neither one has a flat or straight run.
    for (size_t i = 0; i < n; ++i) f[i] = {int16_t(12000 * std::sin(double(i) / 7)), int16_t(-9000 * std::sin(double(i) / 11))};
    return f;
}

} // namespace

// Each refusal row gives the 1-based line that must be reported and part of the reason text.
// Repair rows compare against the window's eraseRange and repairFrames, frame for frame.
class TestClicksFile : public QObject {
    Q_OBJECT
private slots:
    void refused_data()
    {
        // The rows are raw file bytes. The refused() check parses them against a 1000-frame
        // recording, so range errors below are counted against frame 1000.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason"); // a part of it

        const QByteArray ok = R"({"channel":"L","start":10,"length":5})" "\n";
        QTest::newRow("empty file") << QByteArray() << 1 << "空のファイル";
        QTest::newRow("only a line break") << QByteArray("\n") << 1 << "空行";
        QTest::newRow("blank line between") << ok + " \n" + ok << 2 << "空行";
        QTest::newRow("object not closed") << QByteArray(R"({"channel":"L","start":1,"length":2)") << 1 << "途中で終わって";
        // The second line's object is 36 bytes and a space follows it, so the stray x is byte 38,
        // counted from 1 within its own line rather than within the file.
        QTest::newRow("text after the object") << ok + R"({"channel":"R","start":1,"length":2} x)" << 2 << "38バイト目";
        QTest::newRow("array") << QByteArray("[1,2]\n") << 1 << "1バイト目";
        QTest::newRow("two objects on a line") << QByteArray(R"({"channel":"L","start":1,"length":2}{})") << 1 << "読めません";
        // Twenty digits are refused as too large while being read. The 18-digit row below is read
        // as a number and only then refused for lying outside the 1000 frames.
        QTest::newRow("start beyond 18 digits") << QByteArray(R"({"channel":"L","start":99999999999999999999,"length":2})") << 1 << "\"start\" の値が大きすぎます";
        QTest::newRow("start of 18 digits") << QByteArray(R"({"channel":"L","start":999999999999999999,"length":2})") << 1 << "録音（1000フレーム）の外";
        QTest::newRow("negative start") << QByteArray(R"({"channel":"L","start":-1,"length":2})") << 1 << "\"start\" が負の値";
        QTest::newRow("negative length") << QByteArray(R"({"channel":"L","start":1,"length":-3})") << 1 << "\"length\" が負の値";
        QTest::newRow("fraction") << QByteArray(R"({"channel":"L","start":1,"length":2.5})") << 1 << "整数";
        QTest::newRow("exponent") << QByteArray(R"({"channel":"L","start":1e2,"length":2})") << 1 << "整数";
        QTest::newRow("leading zero") << QByteArray(R"({"channel":"L","start":01,"length":2})") << 1 << "読めません";
        QTest::newRow("number as text") << QByteArray(R"({"channel":"L","start":"1","length":2})") << 1 << "数値がありません";
        QTest::newRow("length 0") << QByteArray(R"({"channel":"L","start":1,"length":0})") << 1 << "1〜4096";
        QTest::newRow("length 4097") << QByteArray(R"({"channel":"L","start":1,"length":4097})") << 1 << "1〜4096";
        // Start 996 plus length 5 ends at 1001, one frame past the 1000-frame end, so the second
        // line is refused.
        QTest::newRow("one frame past the end") << ok + R"({"channel":"R","start":996,"length":5})" << 2 << "範囲 996〜1000";
        QTest::newRow("start at the end") << QByteArray(R"({"channel":"R","start":1000,"length":1})") << 1 << "外";
        QTest::newRow("overlap, same channel") << ok + R"({"channel":"R","start":12,"length":5})" "\n" R"({"channel":"L","start":14,"length":1})" << 3 << "1行目の範囲と";
        QTest::newRow("same span twice") << ok + ok << 2 << "1行目の範囲と";
        QTest::newRow("duplicate key") << QByteArray(R"({"channel":"L","start":1,"start":2,"length":2})") << 1 << "キー \"start\" が2回";
        QTest::newRow("duplicate key by escape") << QByteArray(R"({"channel":"L","\u0063hannel":"R","start":1,"length":2})") << 1 << "\"channel\" が2回";
        QTest::newRow("unknown key") << QByteArray(R"({"channel":"L","start":1,"length":2,"lenght":2})") << 1 << "不明なキー \"lenght\"";
        QTest::newRow("missing length") << QByteArray(R"({"channel":"L","start":1})") << 1 << "\"length\" がありません";
        QTest::newRow("channel X") << QByteArray(R"({"channel":"X","start":1,"length":2})") << 1 << "\"L\" か \"R\"";
        QTest::newRow("channel in lower case") << QByteArray(R"({"channel":"l","start":1,"length":2})") << 1 << "\"L\" か \"R\"";
        QTest::newRow("invalid UTF-8") << ok + "{\"channel\":\"\xff\",\"start\":1,\"length\":2}\n" << 2 << "UTF-8";
        QTest::newRow("overlong UTF-8") << QByteArray("{\"channel\":\"\xc0\xaf\",\"start\":1,\"length\":2}") << 1 << "UTF-8";
        QTest::newRow("cut UTF-8 at the end") << ok + "\xe3\x81" << 2 << "UTF-8";
        QTest::newRow("lone surrogate") << QByteArray(R"({"channel":"\ud800","start":1,"length":2})") << 1 << "サロゲート";
        QTest::newRow("control character in a string") << QByteArray("{\"channel\":\"L\t\",\"start\":1,\"length\":2}") << 1 << "読めません";
        QTest::newRow("infinite score") << QByteArray(R"({"channel":"L","start":1,"length":2,"score":1e400})") << 1 << "\"score\"";
        // A single NUL byte after the first line is a line of its own and is refused as
        // unreadable.
        QTest::newRow("NUL byte") << ok + QByteArray("\0", 1) << 2 << "読めません";
        QTest::newRow("crackle as a number") << QByteArray(R"({"channel":"L","start":1,"length":9,"crackle":1})") << 1 << "\"crackle\" は true か false";
        QTest::newRow("crackle cut short") << QByteArray(R"({"channel":"L","start":1,"length":9,"crackle":tru})") << 1 << "\"crackle\" は true か false";
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        ClicksError e;
        // The reason is checked only as a substring, so wording may grow around the fragment. The
        // line number must match exactly.
        const auto clicks = parseClicks(std::string_view(text.constData(), size_t(text.size())), 1000, &e);
        QVERIFY(!clicks);
        QCOMPARE(e.line, line);
        QVERIFY2(e.reason.contains(reason), qPrintable(e.reason));
    }

    void accepted_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        // The trailing "score" field is optional. Some of the rows below omit it and are still
        // accepted.
        const QByteArray l = R"({"channel":"L","start":10,"length":5,"score":7.3})";
        QTest::newRow("final line break") << l + "\n" << 1;
        QTest::newRow("no final line break") << l + "\n" + R"({"channel":"R","start":0,"length":1})" << 2;
        QTest::newRow("CR LF and spaces") << QByteArray(" { \"channel\" : \"L\" , \"start\" :10,\"length\":5 } \r\n") << 1;
        QTest::newRow("keys in any order, escaped") << QByteArray(R"({"length":5,"\u0073tart":0,"channel":"\u0052"})") << 1;
        QTest::newRow("both channels, same frames") << l + "\n" + R"({"channel":"R","start":10,"length":5})" << 2;
        // The second span starts at 15, exactly where 10 + 5 ends. Touching ends are not an
        // overlap, and 4096 is the longest length allowed.
        QTest::newRow("adjacent spans") << l + "\n" + R"({"channel":"L","start":15,"length":4096})" << 2;
        QTest::newRow("up to the last frame") << QByteArray(R"({"channel":"L","start":999,"length":1})") << 1;
        // A start of -0 counts as zero, not as negative, and a negative score in exponent form is
        // accepted.
        QTest::newRow("negative zero") << QByteArray(R"({"channel":"L","start":-0,"length":1,"score":-2.5e-3})") << 1;
        QTest::newRow("crackle false") << QByteArray(R"({"channel":"L","start":1,"length":9,"crackle":false})") << 1;
    }
    void accepted()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        ClicksError e;
        // The recording here is 5000 frames, so the adjacent-span row (15 + 4096 = 4111) and the
        // 999 row both fit.
        const auto clicks = parseClicks(std::string_view(text.constData(), size_t(text.size())), 5000, &e);
        QVERIFY2(clicks, qPrintable(e.reason));
        QCOMPARE(int(clicks->size()), count);
    }

    // What detect writes reads back as the same spans, in frame order.
    void linesReadBack()
    {
        std::vector<ClickCandidate> clicks = {{Channel::Right, 500, 3, 0.5},
                                     {Channel::Left, 500, 12, 7.3},
                                     {Channel::Left, 20, 400, 12345.678},
                                     {Channel::Right, 0, 1, 0},
                                     {Channel::Right, 900, 11, 9.5, true}};
        // After sorting, the order is by start, and at equal starts Left comes before Right. That
        // is why the two clicks at frame 500 end up Left at index 2 and Right at index 3.
        sortClicks(clicks);
        QCOMPARE(clicks[0].start, 0);
        QCOMPARE(clicks[1].start, 20);
        QCOMPARE(clicks[2].channel, Channel::Left);
        QCOMPARE(clicks[3].channel, Channel::Right);
        QCOMPARE(clickLine(clicks[2]), std::string(R"({"channel":"L","start":500,"length":12,"score":7.3})"));
        QCOMPARE(clickLine({Channel::Right, 1, 2, 0.12345}), std::string(R"({"channel":"R","start":1,"length":2,"score":0.123})"));
        // The crackle key is written only when the mark is true.
        QCOMPARE(clickLine(clicks[4]), std::string(R"({"channel":"R","start":900,"length":11,"score":9.5,"crackle":true})"));

        std::string text;
        for (const ClickCandidate& c : clicks) text += clickLine(c) + '\n';
        ClicksError e;
        const auto back = parseClicks(text, 5000, &e);
        QVERIFY2(back, qPrintable(e.reason));
        // Full equality needs every field to survive the text, scores included. All five scores
        // have three or fewer decimals, so rounding on write does not change them.
        QVERIFY(*back == clicks);
    }

    void jsonStrings()
    {
        QCOMPARE(jsonString(u"a\"b\\c\n/録音.wav"), std::string("\"a\\\"b\\\\c\\u000a/録音.wav\""));
    }

    // Every method changes the listed channel's span and nothing else; a
    // span the repair cannot take changes nothing at all.
    void repairTouchesOnlyItsSpan_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("ok");
        // Each of the three methods gets the same six rows: three spans it must repair and three
        // it must refuse.
        for (const auto& [name, m] : {std::pair{"interp", RepairMethod::Interp}, {"hold", RepairMethod::Hold}, {"log", RepairMethod::Log}}) {
            QTest::addRow("%s middle", name) << int(m) << qint64(100) << qint64(50) << true;
            QTest::addRow("%s at frame 0", name) << int(m) << qint64(0) << qint64(7) << true;
            // The span runs from 5904 to 10000, reaching the last frame of the 10000-frame curve
            // with the longest allowed length.
            QTest::addRow("%s to the end", name) << int(m) << qint64(10000 - 4096) << qint64(4096) << true;
            QTest::addRow("%s too long", name) << int(m) << qint64(0) << qint64(4097) << false;
            // Start 9990 plus length 11 is 10001, one frame past the end.
            QTest::addRow("%s past the end", name) << int(m) << qint64(9990) << qint64(11) << false;
            QTest::addRow("%s negative", name) << int(m) << qint64(-1) << qint64(5) << false;
        }
    }
    void repairTouchesOnlyItsSpan()
    {
        QFETCH(int, method);
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        QFETCH(bool, ok);
        for (const Channel ch : {Channel::Left, Channel::Right}) {
            // A click in the span, so that every method has something to change.
            FrameArray before = curve(10000);
            // The loop is clamped to the array, so the negative and past-the-end rows plant only
            // frames that exist, and never index out of bounds.
            for (qint64 i = std::max<qint64>(start, 0); i < std::min<qint64>(start + length, 10000); ++i)
                sampleOf(before[size_t(i)], ch) = 30000;
            FrameArray frames = before;
            QString why;
            QCOMPARE(repairSpan(frames, {ch, start, int32_t(length), 0}, RepairMethod(method), 2, &why), ok);
            // The reason text is filled exactly when the repair is refused and left empty when it
            // succeeds.
            QCOMPARE(why.isEmpty(), ok);
            const Channel other = ch == Channel::Left ? Channel::Right : Channel::Left;
            bool changed = false;
            for (size_t i = 0; i < frames.size(); ++i) {
                // On a refused repair nothing counts as inside, so every sample of both channels
                // must stay as it was.
                const bool inside = ok && qint64(i) >= start && qint64(i) < start + length;
                QCOMPARE(sampleOf(frames[i], other), sampleOf(before[i], other));
                if (!inside) QCOMPARE(sampleOf(frames[i], ch), sampleOf(before[i], ch));
                // Whole frames are compared, so at least one frame must differ after a successful
                // repair and none after a refused one.
                changed |= frames[i] != before[i];
            }
            QCOMPARE(changed, ok);
        }
    }

    // Every method is the window's erase, frame for frame.
    void methodsAreTheWindowsErase()
    {
        FrameArray before = curve(2000);
        // A 40-frame spike on the right channel, frames 300 to 339, gives each method something to
        // change.
        for (int64_t i = 300; i < 340; ++i) before[size_t(i)].right = 30000; // something to repair
        for (const auto& [m, em] : {std::pair{RepairMethod::Interp, edit::Method::Interp},
                                    {RepairMethod::Hold, edit::Method::Hold},
                                    {RepairMethod::Log, edit::Method::Log}}) {
            FrameArray mine = before, window = before;
            QVERIFY(repairSpan(mine, {Channel::Right, 300, 40, 0}, m, 3, nullptr));
            // eraseRange reports success with a false value. Its range {300, 340} is
            // end-exclusive, matching start 300 and length 40.
            QVERIFY(!edit::eraseRange(window, {300, 340}, Channel::Right, {em, 3}));
            QVERIFY(mine == window);
            // This guards against both sides passing by leaving the frames untouched.
            QVERIFY(mine != before);
        }
    }

    // A candidate the finder marked as crackle is rebuilt with the repair's
    // small model, as the window rebuilds it, also with the model held in
    // time at another rate; unmarked, the same span takes the full model.
    void crackleTakesTheSmallModel()
    {
        FrameArray before = curve(40000);
        // Spikes go at 20000, 20005 and 20010, three isolated samples inside the 11-frame span
        // rather than one solid block.
        for (int64_t i = 20000; i < 20011; i += 5) before[size_t(i)].left = 20000;
        const ClickCandidate marked{Channel::Left, 20000, 11, 9, true};
        FrameArray mine = before, window = before, full = before;
        QVERIFY(repairSpan(mine, marked, RepairMethod::Interp, 0, nullptr));
        // The third field of the erase options turns on the crackle model, matching the true mark
        // on the candidate.
        QVERIFY(!edit::eraseRange(window, {20000, 20011}, Channel::Left, {edit::Method::Interp, 0, true}));
        QVERIFY(mine == window);
        QVERIFY(repairSpan(full, {Channel::Left, 20000, 11, 9}, RepairMethod::Interp, 0, nullptr));
        // Without the crackle mark, the same span and method give a different result.
        QVERIFY(mine != full);

        FrameArray at96 = before, expected = before;
        // The extra argument repairs at 96000, and the result must equal repairFrames run directly
        // on the left samples with the parameters repairParamsAt derives for that rate and the
        // crackle mark.
        QVERIFY(repairSpan(at96, marked, RepairMethod::Interp, 0, nullptr, 96000));
        QVERIFY(repair::repairFrames(std::span(expected), &SampleFrame::left, 20000, 11, repairParamsAt(11, 96000, true)).ok());
        QVERIFY(at96 == expected);
        // The crackle model for an 11-frame span at 96000 uses the same order as an ordinary
        // 2-frame span at that rate.
        QCOMPARE(repairParamsAt(11, 96000, true).order, repairParamsAt(2, 96000).order);
    }

    // The finder's candidates in the file's order, and a click planted in
    // quiet music found where it was put.
    void finderFindsPlantedClicks()
    {
        // Two seconds of curve at 44100 frames per second gives 88200 frames, room for both
        // planted clicks.
        FrameArray frames = curve(44100 * 2);
        const std::vector<ClickCandidate> planted = {{Channel::Left, 10000, 8, 0}, {Channel::Right, 50000, 20, 0}};
        for (const ClickCandidate& c : planted)
            for (int64_t i = 0; i < c.length; ++i) sampleOf(frames[size_t(c.start + i)], c.channel) = 30000;
        const std::vector<ClickCandidate> found = detectClicks(frames, Sensitivity::Mid);
        // The finder's output must already be in file order, by start and then channel, with no
        // sort applied here.
        QVERIFY(std::is_sorted(found.begin(), found.end(),
                               [](const ClickCandidate& a, const ClickCandidate& b) { return std::pair(a.start, a.channel) < std::pair(b.start, b.channel); }));
        for (const ClickCandidate& p : planted) {
            const bool hit = std::any_of(found.begin(), found.end(), [&](const ClickCandidate& f) {
                // A hit must lie on the same channel and cover the planted span completely. A
                // longer found span is allowed, but a partial one is not.
                return f.channel == p.channel && f.start <= p.start && f.start + f.length >= p.start + p.length;
            });
            QVERIFY2(hit, qPrintable(QStringLiteral("click at %1 not found").arg(p.start)));
        }
    }
};

QTEST_MAIN(TestClicksFile)
#include "tst_clicksfile.moc"
