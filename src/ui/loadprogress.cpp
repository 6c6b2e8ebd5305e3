#include "ui/loadprogress.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hush {

namespace {

// A box that cannot be cancelled ignores Esc as well as the close button.
class WorkBox : public QDialog {
public:
    WorkBox(QWidget* parent, bool cancellable) : QDialog(parent), cancellable_(cancellable) {}

protected:
    void reject() override
    {
        if (cancellable_) QDialog::reject();
    }

private:
    bool cancellable_;
};

} // namespace

bool waitInProgressBox(QWidget* parent, const LongWork& work, const QString& title, std::chrono::milliseconds showAfter)
{
    // Before the box, the window's thread keeps its timers, its painting and
    // the workers' hand-overs going; the user's input waits.
    QElapsedTimer since;
    since.start();
    while (!work.waitFor(std::chrono::milliseconds(10))) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (since.elapsed() >= showAfter.count()) break;
    }
    if (work.finished()) return false;

    WorkBox box(parent, work.cancellable());
    box.setObjectName(QStringLiteral("LoadProgress"));
    box.setWindowTitle(title);
    auto* text = new QLabel(work.text(), &box);
    auto* bar = new QProgressBar(&box);
    bar->setObjectName(QStringLiteral("LoadProgressBar"));
    bar->setRange(0, 100);
    bar->setValue(work.percent());
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(bar);
    if (work.cancellable()) {
        auto* cancel = new QPushButton(QStringLiteral("取消"), &box);
        cancel->setObjectName(QStringLiteral("LoadCancel"));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
    }

    QTimer poll(&box);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        bar->setValue(work.percent());
        if (work.finished()) box.accept();
    });
    poll.start(50);
    if (work.finished()) return false;
    return box.exec() != QDialog::Accepted;
}

} // namespace hush
