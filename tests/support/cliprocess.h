#pragma once
// hushpad-cli as the tests start it: speaking Japanese (LANG=ja_JP.UTF-8,
// LC_ALL and LC_MESSAGES cleared), whatever the shell running the tests
// speaks, and the system's reasons as it then words them.

#include <QProcessEnvironment>
#include <QString>

namespace hush::test {

// `base` (the test's own environment when none is given) with the locale
// variables set for Japanese messages.
QProcessEnvironment japaneseCliEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment());

// strerror(error) as hushpad-cli words it under japaneseCliEnvironment():
// in Japanese where the ja_JP.UTF-8 locale is installed, else as in the C locale.
QString japaneseSystemReason(int error);

} // namespace hush::test
