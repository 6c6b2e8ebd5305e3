#pragma once
// A file named on the command line (`hushpad take1.wav`, or a file manager's
// "Open with"), loaded as a drop of that file on the waveform would load it.

#include <QStringList>

namespace hush {

class Form4;

// `arguments` without the program's name: the first is loaded, the others
// are ignored; with none, nothing happens.
void openFromArguments(Form4& window, const QStringList& arguments);

} // namespace hush
