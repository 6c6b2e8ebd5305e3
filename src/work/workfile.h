#pragma once
// The work file: what a session of cleaning did to one recording, kept on
// disk line by line so that a crash at any moment leaves it readable. One
// JSON object per line, the first a header that names the recording:
//   {"hushpad-work":1,"path":"/music/side-a.wav","size":635040044,"md5":"9e10…","frames":158760000}
// then one line per change, in the order they happened:
//   {"fix":7,"group":3,"channel":"L","start":123456,"length":12,"score":7.3,"kind":"repair","before":"…","after":"…"}
//   {"revert":7}
//   {"undo":3}
//   {"exclude":true,"channel":"R","start":99,"length":4}
// "before" and "after" are the span's samples as they were and as they
// became (base64 of 16-bit little-endian samples); "before" is left out for
// a change longer than kMaxCorrectionFrames (recording.h), which no
// correction keeps and which therefore cannot be reverted after a restore.
// "kind" is "repair" (the interpolating repair of a candidate) or "manual"
// (an erase of the view through a channel). A fix marked
// "saved":true is already in the content the header names (it was made
// before that content was saved, or by hushpad-cli, which writes the work
// file of its output): it is checked there, not written again. Such fixes
// come first, since the header is written anew at every save. A fix belongs to a
// group: everything one command changed, which Undo takes back as a whole.
// A last line without its line break is the line a crash cut short: it is
// left out, since the change it began to record was never confirmed. Any
// other line that is not exactly one of the above makes the file damaged.

#include "base/channel.h"
#include "base/progress.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace hush::work {

constexpr int kVersion = 1;

// Which recording a work file belongs to: its path, its size in bytes, the
// MD5 of its frames as loaded or saved (lower-case hex) and their number.
struct WorkKey {
    QString path;
    int64_t size = 0;
    QByteArray md5;
    int64_t frames = 0;
    bool operator==(const WorkKey&) const = default;
};

struct Span {
    Channel channel = Channel::Left;
    int64_t start = 0;
    int32_t length = 0;
    auto tie() const { return std::tuple(start, channel == Channel::Right, length); }
    bool operator<(const Span& o) const { return tie() < o.tie(); }
    bool operator==(const Span& o) const { return tie() == o.tie(); }
};

enum class FixKind { Repair, Manual };

struct Fix {
    int64_t id = 0;
    int64_t group = 0;
    Span span;
    double score = 0;
    FixKind kind = FixKind::Repair;
    std::vector<int16_t> before; // empty when the span is longer than kMaxCorrectionFrames
    std::vector<int16_t> after;
    bool saved = false; // already in the content the header names
    // A revert of a saved fix: the content the header names holds what that
    // fix wrote, so its revert is replayed as a change of its own (from
    // "after" back to "before"), in its turn. It is no correction: nothing
    // puts it back, and no line names it (id and group are -1).
    bool putBack = false;
};

// What the lines add up to: the fixes still in force, oldest first, and the
// spans the user excluded from the click finder's walk.
struct WorkState {
    std::vector<Fix> fixes;
    std::set<Span> excluded;
};

struct WorkFault {
    int line = 0; // 1-based; 0 for the file as a whole
    QString reason;
};

struct WorkFile {
    WorkKey key;
    WorkState state;
    int64_t goodBytes = 0; // the bytes up to the end of the last whole line
};

// The lines of one work file read and added up. Nothing, with the first
// fault in *fault, when the header is missing or of another version, a line
// is not one of the objects above, a span lies outside the recording, the
// samples do not fit the span, a fix's id is used twice, or a revert or an
// undo names nothing in force.
std::optional<WorkFile> parseWork(std::string_view text, WorkFault* fault);

std::string headerLine(const WorkKey& key);
std::string fixLine(const Fix& fix);
std::string revertLine(int64_t id);
std::string undoLine(int64_t group);
std::string excludeLine(const Span& span, bool excluded);

// The MD5 of frames as a work file's key holds it (lower-case hex), read in
// blocks of 2^20 frames with `progress` after each (it may be empty).
QByteArray framesMd5(std::span<const SampleFrame> frames, const Progress& progress = {});

// Replays the fixes of `state` on a recording's frames in order: a saved
// fix's span must hold its "after" samples already; any other fix's span
// must hold its "before" samples (when kept) and then gets its "after" ones. On the first span that holds something else, everything
// written so far is put back, and false with the fix's place in *why.
bool applyFixes(std::span<SampleFrame> frames, const WorkState& state, QString* why);

} // namespace hush::work
