// Loading and saving: the window's side of the WAV file commands.
#include "ui/form4.h"

namespace hush {

void Form4::fread(const QString& path) { Q_UNUSED(path); }
void Form4::WREAD_Click() {}
void Form4::Picture1_OLEDragDrop(const QStringList& paths) { Q_UNUSED(paths); }
void Form4::WSAVE_Click() {}

} // namespace hush
