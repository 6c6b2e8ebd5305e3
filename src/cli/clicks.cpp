#include "cli/clicks.h"

#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace hush::cli {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c == 0xE0) more = 2, lo = 0xA0;
        else if (c == 0xED) more = 2, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) more = 2;
        else if (c == 0xF0) more = 3, lo = 0x90;
        else if (c == 0xF4) more = 3, hi = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) more = 3;
        else return false;
        if (i + size_t(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto t = uint8_t(s[i + size_t(k)]);
            if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return false;
        }
        i += size_t(more) + 1;
    }
    return true;
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Reads one line's object. Every method returns false after setting `reason`.
class LineReader {
public:
    LineReader(std::string_view line, bool mono) : s(line), mono(mono) {}

    QString reason;

    // The length is handed back apart, as read, so that a refusal can name
    // a length too long for the candidate to hold.
    bool read(ClickCandidate& click, int64_t& length)
    {
        enum : unsigned { kChannel = 1, kStart = 2, kLength = 4, kScore = 8, kCrackle = 16 };
        unsigned seen = 0;
        skipSpace();
        if (!expect('{')) return false;
        skipSpace();
        if (peek() == '}') {
            ++pos;
        } else {
            for (;;) {
                std::string key;
                skipSpace();
                const size_t keyAt = pos;
                if (!readString(key)) return false;
                skipSpace();
                if (!expect(':')) return false;
                skipSpace();
                unsigned bit = 0;
                if (key == "channel") {
                    bit = kChannel;
                    std::string v;
                    if (!readString(v)) return false;
                    if (mono && v != "M")
                        return fail(
                            QCoreApplication::translate("hushpad-cli", "モノラルの録音の \"channel\" は \"M\" です"));
                    if (!mono && v != "L" && v != "R")
                        return fail(QCoreApplication::translate("hushpad-cli", "\"channel\" は \"L\" か \"R\" です"));
                    click.channel = v == "R" ? Channel::Right : Channel::Left;
                } else if (key == "start" || key == "length") {
                    bit = key == "start" ? kStart : kLength;
                    if (!readCount(key, bit == kStart ? click.start : length)) return false;
                } else if (key == "score") {
                    bit = kScore;
                    double score = 0;
                    if (!readScore(score)) return false;
                    // Nothing reads the score back but a person: one beyond a
                    // float's range is taken as the largest it holds.
                    click.score = float(std::clamp(score, double(-FLT_MAX), double(FLT_MAX)));
                } else if (key == "crackle") {
                    bit = kCrackle;
                    if (!readBool(click.crackle)) return false;
                } else {
                    pos = keyAt;
                    return fail(
                        QCoreApplication::translate("hushpad-cli", "不明なキー %1 があります").arg(quoted(key)));
                }
                if (seen & bit) {
                    pos = keyAt;
                    return fail(QCoreApplication::translate("hushpad-cli", "キー %1 が2回あります").arg(quoted(key)));
                }
                seen |= bit;
                skipSpace();
                if (peek() == ',') {
                    ++pos;
                    continue;
                }
                if (!expect('}')) return false;
                break;
            }
        }
        skipSpace();
        if (pos != s.size()) return syntax();
        for (const auto& [bit, name] : {std::pair{kChannel, "channel"}, {kStart, "start"}, {kLength, "length"}})
            if (!(seen & bit))
                return fail(
                    QCoreApplication::translate("hushpad-cli", "キー \"%1\" がありません").arg(QLatin1String(name)));
        return true;
    }

private:
    std::string_view s;
    bool mono;
    size_t pos = 0;

    static QString quoted(const std::string& key) { return QStringLiteral("\"%1\"").arg(QString::fromStdString(key)); }

