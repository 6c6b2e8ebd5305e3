#include "support/fakehost.h"

namespace hush::test {

bool FakeHost::askOkCancel(const QString& text, const QString&)
{
    questions << text;
    return answerOk;
}

bool FakeHost::waitForWork(const LongWork& work)
{
    works << work.text();
    if (cancelWork && cancelWork(work)) return true;
    while (!work.waitFor(std::chrono::milliseconds(100))) {
    }
    return false;
}

} // namespace hush::test
