/*
 * Reads and writes a work file of JSON objects, one per line. A header line ties the work to a
 * recording's path, size, MD5 and frame count, and the lines after it record fixes, reverts, undos
 * and exclusions. The *Line functions build each line, and parseWork replays the lines in order
 * into a WorkState, stopping at the first bad line and naming its number. framesMd5 hashes the
 * frames for the header. applyFixes checks the saved fixes against the frames, writes the unsaved
 * ones, and undoes its own writes if one of them does not fit.
 */
#include "work/workfile.h"

#include "recording/recording.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace hush::work {

namespace {

// JSON numbers are doubles: whole numbers are exact up to 2^53.
constexpr double kLargestWhole = 9007199254740992.0;

// Accepts only a JSON number that is whole and lies within [low, high]; the negated comparison
// also turns away NaN. For example, 3.0 gives 3, while 3.5 or the string "3" give nothing.
std::optional<int64_t> wholeNumber(const QJsonValue& v, double low, double high)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!(d >= low && d <= high) || d != std::floor(d)) return std::nullopt;
    return static_cast<int64_t>(d);
}

// Compact output puts the whole object on one line, which parseWork needs because it splits
// records at '\n'.
std::string json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

QString channelName(Channel ch) { return ch == Channel::Left ? QStringLiteral("L") : QStringLiteral("R"); }

// Writes each sample as two bytes, low byte first, and then encodes them in Base64; samples {1,
// -1} become the bytes 01 00 FF FF before encoding.
QString samplesText(const std::vector<int16_t>& samples)
{
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto u = static_cast<uint16_t>(samples[i]);
        bytes[static_cast<qsizetype>(2 * i)] = static_cast<char>(u & 0xff);
        bytes[static_cast<qsizetype>(2 * i + 1)] = static_cast<char>(u >> 8);
    }
    return QString::fromLatin1(bytes.toBase64());
}

// Reverses samplesText. A decoding error, or a byte count other than 2 * length, rejects the
// value, so a fix's samples always match its span length.
std::optional<std::vector<int16_t>> samplesFrom(const QJsonValue& v, int32_t length)
{
    if (!v.isString()) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != qsizetype(length) * 2) return std::nullopt;
    std::vector<int16_t> samples(static_cast<size_t>(length));
    const auto* b = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(uint16_t(b[2 * i] | (b[2 * i + 1] << 8)));
    return samples;
}

// Each required key must be present, and each key present must appear in one of the two lists;
// unknown keys make the line unreadable.
bool onlyKeys(const QJsonObject& o, std::initializer_list<const char*> required, std::initializer_list<const char*> optional)
{
    for (const char* k : required)
        if (!o.contains(QLatin1String(k))) return false;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto known = [&](std::initializer_list<const char*> keys) {
            return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == QLatin1String(k); });
        };
        if (!known(required) && !known(optional)) return false;
    }
    return true;
}

// A missing or non-string channel reads as empty and is refused. The end test is written as start
// > frames - length so that no sum can overflow: with frames 100 and length 10, starts 0 to 90
// pass.
std::optional<Span> spanFrom(const QJsonObject& o, int64_t frames)
{
    const QString ch = o.value(QLatin1String("channel")).toString();
    if (ch != QLatin1String("L") && ch != QLatin1String("R")) return std::nullopt;
    const auto start = wholeNumber(o.value(QLatin1String("start")), 0, kLargestWhole);
    const auto length = wholeNumber(o.value(QLatin1String("length")), 1, INT32_MAX);
    if (!start || !length || *start > frames - *length) return std::nullopt;
    return Span{ch == QLatin1String("L") ? Channel::Left : Channel::Right, *start, static_cast<int32_t>(*length)};
}

void putSpan(QJsonObject& o, const Span& s)
{
    o.insert(QLatin1String("channel"), channelName(s.channel));
    o.insert(QLatin1String("start"), double(s.start));
    // Start is stored as a double, which is exact up to kLargestWhole, the same bound spanFrom
    // reads back.
    o.insert(QLatin1String("length"), s.length);
}

