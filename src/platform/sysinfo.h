#pragma once
// Facts about this machine that the loader needs, read from the kernel.

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace hush {

// The MemAvailable line of /proc/meminfo, in bytes.
std::optional<uint64_t> parseMemAvailable(const QByteArray& meminfo);
// Reads /proc/meminfo; 0 when it cannot be read.
uint64_t readMemAvailable();

} // namespace hush
