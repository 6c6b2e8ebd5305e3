#include "ui/loadprogress.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <future>
#include <thread>

namespace hush {

namespace {

// The box's answer: true when the user cancelled. It polls the read's
// progress, and closes itself once the read is done.
bool waitInProgressBox(QWidget* parent, const QString& fileName, const QString& title, int64_t total,
                       const std::atomic<int64_t>& arrived, const std::future<void>& done)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("LoadProgress"));
    box.setWindowTitle(title);
    auto* text = new QLabel(QStringLiteral("読み込み中: ") + fileName, &box);
    auto* bar = new QProgressBar(&box);
    bar->setObjectName(QStringLiteral("LoadProgressBar"));
    bar->setRange(0, 100);
    bar->setValue(0);
    auto* cancel = new QPushButton(QStringLiteral("取消"), &box);
    cancel->setObjectName(QStringLiteral("LoadCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);

    const auto finished = [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    QTimer poll(&box);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        bar->setValue(int(arrived.load(std::memory_order_relaxed) * 100 / std::max<int64_t>(total, 1)));
        if (finished()) box.accept();
    });
    poll.start(50);
    if (finished()) return false;
    return box.exec() != QDialog::Accepted;
}

} // namespace

LoadOutcome readFramesWithProgress(QWidget* parent, QIODevice& dev, const WavHeaderInfo& h, const QString& fileName,
                                   const QString& title, FrameArray& frames, WaveSummary& summary,
                                   LoadFailure* failure, std::chrono::milliseconds showAfter)
{
    std::atomic<int64_t> arrived{0};
    std::atomic<bool> cancelled{false};
    FramesRead outcome = FramesRead::Failed;
    LoadFailure why;
    std::promise<void> finished;
    const std::future<void> done = finished.get_future();

    summary.beginBuild(h.framesHeld());
    std::thread worker([&] {
        outcome = readWavFrames(
            dev, h, frames, &why,
            [&](int64_t upto) {
                arrived.store(upto, std::memory_order_relaxed);
                return !cancelled.load(std::memory_order_relaxed);
            },
            [&](int64_t upto) { summary.buildUpTo(frames, upto); });
        finished.set_value();
    });
    if (done.wait_for(showAfter) != std::future_status::ready &&
        waitInProgressBox(parent, fileName, title, h.framesHeld(), arrived, done))
        cancelled = true;
    worker.join();

    if (cancelled || outcome != FramesRead::Done) {
        frames = {};
        summary.clear();
        if (cancelled) return LoadOutcome::Cancelled;
        if (failure) *failure = why;
        return LoadOutcome::Failed;
    }
    return LoadOutcome::Loaded;
}

} // namespace hush