    int peek() const { return pos < s.size() ? uint8_t(s[pos]) : -1; }
    void skipSpace()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r')) ++pos;
    }
    bool fail(const QString& why)
    {
        reason = why;
        return false;
    }
    bool syntax()
    {
        return fail(pos < s.size()
                ? QCoreApplication::translate("hushpad-cli", "JSONのオブジェクトとして読めません（%1バイト目）")
                      .arg(pos + 1)
                : QCoreApplication::translate("hushpad-cli", "JSONのオブジェクトが途中で終わっています"));
    }
    bool expect(char c)
    {
        if (peek() != uint8_t(c)) return syntax();
        ++pos;
        return true;
    }
    bool hex4(uint32_t& v)
    {
        if (pos + 4 > s.size()) return syntax();
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[pos++];
            const int d = c >= '0' && c <= '9' ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return syntax();
            v = v << 4 | uint32_t(d);
        }
        return true;
    }
    bool readString(std::string& out)
    {
        if (!expect('"')) return false;
        for (;;) {
            const int c = peek();
            if (c < 0) return syntax();
            ++pos;
            if (c == '"') return true;
            if (c < 0x20) return --pos, syntax();
            if (c != '\\') {
                out += char(c);
                continue;
            }
            const int e = peek();
            ++pos;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return fail(
                        QCoreApplication::translate("hushpad-cli", "文字列に対になっていないサロゲートがあります"));
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low = 0;
                    if (peek() != '\\' || pos + 1 >= s.size() || s[pos + 1] != 'u')
                        return fail(
                            QCoreApplication::translate("hushpad-cli", "文字列に対になっていないサロゲートがあります"));
                    pos += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail(
                            QCoreApplication::translate("hushpad-cli", "文字列に対になっていないサロゲートがあります"));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                --pos;
                return syntax();
            }
        }
    }
    // A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool numberToken(std::string_view& token, bool& integral)
    {
        const size_t from = pos;
        const auto digits = [&] {
            const size_t at = pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
            return pos - at;
        };
        if (peek() == '-') ++pos;
        if (peek() == '0') ++pos;
        else if (digits() == 0)
            return pos = from,
                   fail(QCoreApplication::translate("hushpad-cli", "数値がありません（%1バイト目）").arg(from + 1));
        integral = true;
        if (peek() == '.') {
            ++pos;
            integral = false;
            if (digits() == 0) return syntax();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos;
            integral = false;
            if (peek() == '+' || peek() == '-') ++pos;
            if (digits() == 0) return syntax();
        }
        token = s.substr(from, pos - from);
        return true;
    }
    bool readCount(const std::string& key, int64_t& value)
    {
        std::string_view t;
        bool integral = false;
        if (!numberToken(t, integral)) return false;
        const QString name = quoted(key);
        if (!integral)
            return fail(
                QCoreApplication::translate("hushpad-cli", "%1 は整数です（%2）").arg(name, QString::fromUtf8(t)));
        const bool negative = t.front() == '-';
        if (negative) t.remove_prefix(1);
        // 18 digits always fit; anything longer is far past any recording.
        if (t.size() > 18) return fail(QCoreApplication::translate("hushpad-cli", "%1 の値が大きすぎます").arg(name));
        int64_t v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        if (negative && v != 0) return fail(QCoreApplication::translate("hushpad-cli", "%1 が負の値です").arg(name));
        value = v;
        return true;
    }
    bool readBool(bool& value)
    {
        for (const bool v : {true, false}) {
            const std::string_view word = v ? "true" : "false";
            if (s.substr(pos, word.size()) == word) {
                pos += word.size();
                value = v;
                return true;
            }
        }
        return fail(QCoreApplication::translate("hushpad-cli", "\"crackle\" は true か false です"));
    }
    bool readScore(double& value)
    {
        std::string_view t;
        bool integral = false;
        if (!numberToken(t, integral)) return false;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
            return fail(QCoreApplication::translate("hushpad-cli", "\"score\" の値が大きすぎます"));
        return true;
    }
};

} // namespace