// Needs exactly these five keys, a version equal to kVersion, and an md5 of 32 lowercase hex
// digits, which is the form framesMd5 produces.
std::optional<WorkKey> headerFrom(const QJsonObject& o)
{
    if (!onlyKeys(o, {"hushpad-work", "path", "size", "md5", "frames"}, {})) return std::nullopt;
    if (wholeNumber(o.value(QLatin1String("hushpad-work")), kVersion, kVersion) != kVersion) return std::nullopt;
    WorkKey key;
    const QJsonValue path = o.value(QLatin1String("path"));
    const QJsonValue md5 = o.value(QLatin1String("md5"));
    const auto size = wholeNumber(o.value(QLatin1String("size")), 0, kLargestWhole);
    const auto frames = wholeNumber(o.value(QLatin1String("frames")), 0, kLargestWhole);
    if (!path.isString() || !md5.isString() || !size || !frames) return std::nullopt;
    key.path = path.toString();
    key.md5 = md5.toString().toLatin1();
    key.size = *size;
    key.frames = *frames;
    if (key.md5.size() != 32 || !std::all_of(key.md5.begin(), key.md5.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    return key;
}

} // namespace

std::string headerLine(const WorkKey& key)
{
    QJsonObject o;
    o.insert(QLatin1String("hushpad-work"), kVersion);
    o.insert(QLatin1String("path"), key.path);
    o.insert(QLatin1String("size"), double(key.size));
    o.insert(QLatin1String("md5"), QString::fromLatin1(key.md5));
    o.insert(QLatin1String("frames"), double(key.frames));
    return json(o);
}

std::string fixLine(const Fix& fix)
{
    QJsonObject o;
    o.insert(QLatin1String("fix"), double(fix.id));
    o.insert(QLatin1String("group"), double(fix.group));
    putSpan(o, fix.span);
    // The score is rounded to three decimals, so 0.12345 is written as 0.123.
    o.insert(QLatin1String("score"), std::round(fix.score * 1000) / 1000);
    o.insert(QLatin1String("kind"), fix.kind == FixKind::Repair ? QStringLiteral("repair") : QStringLiteral("manual"));
    // When before is empty the key is left out, and a revert line for that fix is then refused by
    // parseWork.
    if (!fix.before.empty()) o.insert(QLatin1String("before"), samplesText(fix.before));
    if (fix.saved) o.insert(QLatin1String("saved"), true);
    o.insert(QLatin1String("after"), samplesText(fix.after));
    return json(o);
}

std::string revertLine(int64_t id) { return json(QJsonObject{{QLatin1String("revert"), double(id)}}); }

std::string undoLine(int64_t group) { return json(QJsonObject{{QLatin1String("undo"), double(group)}}); }

std::string excludeLine(const Span& span, bool excluded)
{
    QJsonObject o;
    o.insert(QLatin1String("exclude"), excluded);
    putSpan(o, span);
    return json(o);
}

std::optional<WorkFile> parseWork(std::string_view text, WorkFault* fault)
{
    // Records the 1-based number of the failing line, or 0 when the text has no complete line,
    // together with the reason.
    const auto fail = [&](int line, const QString& reason) -> std::optional<WorkFile> {
        if (fault) *fault = {line, reason};
        return std::nullopt;
    };
    WorkFile file;
    std::set<int64_t> usedIds;
    size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) break; // cut short by a crash: never confirmed
        ++line;
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(raw.data(), qsizetype(raw.size())), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return fail(line, QStringLiteral("JSONの行ではありません"));
        const QJsonObject o = doc.object();
        // Only the first line may be the header; a later header-shaped line has none of the known
        // keys and fails as an unknown kind.
        if (line == 1) {
            const auto key = headerFrom(o);
            if (!key) return fail(1, QStringLiteral("見出しの行が読めません"));
            file.key = *key;
        } else if (o.contains(QLatin1String("fix"))) {
            if (!onlyKeys(o, {"fix", "group", "channel", "start", "length", "score", "kind", "after"}, {"before", "saved"}))
                return fail(line, QStringLiteral("修復の行が読めません"));
            Fix fix;
            const auto id = wholeNumber(o.value(QLatin1String("fix")), 0, kLargestWhole);
            const auto group = wholeNumber(o.value(QLatin1String("group")), 0, kLargestWhole);
            const auto span = spanFrom(o, file.key.frames);
            const QString kind = o.value(QLatin1String("kind")).toString();
            const QJsonValue score = o.value(QLatin1String("score"));
            if (!id || !group || !span || !score.isDouble() || (kind != QLatin1String("repair") && kind != QLatin1String("manual")))
                return fail(line, QStringLiteral("修復の行が読めません"));
            // usedIds never shrinks, so an id stays taken even after its fix has been reverted or
            // undone.
            if (!usedIds.insert(*id).second) return fail(line, QStringLiteral("同じ番号の修復がもう一つあります"));
            fix.id = *id;
            fix.group = *group;
            fix.span = *span;
            fix.score = score.toDouble();
            fix.kind = kind == QLatin1String("repair") ? FixKind::Repair : FixKind::Manual;
            const auto after = samplesFrom(o.value(QLatin1String("after")), span->length);
            if (!after) return fail(line, QStringLiteral("修復後の値が範囲と合いません"));
            fix.after = std::move(*after);
            if (o.contains(QLatin1String("saved"))) {
                if (o.value(QLatin1String("saved")) != QJsonValue(true)) return fail(line, QStringLiteral("修復の行が読めません"));
                // Saved fixes must form an unbroken run at the start of the list, because
                // applyFixes counts that leading run as the fixes already in the frames.
                if (!file.state.fixes.empty() && !file.state.fixes.back().saved)
                    return fail(line, QStringLiteral("保存済みの修復が後にあります"));
                fix.saved = true;
            }
            if (o.contains(QLatin1String("before"))) {
                const auto before = samplesFrom(o.value(QLatin1String("before")), span->length);
                // A before list is allowed only for spans no longer than kMaxCorrectionFrames.
                if (!before || span->length > kMaxCorrectionFrames) return fail(line, QStringLiteral("修復前の値が範囲と合いません"));
                fix.before = std::move(*before);
            }
            file.state.fixes.push_back(std::move(fix));
        } else if (o.contains(QLatin1String("revert")) || o.contains(QLatin1String("undo"))) {
            const bool revert = o.contains(QLatin1String("revert"));
            // With exactly one key, o.begin() is the "revert" or "undo" value itself.
            if (o.size() != 1) return fail(line, QStringLiteral("取り消しの行が読めません"));
            const auto n = wholeNumber(o.begin().value(), 0, kLargestWhole);
            if (!n) return fail(line, QStringLiteral("取り消しの行が読めません"));
            std::vector<Fix>& fixes = file.state.fixes;
            if (revert) {
                const auto it = std::find_if(fixes.begin(), fixes.end(), [&](const Fix& f) { return f.id == *n; });
                if (it == fixes.end()) return fail(line, QStringLiteral("取り消す修復がありません"));
                if (it->before.empty()) return fail(line, QStringLiteral("元に戻せない修復の取り消しです"));
                // The frames already hold this fix's after samples, so it is turned into an
                // unsaved fix at the end with before and after swapped. applyFixes then checks for
                // the old after values and writes the old before values back. With id and group
                // set to -1, no later revert or undo line can name it, since those accept only
                // numbers of 0 and up.
                if (it->saved) {
                    Fix back = std::move(*it);
                    std::swap(back.before, back.after);
                    back.id = back.group = -1;
                    back.saved = false;
                    back.putBack = true;
                    fixes.erase(it);
                    fixes.push_back(std::move(back));
                } else {
                    // An unsaved fix never reached the frames, so dropping it is enough.
                    fixes.erase(it);
                }
            } else if (std::erase_if(fixes, [&](const Fix& f) { return f.group == *n; }) == 0) {
                return fail(line, QStringLiteral("取り消す修復がありません"));
            }
        } else if (o.contains(QLatin1String("exclude"))) {
            const auto span = spanFrom(o, file.key.frames);
            if (!onlyKeys(o, {"exclude", "channel", "start", "length"}, {}) || !o.value(QLatin1String("exclude")).isBool() || !span)
                return fail(line, QStringLiteral("除外の行が読めません"));
            if (o.value(QLatin1String("exclude")).toBool())
                file.state.excluded.insert(*span);
            else
                file.state.excluded.erase(*span);
        } else {
            return fail(line, QStringLiteral("知らない種類の行です"));
        }
        // goodBytes moves forward only after a line has been fully accepted, so it always ends on
        // a line boundary.
        file.goodBytes = static_cast<int64_t>(pos);
    }
    // Empty text, or text with no newline at all, fails as having no header line.
    if (line == 0) return fail(0, QStringLiteral("見出しの行がありません"));
    return file;
}

