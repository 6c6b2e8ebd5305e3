#include "support/fakeplatform.h"

#include <QFile>

namespace hush::test {

void FakePlatform::message(QWidget*, const QString& text, const QString& title)
{
    messages.append({text, title, false});
}

bool FakePlatform::askOkCancel(QWidget*, const QString& text, const QString& title)
{
    messages.append({text, title, true});
    return okCancelAnswers.isEmpty() ? true : okCancelAnswers.takeFirst();
}

SaveAnswer FakePlatform::askSaveChanges(QWidget*, const QString& text, const QString& title)
{
    messages.append({text, title, false, true});
    return saveChangesAnswers.isEmpty() ? SaveAnswer::Discard : saveChangesAnswers.takeFirst();
}

QString FakePlatform::openFileName(QWidget*, const FileFilter& filter, const QString& startName)
{
    dialogs.append({false, filter, startName});
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

QString FakePlatform::saveFileName(QWidget*, const FileFilter& filter, const QString& startName)
{
    dialogs.append({true, filter, startName});
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}

bool FakePlatform::playWavSync(const QString& path, QString* error)
{
    played.append(path);
    QFile f(path);
    playedBytes.append(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    if (!playSucceeds && error) *error = playError;
    return playSucceeds;
}

} // namespace hush::test
