#pragma once
// Starting a thread without letting a refusal end the program. std::thread
// throws std::system_error when the system has no thread to give (a thread
// limit, a memory limit); every thread of the program starts here instead,
// so that each caller turns a refusal into a message or a fallback.

#include <functional>
#include <thread>

namespace hush {

// Starts f on a new thread in t (which must not be joinable), named `name`
// for anyone looking at the process (at most 15 characters; nullptr keeps
// the system's name). False when the system refused the thread: f never
// runs and t stays empty.
bool startThread(std::thread& t, const char* name, std::function<void()> f);

// For tests: the next n calls of startThread fail as a refused thread would.
void refuseNextThreads(int n);

} // namespace hush
