// The questions that keep a user's edits: a close or another load (menu or
// drop) after an erase asks whether to save first, and a save onto the
// loaded file asks before replacing it. Saved files are read back with
// libsndfile.
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/wavgen.h"
#include "ui/form4.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

using namespace hush;
using namespace hush::test;

Q_DECLARE_METATYPE(hush::SaveAnswer)

namespace {

const QString kUnsaved = QStringLiteral("編集内容が保存されていません。保存しますか？");
const QString kOverwrite = QStringLiteral("読み込んだ元のファイルを上書きします。よろしいですか？");

// 8000 Hz, two seconds.
QByteArray twoSeconds()
{
    WavLayout s;
    s.rate = 8000;
    s.data = frameBytes(patternFrames(16000));
    return makeWav(s);
}

// The left channel's first second, as libsndfile reads it; empty when the
// file cannot be read.
std::vector<short> leftSecond(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> both(size_t(info.samplerate) * 2);
    const sf_count_t got = sf_readf_short(f, both.data(), info.samplerate);
    sf_close(f);
    std::vector<short> left;
    for (sf_count_t i = 0; i < got; ++i) left.push_back(both[size_t(i) * 2]);
    return left;
}

// The left channel's first second in memory, erased or not.
std::vector<short> leftSecond(const Form4& w)
{
    std::vector<short> left;
    const auto& frames = w.editor().recording().wavdata();
    for (size_t i = 0; i < size_t(w.editor().recording().rate()); ++i) left.push_back(frames[i].left);
    return left;
}

int questionsAsked(const FakePlatform& p)
{
    return int(std::count_if(p.messages.begin(), p.messages.end(), [](const ShownMessage& m) {
        return m.saveChanges && m.text == kUnsaved && m.title == QStringLiteral("Hushpad");
    }));
}

} // namespace

class TestUnsaved : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // dir/in.wav and dir/other.wav written, in.wav loaded through the open
    // dialog.
    static void load(Form4& w, FakePlatform& p, const QString& dir)
    {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(writeFile(dir + QStringLiteral("/in.wav"), twoSeconds()));
        QVERIFY(writeFile(dir + QStringLiteral("/other.wav"), twoSeconds()));
        p.openAnswers = {dir + QStringLiteral("/in.wav")};
        ui(w).WREAD->trigger();
        QVERIFY(!w.editor().recording().empty());
        p.messages.clear();
        p.dialogs.clear();
    }

    // The view (the first second) erased in the left channel.
    static void eraseLeft(Form4& w, FakePlatform& p)
    {
        const std::vector<short> before = leftSecond(w);
        ui(w).leftch->trigger();
        QVERIFY(leftSecond(w) != before);
        QVERIFY(w.editor().unsaved());
        p.messages.clear();
    }