std::optional<std::vector<ClickCandidate>> parseClicks(std::string_view text, int64_t frames, ClicksError* error,
                                                       bool mono)
{
    const auto fail = [&](int line, const QString& reason) {
        if (error) *error = {line, reason};
        return std::nullopt;
    };
    if (text.empty()) return fail(1, QCoreApplication::translate("hushpad-cli", "空のファイルです"));

    std::vector<ClickCandidate> clicks;
    std::vector<int> lines;
    int line = 0;
    for (size_t from = 0; from < text.size();) {
        ++line;
        const size_t nl = text.find('\n', from);
        const std::string_view l = text.substr(from, nl == std::string_view::npos ? nl : nl - from);
        from = nl == std::string_view::npos ? text.size() : nl + 1;

        if (!validUtf8(l))
            return fail(line, QCoreApplication::translate("hushpad-cli", "UTF-8として正しくない文字があります"));
        if (l.find_first_not_of(" \t\r") == std::string_view::npos)
            return fail(line, QCoreApplication::translate("hushpad-cli", "空行です"));
        ClickCandidate c;
        int64_t length = 0;
        LineReader reader(l, mono);
        if (!reader.read(c, length)) return fail(line, reader.reason);
        if (length < 1 || length > kMaxSpanFrames)
            return fail(line,
                QCoreApplication::translate("hushpad-cli", "\"length\" は1〜%1フレームです（%2）")
                    .arg(kMaxSpanFrames)
                    .arg(length));
        c.length = int32_t(length);
        if (c.start >= frames || length > frames - c.start)
            return fail(line,
                QCoreApplication::translate("hushpad-cli", "範囲 %1〜%2 が録音（%3フレーム）の外にあります")
                    .arg(c.start)
                    .arg(c.start + length - 1)
                    .arg(frames));
        clicks.push_back(c);
        lines.push_back(line);
    }

    // Overlaps: neighbours in (channel, start) order. A span that overlaps a
    // later one overlaps every span between them too, so neighbours suffice.
    std::vector<size_t> order(clicks.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const ClickCandidate &x = clicks[a], &y = clicks[b];
        return std::pair(x.channel, x.start) < std::pair(y.channel, y.start);
    });
    int worst = 0, other = 0;
    for (size_t k = 1; k < order.size(); ++k) {
        const ClickCandidate &a = clicks[order[k - 1]], &b = clicks[order[k]];
        if (a.channel != b.channel || a.start + a.length <= b.start) continue;
        const int later = std::max(lines[order[k - 1]], lines[order[k]]);
        if (worst == 0 || later < worst) {
            worst = later;
            other = std::min(lines[order[k - 1]], lines[order[k]]);
        }
    }
    if (worst)
        return fail(worst,
            QCoreApplication::translate("hushpad-cli", "%1行目の範囲と同じチャンネルで重なっています").arg(other));

    sortClicks(clicks);
    return clicks;
}

void sortClicks(std::vector<ClickCandidate>& clicks)
{
    std::stable_sort(clicks.begin(), clicks.end(), [](const ClickCandidate& a, const ClickCandidate& b) {
        return std::pair(a.start, a.channel) < std::pair(b.start, b.channel);
    });
}

std::string clickLine(const ClickCandidate& c, bool mono)
{
    char text[64];
    // In double, as the finder's float becomes: 7.3f is 7.30000019..., which
    // rounds to 7300 thousandths and prints "7.3".
    const double score = c.score;
    const double rounded = std::isfinite(score) ? std::round(score * 1000) / 1000 : 0.0;
    const auto end = std::to_chars(text, text + sizeof text, rounded + 0.0).ptr;
    std::string out = "{\"channel\":\"";
    out += mono ? 'M' : c.channel == Channel::Left ? 'L' : 'R';
    out += "\",\"start\":" + std::to_string(c.start) + ",\"length\":" + std::to_string(c.length) + ",\"score\":";
    out.append(text, end);
    if (c.crackle) out += ",\"crackle\":true";
    out += '}';
    return out;
}

std::string jsonString(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = uint8_t(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + '"';
}

} // namespace hush::cli
