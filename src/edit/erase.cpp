/*
 * Carries out the erase methods on frames in memory and builds their log line. eraseRange checks
 * the range with eraseRefusal first. For the interpolation it then hands the whole recording to
 * the repair engine; for the other methods it reads the held sample and lets eraseChannel rewrite
 * just the stretch.
 */
#include "edit/erase.h"

#include "repair/repair.h"
#include "state/numbers.h"

namespace hush::edit {

std::optional<int> strengthFromText(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    const char16_t c = text.at(0).unicode();
    // Only the first character counts: "2(標準)" gives 2, while "5" or "a" gives nothing.
    if (c < u'0' || c > u'0' + kMaxStrength) return std::nullopt;
    return int(c - u'0');
}

int16_t heldSample(std::span<const SampleFrame> frames, int64_t first, Channel ch)
{
    const int64_t before = first - 1;
    // A stretch that starts at frame 0 has no frame before it, so it holds 0.
    if (before < 0 || before >= int64_t(frames.size())) return 0;
    return sampleOf(frames[size_t(before)], ch);
}

void eraseChannel(std::span<SampleFrame> frames, Channel ch, Method method, int strength, int16_t held)
{
    if (method == Method::Interp) return;
    if (method == Method::Hold) {
        for (SampleFrame& f : frames) sampleOf(f, ch) = held;
        return;
    }
    // logLevel(1, k) is 10^k. Each sample keeps its sign and zeros stay zero, so at strength 2 a
    // sample of -7 becomes -100 and 3 becomes 100.
    const int16_t g = logLevel(1, strength);
    for (SampleFrame& f : frames) {
        int16_t& s = sampleOf(f, ch);
        s = s < 0 ? int16_t(-g) : s > 0 ? g : int16_t(0);
    }
}

std::optional<EraseRefusal> eraseRefusal(int64_t size, FrameRange r, const EraseMethod& m)
{
    if (m.method != Method::Interp || r.empty()) return std::nullopt;
    switch (repair::checkSpan(size, r.begin, r.size())) {
    case repair::RepairStatus::TooLong: return EraseRefusal::TooLong;
    case repair::RepairStatus::NoContext: return EraseRefusal::NoContext;
    case repair::RepairStatus::Repaired:
    // Only TooLong and NoContext refuse; a span the engine reports as repaired or out of range is
    // let through.
    case repair::RepairStatus::OutOfRange: break;
    }
    return std::nullopt;
}

std::optional<EraseRefusal> eraseRange(std::span<SampleFrame> recording, FrameRange r, Channel ch,
                                       const EraseMethod& m)
{
    if (r.empty()) return std::nullopt;
    if (const auto refused = eraseRefusal(int64_t(recording.size()), r, m)) return refused;
    if (m.method == Method::Interp) {
        // The engine falls back to a straight line by itself when its model
        // misbehaves, so a span it accepts is always rewritten.
        repair::repairFrames(recording, ch == Channel::Left ? &SampleFrame::left : &SampleFrame::right, r.begin,
                             r.size(), repair::paramsFor(r.size(), m.crackle));
        return std::nullopt;
    }
    // The held sample is read from the whole recording, since the frame before the stretch lies
    // outside the subspan given to eraseChannel.
    const int16_t held = heldSample(recording, r.begin, ch);
    eraseChannel(recording.subspan(size_t(r.begin), size_t(r.size())), ch, m.method, m.strength, held);
    return std::nullopt;
}

QString eraseLogLine(Channel ch, Method method, int64_t stmin, int64_t stsec, int64_t stoff, int64_t count,
                     const QString& strengthText)
{
    QString line = ch == Channel::Left ? QStringLiteral("左ch) ") : QStringLiteral("右ch) ");
    line += intText(stmin) + QStringLiteral("分") + intText(stsec) + QStringLiteral("秒") + intText(stoff) +
            QStringLiteral("から") + intText(count);
    // The strength text goes in as given, and only for the log method.
    switch (method) {
    case Method::Log: line += QStringLiteral("サンプルをlog") + strengthText + QStringLiteral("で消去しました"); break;
    case Method::Hold: line += QStringLiteral("サンプルを直前サンプルで消去しました"); break;
    case Method::Interp: line += QStringLiteral("サンプルを補間で消去しました"); break;
    }
    return line + QStringLiteral("\r\n");
}

} // namespace hush::edit
