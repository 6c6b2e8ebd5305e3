#include "edit/erase.h"

#include "state/numbers.h"

namespace hush::edit {

std::optional<int> strengthFromText(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    const char16_t c = text.at(0).unicode();
    if (c < u'0' || c > u'0' + kMaxStrength) return std::nullopt;
    return int(c - u'0');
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
    const int16_t g = logLevel(1, strength);
    for (SampleFrame& f : frames) {
        int16_t& s = sampleOf(f, ch);
        s = s < 0 ? int16_t(-g) : s > 0 ? g : int16_t(0);
    }
}

void eraseRange(std::span<SampleFrame> recording, FrameRange r, Channel ch, const EraseMethod& m)
{
    if (r.empty()) return;
    const int16_t held = heldSample(recording, r.begin, ch);
    eraseChannel(recording.subspan(size_t(r.begin), size_t(r.size())), ch, m.method, m.strength, held);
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
