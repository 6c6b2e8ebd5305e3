#pragma once
// The editor state: everything the editor knows about the loaded recording,
// the view on it, the mouse selection, the one-step view return and the
// bookkeeping of the undo journal. Owned by the main window for the whole run.

#include <QString>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace hush {

// One stereo frame; 4 bytes little-endian in every file, left first.
struct SampleFrame {
    int16_t left = 0;
    int16_t right = 0;
    friend bool operator==(const SampleFrame&, const SampleFrame&) = default;
};
static_assert(sizeof(SampleFrame) == 4);

// Asks for huge pages over the 2 MiB-aligned part of a large block: a
// recording then takes a page fault per 2 MiB instead of per 4 KiB as it is
// first filled.
void adviseHugePages(void* p, size_t bytes) noexcept;

// Hands out memory that is already zero (calloc, which for large blocks maps
// fresh pages and writes nothing), so an element made without arguments is
// left as it came: zero. A new array of a recording's length then costs no
// pass over its pages before the loader's read() fills them, yet frames the
// file does not reach are still zero. Elements made with arguments are
// constructed as usual. Growing an array in place after shrinking it would
// show the old values again; frame arrays are only ever made anew at their
// full length.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        adviseHugePages(p, n * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class A, class... Args>
    void construct(U* p, A&& a, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a), std::forward<Args>(args)...);
    }
    template <class U>
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator<U>&) noexcept { return true; }
};

// The recording in memory: every frame of the loaded file, in file order.
using FrameArray = std::vector<SampleFrame, ZeroedAllocator<SampleFrame>>;

struct EditorState {
    FrameArray wavdata;
    std::vector<uint8_t> wavhead;
    int32_t datapos = 0;
    int32_t rate = 0;
    int32_t playmin = 0;
    int32_t playsec = 0;

    int32_t stmin = 0;
    int32_t stsec = 0;
    int32_t stoff = 0;
    int32_t scale = 0;
    QString mag = QStringLiteral("1");

    int32_t selx1 = 0;
    int32_t selx2 = 0;
    bool dragging = false;
    int32_t selidx1 = 0;
    int32_t selidx2 = 0;
    int32_t hoveridx = 0;

    std::array<int32_t, 4> undoview{0, 0, 0, 0};

    int32_t undostart = 0;
    int32_t undocount = 0;
    QString undoch;
    SampleFrame undorec;
    QString undopath; // the journal file the last erase wrote, read back by Undo
    uint64_t undosum = 0; // the journal's records as written (edit::journalSum), checked by Undo

    QString apptitle;
    QString tmppath;
};

// Absolute index of the first frame of the view:
// stmin * rate * 60 + stsec * rate + stoff. Computed in 64 bits so that large
// typed starts give their true (out-of-range) value instead of wrapping onto
// a frame that exists. Example: rate 44100, 1 min 2 s 3 frames -> 2,734,203.
inline int64_t viewstart(const EditorState& s)
{
    return int64_t(s.stmin) * s.rate * 60 + int64_t(s.stsec) * s.rate + s.stoff;
}

// The part of [first, first + count) that lies inside a recording of n frames,
// as a half-open range; empty when nothing of it does.
struct FrameRange {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t size() const { return end - begin; }
    bool empty() const { return end <= begin; }
};
FrameRange clampToRecording(int64_t first, int64_t count, int64_t n);

// The four view fields as texts, in the order of the text boxes.
std::array<QString, 4> viewTexts(const EditorState& s);

// Reads minutes, seconds, frame offset and width from their texts; each is
// rounded to a 32-bit integer. Nothing when any text is empty, not a number
// or out of range, so the caller can leave the view as it was.
std::optional<std::array<int32_t, 4>> parseViewTexts(const std::array<QString, 4>& texts);

} // namespace hush
