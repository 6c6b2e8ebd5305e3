#pragma once
// The view: the stretch of the recording the waveform shows, as the four
// numbers of the view boxes. A value; the window keeps the one shown and the
// one a narrowing can return to.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace hush {

struct View {
    int32_t stmin = 0; // minutes
    int32_t stsec = 0; // seconds
    int32_t stoff = 0; // frames
    int32_t scale = 0; // width in frames
    friend bool operator==(const View&, const View&) = default;
};

// Absolute index of the first frame of the view:
// stmin * rate * 60 + stsec * rate + stoff. Computed in 64 bits so that large
// typed starts give their true (out-of-range) value instead of wrapping onto
// a frame that exists. Example: rate 44100, 1 min 2 s 3 frames -> 2,734,203.
inline int64_t viewstart(const View& v, int32_t rate)
{
    return int64_t(v.stmin) * rate * 60 + int64_t(v.stsec) * rate + v.stoff;
}

// The four fields as texts, in the order of the text boxes.
std::array<QString, 4> viewTexts(const View& v);

// Reads minutes, seconds, frame offset and width from their texts; each is
// rounded to a 32-bit integer. Nothing when any text is empty, not a number
// or out of range, so the caller can leave the view as it was.
std::optional<View> parseViewTexts(const std::array<QString, 4>& texts);

} // namespace hush
