#include "ui/logbox.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace hush {

QMimeData* LogBox::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    QString text = textCursor().selection().toPlainText();
    data->setText(text.replace(QLatin1Char('\n'), QLatin1String("\r\n")));
    return data;
}

} // namespace hush
