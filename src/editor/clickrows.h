#pragma once
// The rows of the click list: every candidate and every correction, one row
// each in position order, with the words and the severity each row shows.
// Plain functions: the list widget only draws what these compute.

#include "detect/clickfinder.h"
#include "recording/recording.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace hush {

enum class RowState { Candidate, Repaired, Excluded, Manual };

struct ClickRow {
    Channel ch = Channel::Left;
    int64_t start = 0;
    int64_t length = 0;
    float score = 0;
    RowState state = RowState::Candidate;
    size_t source = 0; // index into the candidates, or into the corrections
    bool isCorrection() const { return state == RowState::Repaired || state == RowState::Manual; }
    ClickCandidate span() const { return {ch, start, int32_t(length), score}; }
};

// Candidates whose score is below minScore are left out (a manual erase has
// no score and is always listed).
std::vector<ClickRow> clickRows(const std::vector<ClickCandidate>& candidates,
                                const std::vector<Correction>& corrections,
                                const std::function<bool(const ClickCandidate&)>& excluded, float minScore);

// "修復済み 12 / 候補 45": the repairs kept and the candidates found.
QString clickCountText(const std::vector<ClickCandidate>& candidates, const std::vector<Correction>& corrections);

// The columns 位置, ch, 長さ, 強さ and 状態 of a row. The position is minutes
// and seconds, then the frame: frame 2,866,500 at 44,100 is "1:05 (2866500)".
QString rowPosition(const ClickRow& r, int32_t rate);
QString rowChannel(const ClickRow& r);
QString rowLength(const ClickRow& r);
QString rowScore(const ClickRow& r);
QString rowState(const ClickRow& r);

// How severe a click is, from its score: 0 mild (below 10), 1 clear (below
// 20), 2 strong.
int severity(float score);

} // namespace hush
