#pragma once
// Erasing one channel of a stretch of frames, in memory: the log method
// (every nonzero sample becomes 10^k with its sign) and the hold method (every
// sample becomes the one just before the stretch). The log levels are
// computed once per strength and magnitude and kept in a table.

#include "state/editorstate.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace hush::edit {

enum class Channel { Left, Right };
enum class Method { Log, Hold };

inline int16_t& sampleOf(SampleFrame& f, Channel ch) { return ch == Channel::Left ? f.left : f.right; }
inline int16_t sampleOf(const SampleFrame& f, Channel ch) { return ch == Channel::Left ? f.left : f.right; }

// Strengths 0 to 4: 10^4 is the largest power of ten a 16-bit sample holds.
constexpr int kMaxStrength = 4;

// The strength of the log method: the first character of the strength text,
// "2(標準)" -> 2. Nothing when the text is empty or does not start with a
// digit from 0 to 4.
std::optional<int> strengthFromText(const QString& text);

// ln 10 held in single precision, as the log formula uses it.
extern const float kLn10;

// The log formula for one magnitude a (1..32767) and strength k:
// round(a / 10^(ln(a) / ln10 - k)), halves to even, the quotient and the
// power in double precision. The single-precision ln10 leaves a small error
// in the exponent that the rounding removes: a = 5, k = 2 gives
// 5 / 10^(0.69897... - 2) = 99.99998..., rounded 100.
int logLevelFormula(int a, int k);

// The formula for every magnitude 0..32767 (0 maps to 0) at strength k,
// built on first use.
const std::array<int16_t, 32768>& logLevels(int k);

// The magnitude the log method works on: |s|, with -32768 taken as -32767 so
// that it stays within 0..32767.
inline int magnitudeOf(int16_t s) { return s == INT16_MIN ? 32767 : (s < 0 ? -s : s); }

// The sample just before a stretch starting at `first`: that frame's sample
// in the channel, or 0 when the stretch starts at frame 0 or before.
int16_t heldSample(std::span<const SampleFrame> frames, int64_t first, Channel ch);

// Erases one channel of `frames` (the stretch itself). The log method needs
// a strength from 0 to kMaxStrength; the hold method writes `held` and does
// not look at the strength. The other channel is never touched.
void eraseChannel(std::span<SampleFrame> frames, Channel ch, Method method, int strength, int16_t held);

// The operations log line of an erase of `count` frames starting at the
// given minutes, seconds and frame offset, with its CR LF:
// "左ch) 0分1秒200から50サンプルをlog2(標準)で消去しました\r\n" or
// "右ch) 0分1秒200から50サンプルを直前サンプルで消去しました\r\n".
QString eraseLogLine(Channel ch, Method method, int64_t stmin, int64_t stsec, int64_t stoff, int64_t count,
                     const QString& strengthText);

} // namespace hush::edit
