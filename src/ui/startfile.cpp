#include "ui/startfile.h"

#include "ui/form4.h"

namespace hush {

void openFromArguments(Form4& window, const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    window.Picture1_OLEDragDrop({arguments.first()});
}

} // namespace hush
