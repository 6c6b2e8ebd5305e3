#pragma once
// Reading a WAV file the way the editor does: the file's first bytes are
// scanned for the tag "data" and read at fixed offsets into a header record,
// then the frames are read in one pass straight into the frame array. Every
// function works on bytes or on any QIODevice, so the same code runs on a
// file or on a buffer in memory.

#include "base/frames.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QFile;
class QIODevice;

namespace hush {

// The tag may start at 0-based offsets 0 to 253. The header then ends with
// the data size at offset 253 + 7 at the latest, so the first 261 bytes hold
// every header the loader can accept.
inline constexpr int kLastTagOffset = 253;
inline constexpr int kHeadBytes = kLastTagOffset + 8;

enum class WavVerdict {
    Accepted,
    NoDataTag,      // no "data" among the first bytes
    UnderOneSecond, // a play time under one second
    NotStereo16,    // not 16-bit stereo
    Failure,        // the header cannot be used at all; see WavHeaderInfo::fault
};

// Why a load failed; the window puts each into its own words.
enum class LoadFault {
    None,
    Missing,        // nothing at the path
    Folder,         // the path names a folder
    NotRegular,     // a FIFO, a device or the like
    CannotOpen,     // the file would not open
    HeadUnreadable, // its first bytes could not be read
    HeaderTooShort, // the tag lies before offset 28: no room for the format fields
    RateZero,       // bytes 24-27 are 0
    RateTooLarge,   // bytes 24-27 exceed 2^31 - 1
    NoMemory,       // the frame array could not be had
    SeekFailed,     // the first frame could not be reached
    ReadFailed,     // a read of the frames failed
};

// A failed load: its kind and, where the system gave one, its reason.
struct LoadFailure {
    LoadFault kind = LoadFault::None;
    QString reason;
};

// What a load learns from a file's first bytes. It is kept apart from the
// recording in memory, which takes it over only once the whole load has
// succeeded, so a refused file never mixes with it.
struct WavHeaderInfo {
    WavVerdict verdict = WavVerdict::Failure;
    LoadFault fault = LoadFault::None; // for Failure: what went wrong
    std::vector<uint8_t> wavhead; // file bytes 0 .. datapos + 6; zero where the file ended
    int32_t datapos = 0;          // 1-based position of the tag's "d"
    uint16_t channels = 0;        // bytes 22-23
    uint16_t bits = 0;            // bytes 34-35
    int32_t rate = 0;             // bytes 24-27
    uint32_t dataSize = 0;        // the four bytes after the tag
    // The frame count (for the play time) and the bound of the frame array are
    // rounded separately, halves to even. Example: a data size of 176402 gives
    // frames = round(44100.5) = 44100 and bound = round(44099.5) = 44100, so
    // 44101 frames are held, the last one partly from the bytes after the chunk.
    int64_t frames = 0;
    int64_t bound = -1;
    int32_t playmin = 0;
    int32_t playsec = 0;

    int64_t framesHeld() const { return bound + 1; }
    // 0-based offset of the first frame: the byte after the data size.
    int64_t firstFrameOffset() const { return int64_t(datapos) + 7; }
};

// Parses a header from the first bytes of a file (all of them when the file
// is shorter than kHeadBytes). The verdicts are tested in this order: tag,
// fields that the header must reach, rate, play time, format.
WavHeaderInfo parseWavHeader(const uint8_t* bytes, size_t size);

// Reads up to kHeadBytes from the start of dev and parses them.
WavHeaderInfo readWavHeader(QIODevice& dev);

// Opens a file for loading; false, with the fault in *failure, when it is
// missing, not a regular file or cannot be opened.
bool openWavFile(QFile& file, LoadFailure* failure);

// The memory a load takes: the file's length, or the frame array when an
// accepted header asks for more than the file holds.
uint64_t loadBytes(const WavHeaderInfo& h, int64_t fileSize);

// Makes `frames` h.framesHeld() frames long and fills it with one pass of
// reads from dev starting at the first frame's offset; frames beyond the end
// of dev stay zero. False, with the fault in *failure, when the memory cannot
// be had or a read fails; frames is then empty.
bool readWavFrames(QIODevice& dev, const WavHeaderInfo& h, FrameArray& frames,
                   LoadFailure* failure);

// Told as a read goes on that frames [0, upto) of the array are in place and
// final (upto grows with each call and ends at the array's length, the zero
// frames past the end of the file included); false stops the read.
using FramesArrived = std::function<bool(int64_t upto)>;

enum class FramesRead { Done, Failed, Stopped };

// Work on the frames read so far, [0, upto), done on a second thread while
// the read goes on.
using FramesFollow = std::function<void(int64_t upto)>;

// The same read in blocks of a few MiB, each handed to `arrived` as soon as
// it lands: for progress, and to stop a read part way. `behind`, when given,
// runs on a thread of its own that follows the read (for the summary, which
// then costs a second core rather than time): it is told the frames read so
// far whenever it is free, in increasing order, last with the array's
// length, and it has finished with the frames before this returns, whatever
// the outcome. Failed (with *failure) as above; Stopped when `arrived` said
// so. frames is empty after either.
FramesRead readWavFrames(QIODevice& dev, const WavHeaderInfo& h, FrameArray& frames, LoadFailure* failure,
                         const FramesArrived& arrived, const FramesFollow& behind = {});

} // namespace hush
