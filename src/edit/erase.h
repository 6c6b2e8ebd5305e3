#pragma once
// Erasing one channel of a stretch of frames, in memory: the log method
// (every nonzero sample becomes 10^k with its sign), the hold method (every
// sample becomes the one just before the stretch) and the interpolation (the
// stretch rebuilt from the audio on both sides of it by the repair engine).

#include "base/channel.h"
#include "base/frames.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace hush::edit {

enum class Method { Log, Hold, Interp };

// A method with what it needs: the log method's strength (0 to kMaxStrength);
// the hold method has none; the interpolation rebuilds crackle that the
// finder marked with its small model (repair::paramsFor).
struct EraseMethod {
    Method method = Method::Log;
    int strength = 0;
    bool crackle = false;
};

// Strengths 0 to 4: 10^4 is the largest power of ten a 16-bit sample holds.
constexpr int kMaxStrength = 4;

// The strength of the log method: the first character of the strength text,
// "2(標準)" -> 2. Nothing when the text is empty or does not start with a
// digit from 0 to 4.
std::optional<int> strengthFromText(const QString& text);

// The log method's level for magnitude a (0..32767) at strength k. Its rule
// is round(a / 10^(ln(a) / ln10 - k)), halves to even, with ln10 held in single
// precision; the exponent is log10(a) - k up to that small error, so the
// quotient is 10^k within far less than the half the rounding removes: every
// a from 1 on gives 10^k, and 0 gives 0. Example: a = 5, k = 2 gives
// 5 / 10^(0.69897... - 2) = 99.99998..., rounded 100.
inline int16_t logLevel(int a, int k)
{
    constexpr int16_t kPowers[kMaxStrength + 1] = {1, 10, 100, 1000, 10000};
    return a == 0 ? int16_t(0) : kPowers[k];
}

// The sample just before a stretch starting at `first`: that frame's sample
// in the channel, or 0 when the stretch starts at frame 0 or before.
int16_t heldSample(std::span<const SampleFrame> frames, int64_t first, Channel ch);

// Erases one channel of `frames` (the stretch itself). The log method needs
// a strength from 0 to kMaxStrength; the hold method writes `held` and does
// not look at the strength. The other channel is never touched. The
// interpolation needs the frames around the stretch: only eraseRange does it,
// and here it changes nothing.
void eraseChannel(std::span<SampleFrame> frames, Channel ch, Method method, int strength, int16_t held);

// Why a method cannot erase a range: only the interpolation refuses one,
// longer than it can rebuild (repair::kMaxRepairFrames), or the whole
// recording, which leaves no audio on either side to rebuild it from.
enum class EraseRefusal { TooLong, NoContext };

// Whether method m refuses the range r (inside a recording of `size`
// frames); nothing when it erases it. An empty range is never refused.
std::optional<EraseRefusal> eraseRefusal(int64_t size, FrameRange r, const EraseMethod& m);

// Erases channel ch over frames [r.begin, r.end) of a whole recording with a
// method, which may read the frames around the range: hold takes the one
// just before it, the interpolation the audio on both sides. r lies inside
// the recording. A range the method refuses (eraseRefusal) is left as it
// was and the refusal returned.
std::optional<EraseRefusal> eraseRange(std::span<SampleFrame> recording, FrameRange r, Channel ch,
                                       const EraseMethod& m);

// The operations log line of an erase of `count` frames starting at the
// given minutes, seconds and frame offset, with its CR LF:
// "左ch) 0分1秒200から50サンプルをlog2(標準)で消去しました\r\n" or
// "右ch) 0分1秒200から50サンプルを直前サンプルで消去しました\r\n" or
// "左ch) 0分1秒22034から33サンプルを補間で消去しました\r\n".
QString eraseLogLine(Channel ch, Method method, int64_t stmin, int64_t stsec, int64_t stoff, int64_t count,
                     const QString& strengthText);

} // namespace hush::edit
