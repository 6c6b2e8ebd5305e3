// Channel erase and undo.
#include "ui/form4.h"

namespace hush {

void Form4::erasech(const QString& ch) { Q_UNUSED(ch); }
void Form4::leftch_Click() { erasech(QStringLiteral("left")); }
void Form4::rightch_Click() { erasech(QStringLiteral("right")); }
void Form4::Undo_Click() {}

} // namespace hush