private slots:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    // Each way a recording can be left, with each answer to the question.
    void leaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QList<SaveAnswer>>("answers");
        QTest::addColumn<QString>("saveName"); // the save dialog's answer
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<bool>("saved");

        const QList<SaveAnswer> none;
        for (const char* how : {"close", "menu", "drop"}) {
            const QByteArray h(how);
            const QString name = QString::fromLatin1(how);
            QTest::newRow(h + ", nothing edited") << name << false << none << QString() << true << false;
            QTest::newRow(h + ", 保存") << name << true << QList{SaveAnswer::Save} << "saved.wav" << true << true;
            QTest::newRow(h + ", 保存 with its dialog cancelled")
                << name << true << QList{SaveAnswer::Save} << QString() << false << false;
            QTest::newRow(h + ", 保存 failing")
                << name << true << QList{SaveAnswer::Save} << "no-such-folder/saved.wav" << false << false;
            QTest::newRow(h + ", 保存しない") << name << true << QList{SaveAnswer::Discard} << QString() << true << false;
            QTest::newRow(h + ", キャンセル") << name << true << QList{SaveAnswer::Cancel} << QString() << false << false;
        }
    }

    void leaving()
    {
        QFETCH(QString, how);
        QFETCH(bool, edited);
        QFETCH(QList<SaveAnswer>, answers);
        QFETCH(QString, saveName);
        QFETCH(bool, leaves);
        QFETCH(bool, saved);

        const QString dir = tmp.filePath(QString::fromUtf8(QTest::currentDataTag()));
        FakePlatform p;
        Form4 w(p);
        w.show();
        load(w, p, dir);
        if (edited) eraseLeft(w, p);
        const std::vector<short> edits = leftSecond(w);
        const QByteArray original = readFile(dir + QStringLiteral("/in.wav"));

        p.saveChangesAnswers = answers;
        if (!saveName.isEmpty()) p.saveAnswers = {dir + QLatin1Char('/') + saveName};
        p.openAnswers = {dir + QStringLiteral("/other.wav")};
        bool left = false;
        if (how == QStringLiteral("close")) {
            left = w.close();
        } else {
            if (how == QStringLiteral("menu"))
                ui(w).WREAD->trigger();
            else
                w.Picture1_OLEDragDrop({dir + QStringLiteral("/other.wav")});
            QCoreApplication::processEvents();
            left = w.editor().path().endsWith(QStringLiteral("/other.wav"));
        }

        QCOMPARE(questionsAsked(p), edited ? 1 : 0);
        QCOMPARE(left, leaves);
        QCOMPARE(w.isVisible(), !(how == QStringLiteral("close") && leaves));
        // A recording that stays keeps its edit, and the question comes
        // again next time.
        if (!leaves) QCOMPARE(w.editor().unsaved(), true);
        if (saved) QCOMPARE(leftSecond(dir + QLatin1Char('/') + saveName), edits);
        QCOMPARE(readFile(dir + QStringLiteral("/in.wav")), original);
    }

    // After a save the edits are kept and nothing is asked; a new edit asks
    // again.
    void savedEditsAskNothing()
    {
        const QString dir = tmp.filePath(QStringLiteral("saved"));
        FakePlatform p;
        Form4 w(p);
        load(w, p, dir);
        eraseLeft(w, p);
        p.saveAnswers = {dir + QStringLiteral("/out.wav")};
        ui(w).WSAVE->trigger();
        QVERIFY(!w.editor().unsaved());
        p.openAnswers = {dir + QStringLiteral("/other.wav")};
        ui(w).WREAD->trigger();
        QCOMPARE(questionsAsked(p), 0);
        QVERIFY(w.editor().path().endsWith(QStringLiteral("/other.wav")));

        eraseLeft(w, p);
        ui(w).Undo->trigger();
        // Undo brings the frames back, but they are not what was saved last
        // in every case: the question stays.
        QVERIFY(w.editor().unsaved());
    }

    // Saving onto the loaded file asks once more; onto any other file, not.
    void overwritingTheLoadedFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("the loaded file, OK") << "in.wav" << QList{true} << true << true;
        QTest::newRow("the loaded file, Cancel") << "in.wav" << QList{false} << true << false;
        QTest::newRow("the loaded file by another path, Cancel")
            << "sub/../in.wav" << QList{false} << true << false;
        QTest::newRow("another existing file") << "other.wav" << QList<bool>{} << false << true;
    }

    void overwritingTheLoadedFile()
    {
        QFETCH(QString, target);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);

        const QString dir = tmp.filePath(QString::fromUtf8(QTest::currentDataTag()));
        FakePlatform p;
        Form4 w(p);
        load(w, p, dir);
        QVERIFY(QDir(dir).mkpath(QStringLiteral("sub")));
        eraseLeft(w, p);
        const QString path = dir + QLatin1Char('/') + target;
        const QByteArray before = readFile(path);

        p.okCancelAnswers = answers;
        p.saveAnswers = {path};
        ui(w).WSAVE->trigger();

        const bool wasAsked = std::any_of(p.messages.begin(), p.messages.end(), [](const ShownMessage& m) {
            return m.okCancel && m.text == kOverwrite && m.title == QStringLiteral("Hushpad");
        });
        QCOMPARE(wasAsked, asked);
        if (replaced) {
            QCOMPARE(leftSecond(path), leftSecond(w));
            QVERIFY(!w.editor().unsaved());
        } else {
            QCOMPARE(readFile(path), before);
            QVERIFY(p.messages.size() == 1); // the question, and no "保存しました"
            QVERIFY(w.editor().unsaved());
        }
    }
};

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
