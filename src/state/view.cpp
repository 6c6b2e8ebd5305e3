#include "state/view.h"

#include "state/numbers.h"

namespace hush {

std::array<QString, 4> viewTexts(const View& v)
{
    return {intText(v.stmin), intText(v.stsec), intText(v.stoff), intText(v.scale)};
}

std::optional<View> parseViewTexts(const std::array<QString, 4>& texts)
{
    std::array<int32_t, 4> out{};
    for (size_t i = 0; i < texts.size(); ++i) {
        auto v = readNumber(texts[i]);
        if (!v) return std::nullopt;
        auto r = roundToInt32(*v);
        if (!r) return std::nullopt;
        out[i] = *r;
    }
    return View{out[0], out[1], out[2], out[3]};
}

} // namespace hush
