#pragma once
// The operations log box. Its text document keeps each line break as a
// paragraph break (an inserted CR LF becomes one break), so the text the user
// copies or drags out of the box is given back its CR LF line breaks here, the
// way the log lines are written.

#include <QPlainTextEdit>

namespace hush {

class LogBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

} // namespace hush
