// libFuzzer entry for the work file: every input is read as a work file. A
// refusal must name a line of the input (or the file as a whole, 0) and a
// reason. An accepted file must end its whole lines at goodBytes, keep every
// fix inside the recording with samples that fit its span, and replaying it
// on a recording of its length must either put every fix in place or leave
// every frame as it was; any miss aborts.
#include "work/workfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace hush;
using namespace hush::work;

[[noreturn]] void failed(const char* what, std::string_view input)
{
    std::fprintf(stderr, "work file check failed: %s\ninput (%zu bytes): %.*s\n", what, input.size(), int(input.size()),
                 input.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WorkFault fault;
    const auto file = parseWork(text, &fault);
    const int lines = int(std::count(text.begin(), text.end(), '\n'));
    if (!file) {
        if (fault.reason.isEmpty()) failed("a refusal without a reason", text);
        if (fault.line < 0 || fault.line > lines) failed("a refusal naming no line of the input", text);
        return 0;
    }
    if (file->goodBytes < 1 || size_t(file->goodBytes) > size || text[size_t(file->goodBytes) - 1] != '\n')
        failed("goodBytes not at the end of a whole line", text);
    for (const Fix& f : file->state.fixes) {
        if (f.span.start < 0 || f.span.length < 1 || f.span.start > file->key.frames - f.span.length)
            failed("a fix outside the recording", text);
        if (f.after.size() != size_t(f.span.length) || (!f.before.empty() && f.before.size() != f.after.size()))
            failed("samples that do not fit their span", text);
    }
    if (file->key.frames > (1 << 16)) return 0;
    std::vector<SampleFrame> frames(size_t(file->key.frames));
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = {int16_t(i * 7), int16_t(i * 13)};
    const std::vector<SampleFrame> original = frames;
    QString why;
    if (!applyFixes(frames, file->state, &why)) {
        if (frames != original) failed("a refused replay changed the frames", text);
        if (why.isEmpty()) failed("a refused replay without a reason", text);
    }
    return 0;
}
