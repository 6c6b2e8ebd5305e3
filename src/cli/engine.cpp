#include "cli/engine.h"

#include <cmath>

namespace hush::cli {

std::vector<Click> detectClicks(std::span<const SampleFrame> frames, Sensitivity sensitivity)
{
    // TEMPORARY: no finder yet; it replaces this body.
    (void)frames;
    (void)sensitivity;
    return {};
}

namespace {

// TEMPORARY: a straight line from the sample before the span to the sample
// after it, until the interpolating repair replaces it. A span at either end
// of the recording takes the one neighbour it has; a span with none is zero.
// Example: neighbours 0 and 300 around a span of 2 give 100, 200.
void interpolateLine(std::span<SampleFrame> all, const Click& c)
{
    const int64_t end = c.start + c.length;
    const bool hasBefore = c.start > 0;
    const bool hasAfter = end < int64_t(all.size());
    const double before = hasBefore ? edit::sampleOf(all[size_t(c.start - 1)], c.channel)
                                    : (hasAfter ? edit::sampleOf(all[size_t(end)], c.channel) : 0);
    const double after = hasAfter ? edit::sampleOf(all[size_t(end)], c.channel) : before;
    for (int64_t i = 0; i < c.length; ++i) {
        const double t = double(i + 1) / double(c.length + 1);
        edit::sampleOf(all[size_t(c.start + i)], c.channel) = int16_t(std::lround(before + (after - before) * t));
    }
}

} // namespace

bool repairSpan(std::span<SampleFrame> all, const Click& click, RepairMethod method, int strength, QString* why)
{
    const int64_t size = int64_t(all.size());
    QString reason;
    if (click.length < 1 || click.length > kMaxSpanFrames)
        reason = QStringLiteral("修復できる長さは1〜%1フレームです（%2フレーム）").arg(kMaxSpanFrames).arg(click.length);
    else if (click.start < 0 || click.start > size - click.length)
        reason = QStringLiteral("範囲 %1〜%2 が録音（%3フレーム）の外にあります")
                     .arg(click.start)
                     .arg(click.start + click.length - 1)
                     .arg(size);
    else if (method == RepairMethod::Log && (strength < 0 || strength > edit::kMaxStrength))
        reason = QStringLiteral("強さは0〜%1です").arg(edit::kMaxStrength);
    if (!reason.isEmpty()) {
        if (why) *why = reason;
        return false;
    }

    const auto span = all.subspan(size_t(click.start), size_t(click.length));
    switch (method) {
    case RepairMethod::Interp:
        interpolateLine(all, click);
        break;
    case RepairMethod::Hold:
        edit::eraseChannel(span, click.channel, edit::Method::Hold, 0,
                           edit::heldSample(all, click.start, click.channel));
        break;
    case RepairMethod::Log:
        edit::eraseChannel(span, click.channel, edit::Method::Log, strength, 0);
        break;
    }
    return true;
}

} // namespace hush::cli
