#pragma once
// Number conversions shared by every command: rounding halves to even,
// integer texts, and reading what the user typed as a number.

#include "state/rounding.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>

namespace hush {

// Rounds into a signed 32-bit integer; nothing when the value does not fit.
std::optional<int32_t> roundToInt32(double v);

// Plain decimal form: "-12", "0", "44100".
inline QString intText(long long v) { return QString::number(v); }

// What a user types as a decimal number: the system's number format first,
// then the C format, blanks around it allowed. Nothing for empty or foreign text.
std::optional<double> readNumber(const QString& text);

} // namespace hush