// Hashes the frame array's bytes as they lie in memory, in blocks of 2^20 frames, and calls
// progress after each block; an empty array never calls it. The lowercase hex result has 32
// characters, as headerFrom requires.
QByteArray framesMd5(std::span<const SampleFrame> frames, const Progress& progress)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    constexpr size_t kBlock = size_t(1) << 20;
    for (size_t i = 0; i < frames.size(); i += kBlock) {
        const size_t n = std::min(kBlock, frames.size() - i);
        h.addData(QByteArrayView(reinterpret_cast<const char*>(frames.data() + i), qsizetype(n * sizeof(SampleFrame))));
        if (progress) progress(int64_t(i + n), int64_t(frames.size()));
    }
    return h.result().toHex();
}

namespace {

QString mismatch(const Span& s)
{
    return QStringLiteral("%1ch %2 フレームからの %3 フレームが記録と違います")
        .arg(s.channel == Channel::Left ? QStringLiteral("左") : QStringLiteral("右"))
        .arg(s.start)
        .arg(s.length);
}

// Frames of one channel already accounted for, as disjoint [start, end) runs.
class Covered {
public:
    // upper_bound finds the first run that starts after frame, so only the run before it can hold
    // frame. With the run [10, 20), frame 15 is inside and frame 20 is not.
    bool contains(int64_t frame) const
    {
        auto it = runs_.upper_bound(frame);
        return it != runs_.begin() && std::prev(it)->second > frame;
    }
    // Merges the new range with every run it overlaps or touches. Example: with runs [10, 20) and
    // [25, 30), add(18, 26) leaves the single run [10, 30).
    void add(int64_t start, int64_t end)
    {
        auto it = runs_.upper_bound(start);
        if (it != runs_.begin() && std::prev(it)->second >= start) {
            --it;
            start = it->first;
            end = std::max(end, it->second);
        }
        while (it != runs_.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = runs_.erase(it);
        }
        runs_[start] = end;
    }

private:
    std::map<int64_t, int64_t> runs_;
};

} // namespace

