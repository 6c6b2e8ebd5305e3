#pragma once
// A scripted host for the editor: its questions, its waits for long work and
// its sound, as a test sets them, with every message it was shown.

#include "editor/editor.h"
#include "support/fakeaudiostream.h"

#include <QStringList>
#include <functional>

namespace hush::test {

class FakeHost : public EditorHost {
public:
    uint64_t memory = uint64_t(1) << 40;
    QString exeFolder;
    QString workFolder; // none kept when empty
    bool answerOk = true;
    QStringList questions;
    // The texts of the long work waited for, in order.
    QStringList works;
    // Asked while each work runs (from the waiting thread, before it ends):
    // true cancels it. By default nothing is cancelled.
    std::function<bool(const LongWork&)> cancelWork;
    FakeAudioStream stream;

    uint64_t availablePhysicalMemory() override { return memory; }
    QString executableFolder() override { return exeFolder; }
    QString workFilesFolder() override { return workFolder; }
    bool askOkCancel(const QString& text, const QString&) override;
    bool waitForWork(const LongWork& work) override;
    AudioStream* newAudioStream() override { return &stream; }
};

// Collects every message an editor says.
struct Said {
    explicit Said(Editor& e) : sub(e.messages.subscribe([this](const Message& m) { texts << m.text; })) {}
    QStringList texts;
    Subscription sub;
};

} // namespace hush::test
