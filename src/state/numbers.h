#pragma once
// Number conversions shared by every command: rounding halves to even,
// integer texts, and reading what the user typed as a number.

#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>

namespace hush {

// Nearest integer, halves to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
// std::nearbyint follows the current rounding mode, which is to-nearest-even
// unless something changed it; we do not rely on that and round explicitly.
inline double roundHalfEven(double v)
{
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1.0;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Rounds into a signed 32-bit integer; nothing when the value does not fit.
std::optional<int32_t> roundToInt32(double v);

// Plain decimal form: "-12", "0", "44100".
inline QString intText(long long v) { return QString::number(v); }

// What a user types as a decimal number: the system's number format first,
// then the C format, blanks around it allowed. Nothing for empty or foreign text.
std::optional<double> readNumber(const QString& text);

} // namespace hush
