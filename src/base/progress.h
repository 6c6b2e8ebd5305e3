#pragma once
// How long work (a load, a save, a journal written or read) tells its caller
// how far it has got, and hears that it should stop.

#include <cstdint>
#include <functional>

namespace hush {

// Called between blocks of the work with the units done so far and their
// total. Returning false asks the work to stop; work that stops leaves
// everything as it was before it began, or ignores the request where it
// cannot (it says so where it is declared).
using Progress = std::function<bool(int64_t done, int64_t total)>;

inline bool keepGoing(const Progress& p, int64_t done, int64_t total) { return !p || p(done, total); }

} // namespace hush
