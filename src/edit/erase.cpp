#include "edit/erase.h"

#include "state/numbers.h"

#include <cmath>

namespace hush::edit {

const float kLn10 = static_cast<float>(std::log(10.0));

std::optional<int> strengthFromText(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    const char16_t c = text.at(0).unicode();
    if (c < u'0' || c > u'0' + kMaxStrength) return std::nullopt;
    return int(c - u'0');
}

int logLevelFormula(int a, int k)
{
    const double exponent = std::log(double(a)) / double(kLn10) - double(k);
    return int(roundHalfEven(double(a) / std::pow(10.0, exponent)));
}

const std::array<int16_t, 32768>& logLevels(int k)
{
    using Table = std::array<std::array<int16_t, 32768>, kMaxStrength + 1>;
    static const Table tables = [] {
        Table t{};
        for (int s = 0; s <= kMaxStrength; ++s) {
            t[s][0] = 0;
            for (int a = 1; a < 32768; ++a) t[s][a] = int16_t(logLevelFormula(a, s));
        }
        return t;
    }();
    return tables.at(size_t(k));
}

int16_t heldSample(std::span<const SampleFrame> frames, int64_t first, Channel ch)
{
    const int64_t before = first - 1;
    if (before < 0 || before >= int64_t(frames.size())) return 0;
    return sampleOf(frames[size_t(before)], ch);
}

void eraseChannel(std::span<SampleFrame> frames, Channel ch, Method method, int strength, int16_t held)
{
    if (method == Method::Hold) {
        for (SampleFrame& f : frames) sampleOf(f, ch) = held;
        return;
    }
    const auto& level = logLevels(strength);
    for (SampleFrame& f : frames) {
        int16_t& s = sampleOf(f, ch);
        const int16_t g = level[size_t(magnitudeOf(s))];
        s = s < 0 ? int16_t(-g) : g;
    }
}

QString eraseLogLine(Channel ch, Method method, int64_t stmin, int64_t stsec, int64_t stoff, int64_t count,
                     const QString& strengthText)
{
    QString line = ch == Channel::Left ? QStringLiteral("左ch) ") : QStringLiteral("右ch) ");
    line += intText(stmin) + QStringLiteral("分") + intText(stsec) + QStringLiteral("秒") + intText(stoff) +
            QStringLiteral("から") + intText(count);
    if (method == Method::Log)
        line += QStringLiteral("サンプルをlog") + strengthText + QStringLiteral("で消去しました");
    else
        line += QStringLiteral("サンプルを直前サンプルで消去しました");
    return line + QStringLiteral("\r\n");
}

} // namespace hush::edit
