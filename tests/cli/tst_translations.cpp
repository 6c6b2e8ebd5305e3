// hushpad-cli's English (translations/hushpad-cli_en.ts) against the
// sources: every message the code has is in the file, and each one has a
// finished English text that keeps the message's numbered places.
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Message {
    QString translation;
    QString type; // "unfinished", "vanished", ... or empty for a finished one
};

// (context, source) -> its translation; empty when the file cannot be read.
QMap<QPair<QString, QString>, Message> readTs(const QString& path)
{
    QMap<QPair<QString, QString>, Message> messages;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&f);
    QString context, source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            Message m;
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            m.translation = xml.readElementText();
            messages.insert({context, source}, m);
        }
    }
    if (xml.hasError()) return {};
    return messages;
}

QStringList places(const QString& text)
{
    QStringList found;
    for (const auto& m : QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text)) found << m.captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void everyMessageFinished()
    {
        const auto messages = readTs(QStringLiteral(HUSHPAD_TS));
        QVERIFY(!messages.isEmpty());
        for (auto it = messages.begin(); it != messages.end(); ++it) {
            const QString where = it.key().first + QStringLiteral(": ") + it.key().second;
            QVERIFY2(it->type.isEmpty(), qPrintable(where + QStringLiteral(" is ") + it->type));
            QVERIFY2(!it->translation.trimmed().isEmpty(), qPrintable(where));
            QVERIFY2(places(it->translation) == places(it.key().second), qPrintable(where));
        }
    }

    // lupdate on a copy: the messages it finds in the sources are the
    // file's, no more and no fewer (refresh with the target hushpad-cli_lupdate).
    void everySourceTextInTheFile()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy_en.ts"));
        QVERIFY(QFile::copy(QStringLiteral(HUSHPAD_TS), copy));
        QProcess lupdate;
        QStringList args = QStringLiteral(HUSHPAD_TR_SOURCES).split(u'|');
        args << QStringLiteral("-locations") << QStringLiteral("none") << QStringLiteral("-no-obsolete")
             << QStringLiteral("-ts") << copy;
        lupdate.start(QStringLiteral(HUSHPAD_LUPDATE), args);
        QVERIFY(lupdate.waitForFinished(60000));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAllStandardError().constData());
        const auto committed = readTs(QStringLiteral(HUSHPAD_TS));
        const auto fresh = readTs(copy);
        QVERIFY(!fresh.isEmpty());
        for (const auto& key : fresh.keys())
            QVERIFY2(committed.contains(key), qPrintable(QStringLiteral("not in the .ts: ") + key.first + ": " + key.second));
        for (const auto& key : committed.keys())
            QVERIFY2(fresh.contains(key), qPrintable(QStringLiteral("no longer in the code: ") + key.first + ": " + key.second));
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
