#include "platform/pulsestream.h"
#include "platform/qtplatform.h"
#include "ui/form4.h"
#include "ui/startfile.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Hushpad"));
    QApplication::setDesktopFileName(QStringLiteral("hushpad"));
    hush::installQtTranslations(QLocale::system());
    hush::QtPlatform platform;
    hush::PulseStream sound;
    hush::Form4 window(platform);
    window.setAudioStream(&sound);
    window.show();
    hush::openFromArguments(window, QApplication::arguments().mid(1));
    return app.exec();
}
