#include "base/threads.h"

#include <atomic>
#include <pthread.h>
#include <system_error>

namespace hush {

namespace {

std::atomic<int> refusals{0};

} // namespace

bool startThread(std::thread& t, const char* name, std::function<void()> f)
{
    for (int left = refusals.load(); left > 0;)
        if (refusals.compare_exchange_weak(left, left - 1)) return false;
    try {
        t = std::thread(std::move(f));
    } catch (const std::system_error&) {
        return false;
    }
    if (name) pthread_setname_np(t.native_handle(), name);
    return true;
}

void refuseNextThreads(int n) { refusals.store(n); }

} // namespace hush