bool applyFixes(std::span<SampleFrame> frames, const WorkState& state, QString* why)
{
    // Written as start <= size - length so that no sum can overflow; the after count must also
    // equal the span length.
    const auto inside = [&](const Fix& f) {
        return f.span.start >= 0 && f.span.length > 0 && f.span.start <= int64_t(frames.size()) - f.span.length &&
               f.after.size() == size_t(f.span.length);
    };
    const auto at = [&](const Span& s, int32_t i) -> int16_t& { return sampleOf(frames[size_t(s.start + i)], s.channel); };
    const auto failed = [&](const Span& s) {
        if (why) *why = mismatch(s);
        return false;
    };

    // Saved fixes are in the frames already: each must show its "after"
    // samples wherever no later saved fix wrote over it.
    size_t saved = 0;
    while (saved < state.fixes.size() && state.fixes[saved].saved) ++saved;
    // Index 0 is the left channel and index 1 the right, chosen from the bool f.span.channel ==
    // Channel::Right.
    Covered covered[2];
    // Walks the saved fixes newest first, so any frame a later saved fix wrote over is skipped.
    // Example: with A on [0, 10) saved before B on [5, 15), all of B is checked but only frames
    // 0-4 of A.
    for (size_t k = saved; k-- > 0;) {
        const Fix& f = state.fixes[k];
        if (!inside(f)) return failed(f.span);
        Covered& c = covered[f.span.channel == Channel::Right];
        for (int32_t i = 0; i < f.span.length; ++i)
            if (!c.contains(f.span.start + i) && at(f.span, i) != f.after[size_t(i)]) return failed(f.span);
        c.add(f.span.start, f.span.start + f.span.length);
    }

    // The others are written in order; what each found is kept, to put back
    // if a later one does not fit.
    std::vector<std::vector<int16_t>> found;
    for (size_t k = saved; k < state.fixes.size(); ++k) {
        const Fix& f = state.fixes[k];
        std::vector<int16_t> now;
        if (inside(f))
            for (int32_t i = 0; i < f.span.length; ++i) now.push_back(at(f.span, i));
        // A fix without before samples is written whatever the frames hold; a fix with them needs
        // an exact match.
        if (!inside(f) || (!f.before.empty() && now != f.before)) {
            // Writes back the samples each earlier fix found, newest first, so that overlapping
            // spans end up with the values they held before this call.
            for (size_t b = found.size(); b-- > 0;) {
                const Span& s = state.fixes[saved + b].span;
                for (int32_t i = 0; i < s.length; ++i) at(s, i) = found[b][size_t(i)];
            }
            return failed(f.span);
        }
        for (int32_t i = 0; i < f.span.length; ++i) at(f.span, i) = f.after[size_t(i)];
        found.push_back(std::move(now));
    }
    return true;
}

} // namespace hush::work
