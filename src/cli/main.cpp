// hushpad-cli: finds and repairs clicks in WAV files without the window.
#include "cli/language.h"
#include "cli/runner.h"
#include "cli/stop.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <clocale>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // First, while this is the only thread: the stop signals' own thread.
    hush::cli::catchStopSignals();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QFile::decodeName(argv[i]);
    // The system's reasons (strerror) in the user's language; the program's
    // own words are Japanese in the sources, English through the translation
    // built in (translations/hushpad-cli_en.ts).
    std::setlocale(LC_ALL, "");
    QCoreApplication app(argc, argv);
    QTranslator english;
    if (hush::cli::shellLanguage() == hush::cli::Language::English
        && english.load(QStringLiteral(":/i18n/hushpad-cli_en.qm")))
        QCoreApplication::installTranslator(&english);
    hush::cli::Streams io;
    io.progress = ::isatty(STDERR_FILENO) == 1;
    const int status = hush::cli::run(args, io);
    hush::cli::finishStopSignals();
    return status;
}
