#pragma once
// A label that reports a left click, for the width reset and the view return.

#include <QLabel>

namespace hush {

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

} // namespace hush
