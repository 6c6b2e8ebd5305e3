#include "cli/engine.h"

namespace hush::cli {

std::vector<ClickCandidate> detectClicks(std::span<const SampleFrame> frames, Sensitivity sensitivity)
{
    const ClickSensitivity level = sensitivity == Sensitivity::Low       ? ClickSensitivity::Low
                                   : sensitivity == Sensitivity::High    ? ClickSensitivity::High
                                   : sensitivity == Sensitivity::Crackle ? ClickSensitivity::Crackle
                                                                         : ClickSensitivity::Mid;
    std::vector<ClickCandidate> found;
    scanClicks(frames, ClickDetectorParams::forSensitivity(level), {}, found);
    return found;
}

bool repairSpan(std::span<SampleFrame> all, const ClickCandidate& click, RepairMethod method, int strength, QString* why)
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

    // The window's erase code, so that both programs erase alike.
    const edit::EraseMethod m{method == RepairMethod::Interp ? edit::Method::Interp
                              : method == RepairMethod::Hold ? edit::Method::Hold
                                                             : edit::Method::Log,
                              method == RepairMethod::Log ? strength : 0};
    if (edit::eraseRange(all, {click.start, click.start + click.length}, click.channel, m)) {
        if (why) *why = QStringLiteral("補間に使える音が範囲の前後にありません");
        return false;
    }
    return true;
}

} // namespace hush::cli
