#pragma once
// The clicks file: one JSON object per line, as `hushpad-cli detect` prints
// them and `hushpad-cli repair --clicks` reads them back:
//   {"channel":"L","start":123456,"length":12,"score":7.3}
// "channel" is "L" or "R" ("M" in a mono recording), "start" the 0-based
// first frame, "length" the frames (1..kMaxSpanFrames); "score" may be left
// out on input. A candidate the crackle sensitivity took as crackle also
// carries "crackle":true (false when left out), so that the repair of the
// file rebuilds it as a repair without the file does. The reader is strict:
// any line it cannot take whole stops it with that line's number.

#include "cli/engine.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hush::cli {

struct ClicksError {
    int line = 0; // 1-based
    QString reason;
};

// The spans of `text` for a recording of `frames` frames, sorted by first
// frame, then channel. Nothing, with the first fault in *error, when the
// text is empty, not UTF-8, or a line is not one object with the keys above
// (each once, no others), or a span lies outside the recording, is longer
// than kMaxSpanFrames, or shares a frame with another span of its channel.
// A last line without its line break is read like any other. For a mono
// recording the one channel is "M" (held as the left channel) and nothing
// else is taken.
std::optional<std::vector<ClickCandidate>> parseClicks(std::string_view text, int64_t frames, ClicksError* error,
                                                       bool mono = false);

// Candidates in file order: by first frame, then left before right.
void sortClicks(std::vector<ClickCandidate>& clicks);

// One line of the clicks file, without the line break. The score is written
// to three decimals: 7.3 -> "7.3", 0.12345 -> "0.123".
std::string clickLine(const ClickCandidate& click, bool mono = false);

// `text` as a JSON string, quotes included.
std::string jsonString(QStringView text);

} // namespace hush::cli
