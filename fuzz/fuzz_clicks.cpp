// libFuzzer entry for the clicks file of `hushpad-cli repair --clicks`: every
// input is read as a clicks file for recordings of several lengths. Every
// accepted span list is checked against the input on its own terms (one span
// per line, inside the recording, 1..kMaxSpanFrames long, channel L or R, no
// two spans of a channel sharing a frame, in frame order, the text valid
// UTF-8), and every refusal must name a line of the input; any miss aborts.
#include "cli/clicks.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using hush::ClickCandidate;
using hush::Channel;

[[noreturn]] void failed(const char* what, std::string_view input)
{
    std::fprintf(stderr, "clicks check failed: %s\ninput (%zu bytes): %.*s\n", what, input.size(), int(input.size()),
                 input.data());
    std::abort();
}

int lineCount(std::string_view text)
{
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines + (!text.empty() && text.back() != '\n');
}

void check(std::string_view text, int64_t frames)
{
    hush::cli::ClicksError error;
    const auto clicks = hush::cli::parseClicks(text, frames, &error);
    const int lines = lineCount(text);
    if (!clicks) {
        if (error.reason.isEmpty()) failed("a refusal without a reason", text);
        if (error.line < 1 || error.line > std::max(lines, 1)) failed("a refusal naming no line of the input", text);
        return;
    }

    const QByteArray bytes(text.data(), qsizetype(text.size()));
    if (text.empty()) failed("an empty file accepted", text);
    if (QString::fromUtf8(bytes).toUtf8() != bytes) failed("text that is not UTF-8 accepted", text);
    if (int(clicks->size()) != lines) failed("not one span per line", text);
    for (size_t i = 0; i < clicks->size(); ++i) {
        const ClickCandidate& c = (*clicks)[i];
        if (c.channel != Channel::Left && c.channel != Channel::Right) failed("a channel other than L or R", text);
        if (c.length < 1 || c.length > hush::cli::kMaxSpanFrames) failed("a span length out of range", text);
        if (c.start < 0 || c.start + c.length > frames) failed("a span outside the recording", text);
        if (!std::isfinite(c.score)) failed("a score that is not finite", text);
        if (i > 0) {
            const ClickCandidate& p = (*clicks)[i - 1];
            if (p.start > c.start || (p.start == c.start && p.channel == Channel::Right && c.channel == Channel::Left))
                failed("spans out of order", text);
        }
        for (size_t j = 0; j < i; ++j) {
            const ClickCandidate& o = (*clicks)[j];
            if (o.channel == c.channel && o.start < c.start + c.length && c.start < o.start + o.length)
                failed("two spans of a channel share a frame", text);
        }
    }

    // What detect would write for these spans reads back as the same spans.
    std::string again;
    for (const ClickCandidate& c : *clicks) again += hush::cli::clickLine(c) + '\n';
    const auto back = hush::cli::parseClicks(again, frames, &error);
    if (!back || back->size() != clicks->size()) failed("the spans written out do not read back", text);
    for (size_t i = 0; i < back->size(); ++i) {
        const ClickCandidate &a = (*clicks)[i], &b = (*back)[i];
        if (a.channel != b.channel || a.start != b.start || a.length != b.length)
            failed("the spans written out read back different", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One frame, one repair's length, a minute and a day at 44100 Hz, and
    // more frames than any file can hold.
    for (const int64_t frames : {int64_t(1), int64_t(4096), int64_t(44100) * 60, int64_t(44100) * 86400,
                                 int64_t(1) << 62})
        check(text, frames);
    return 0;
}
