#include "editor/clickrows.h"

#include <algorithm>

namespace hush {

std::vector<ClickRow> clickRows(const std::vector<ClickCandidate>& candidates,
                                const std::vector<Correction>& corrections,
                                const std::function<bool(const ClickCandidate&)>& excluded, float minScore)
{
    std::vector<ClickRow> rows;
    rows.reserve(candidates.size() + corrections.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const ClickCandidate& c = candidates[i];
        if (c.score < minScore) continue;
        rows.push_back({c.channel, c.start, c.length, c.score,
                        excluded && excluded(c) ? RowState::Excluded : RowState::Candidate, i});
    }
    for (size_t i = 0; i < corrections.size(); ++i) {
        const Correction& k = corrections[i];
        const bool manual = k.kind == CorrectionKind::Manual;
        if (!manual && k.score < minScore) continue;
        rows.push_back({k.ch, k.start, k.length(), k.score, manual ? RowState::Manual : RowState::Repaired, i});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ClickRow& a, const ClickRow& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.ch == Channel::Left && b.ch == Channel::Right;
    });
    return rows;
}

QString clickCountText(const std::vector<ClickCandidate>& candidates, const std::vector<Correction>& corrections)
{
    const auto repaired = std::count_if(corrections.begin(), corrections.end(),
                                        [](const Correction& k) { return k.kind == CorrectionKind::Repaired; });
    return QStringLiteral("修復済み %1 / 候補 %2").arg(repaired).arg(candidates.size());
}

QString rowPosition(const ClickRow& r, int32_t rate)
{
    const int64_t seconds = rate > 0 ? r.start / rate : 0;
    return QStringLiteral("%1:%2 (%3)").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')).arg(r.start);
}

QString rowChannel(const ClickRow& r) { return r.ch == Channel::Left ? QStringLiteral("左") : QStringLiteral("右"); }
QString rowLength(const ClickRow& r) { return QString::number(r.length); }
QString rowScore(const ClickRow& r)
{
    return r.state == RowState::Manual ? QString() : QString::number(double(r.score), 'f', 1);
}

QString rowState(const ClickRow& r)
{
    switch (r.state) {
    case RowState::Candidate: return QStringLiteral("候補");
    case RowState::Repaired: return QStringLiteral("修復済み");
    case RowState::Excluded: return QStringLiteral("除外");
    case RowState::Manual: return QStringLiteral("手動");
    }
    return {};
}

int severity(float score) { return score < 10 ? 0 : score < 20 ? 1 : 2; }

} // namespace hush
