// hushpad-cli: finds and repairs clicks in WAV files without the window.
#include "cli/runner.h"

#include <QFile>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QFile::decodeName(argv[i]);
    hush::cli::Streams io;
    io.progress = ::isatty(STDERR_FILENO) == 1;
    return hush::cli::run(args, io);
}
