#include "edit/journal.h"

#include "files/replacefile.h"

#include <QFile>
#include <QFileDevice>
#include <QtEndian>
#include <algorithm>
#include <bit>

namespace hush::edit {

namespace {

constexpr size_t kBlockFrames = size_t(kJournalBlockFrames);

// The file's bytes before the records of `from`, and all of them with the
// `count` records after.
qint64 bytesBefore(JournalPosition from) { return qint64(from.record) * kJournalRecordBytes; }
qint64 bytesThrough(JournalPosition from, size_t count)
{
    return bytesBefore(from) + qint64(count) * kJournalRecordBytes;
}

} // namespace

uint64_t journalSum(std::span<const uchar> records, uint64_t sum)
{
    // Two records per step: the chain of multiplications is what takes the
    // time. Callers hand over whole blocks of an even number of records, so
    // the pairs fall alike however the records are split into calls.
    size_t i = 0;
    for (; i + 2 * kJournalRecordBytes <= records.size(); i += 2 * kJournalRecordBytes)
        sum = (sum ^ qFromLittleEndian<uint64_t>(records.data() + i)) * 0x100000001b3u;
    if (i + kJournalRecordBytes <= records.size())
        sum = (sum ^ qFromLittleEndian<uint32_t>(records.data() + i)) * 0x100000001b3u;
    return sum;
}

bool writeJournal(const QString& path, std::span<const SampleFrame> frames, JournalWriteFailure* failure,
                  uint64_t* sum, const Progress& progress)
{
    const qint64 expected = qint64(frames.size()) * kJournalRecordBytes;
    uint64_t written = kJournalSumStart;
    QString why;
    std::optional<JournalWriteFailure> stopped;
    const auto writeRecords = [&](QFileDevice& file) {
        std::vector<uchar> block; // the records of a block, on a big-endian host
        for (size_t done = 0; done < frames.size();) {
            const size_t n = std::min(kBlockFrames, frames.size() - done);
            const qint64 bytes = qint64(n) * kJournalRecordBytes;
            const uchar* records = reinterpret_cast<const uchar*>(frames.data() + done);
            if constexpr (std::endian::native == std::endian::big) {
                // On a little-endian host the frames in memory are the records already.
                block.resize(size_t(bytes));
                uchar* out = block.data();
                for (size_t j = 0; j < n; ++j, out += kJournalRecordBytes) {
                    qToLittleEndian<int16_t>(frames[done + j].left, out);
                    qToLittleEndian<int16_t>(frames[done + j].right, out + 2);
                }
                records = block.data();
            }
            written = journalSum(std::span(records, size_t(bytes)), written);
            if (!writeAll(file, reinterpret_cast<const char*>(records), bytes)) return false;
            done += n;
            if (!keepGoing(progress, int64_t(done), int64_t(frames.size()))) {
                stopped = JournalWriteFailure{JournalWriteFailure::Cancelled, {}, 0, 0};
                return false;
            }
        }
        if (!file.flush()) return false;
        if (file.size() != expected) {
            stopped = JournalWriteFailure{JournalWriteFailure::Short, {}, file.size(), expected};
            return false;
        }
        return true;
    };
    // Nothing reads a journal in a later run, so it is not made to wait for
    // the disk; the rename still puts only a whole journal in place.
    if (!replaceFile(path, Durability::Cached, writeRecords, &why)) {
        if (failure) *failure = stopped ? *stopped : JournalWriteFailure{JournalWriteFailure::System, why, 0, 0};
        return false;
    }
    if (sum) *sum = written;
    return true;
}

JournalFault readJournal(const QString& path, std::span<const SampleFrame> current, Channel ch,
                         std::vector<int16_t>& erased, std::optional<uint64_t> sum, FrameRange keep,
                         JournalPosition from, const Progress& progress)
{
    QFile file(path);
    if (!file.exists()) return JournalFault::Missing;
    if (!file.open(QIODevice::ReadOnly)) return JournalFault::Unreadable;
    if (from.record < 0 || file.size() != bytesThrough(from, current.size())) return JournalFault::WrongLength;
    if (!file.seek(bytesBefore(from))) return JournalFault::Unreadable;

    const Channel other = otherChannel(ch);
    const int64_t keepBegin = std::clamp<int64_t>(keep.begin, 0, int64_t(current.size()));
    const int64_t keepEnd = std::clamp<int64_t>(keep.end, keepBegin, int64_t(current.size()));
    std::vector<int16_t> samples(size_t(keepEnd - keepBegin));
    std::vector<uchar> block(std::min(current.size(), kBlockFrames) * kJournalRecordBytes);
    uint64_t read = from.sumBefore;
    for (size_t done = 0; done < current.size();) {
        const size_t n = std::min(kBlockFrames, current.size() - done);
        const qint64 bytes = qint64(n) * kJournalRecordBytes;
        if (file.read(reinterpret_cast<char*>(block.data()), bytes) != bytes) return JournalFault::Unreadable;
        read = journalSum(std::span(block).first(size_t(bytes)), read);
        const uchar* in = block.data();
        for (size_t j = 0; j < n; ++j, in += kJournalRecordBytes) {
            SampleFrame f;
            f.left = qFromLittleEndian<int16_t>(in);
            f.right = qFromLittleEndian<int16_t>(in + 2);
            if (sampleOf(f, other) != sampleOf(current[done + j], other)) return JournalFault::Foreign;
            const int64_t at = int64_t(done + j);
            if (at >= keepBegin && at < keepEnd) samples[size_t(at - keepBegin)] = sampleOf(f, ch);
        }
        done += n;
        if (!keepGoing(progress, int64_t(done), int64_t(current.size()))) return JournalFault::Cancelled;
    }
    if (sum && read != *sum) return JournalFault::Altered;
    erased = std::move(samples);
    return JournalFault::None;
}

namespace {

// The bits of a frame, taken as one 32-bit word, that hold channel ch.
uint32_t channelBits(Channel ch)
{
    SampleFrame f;
    sampleOf(f, ch) = -1;
    return std::bit_cast<uint32_t>(f);
}

// Reads n records into block, in the host's order; the sum goes on over
// their bytes as they are in the file.
bool readRecords(QFile& file, std::vector<SampleFrame>& block, size_t n, uint64_t& sum)
{
    const qint64 bytes = qint64(n) * kJournalRecordBytes;
    char* data = reinterpret_cast<char*>(block.data());
    for (qint64 got = 0; got < bytes;) {
        const qint64 r = file.read(data + got, bytes - got);
        if (r <= 0) return false;
        got += r;
    }
    sum = journalSum(std::span(reinterpret_cast<const uchar*>(data), size_t(bytes)), sum);
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t j = 0; j < n; ++j) {
            const uchar* in = reinterpret_cast<const uchar*>(&block[j]);
            block[j] = {qFromLittleEndian<int16_t>(in), qFromLittleEndian<int16_t>(in + 2)};
        }
    }
    return true;
}

} // namespace

JournalUndo undoFromJournal(const QString& path, std::span<SampleFrame> frames, Channel ch,
                            std::optional<uint64_t> sum, JournalPosition from, const Progress& progress)
{
    JournalUndo out{JournalFault::None, false, 0, from};
    const auto fail = [&out](JournalFault f) {
        out.fault = f;
        return out;
    };
    QFile file(path);
    if (!file.exists()) return fail(JournalFault::Missing);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return fail(JournalFault::Unreadable);
    const qint64 expected = bytesThrough(from, frames.size());
    if (from.record < 0 || file.size() != expected) return fail(JournalFault::WrongLength);

    // Both passes work on whole frames as 32-bit words, so that the compiler
    // can take many at a time.
    const uint32_t erased = channelBits(ch);
    const uint32_t kept = ~erased;
    const auto word = [](const SampleFrame& f) { return std::bit_cast<uint32_t>(f); };
    std::vector<SampleFrame> block(std::min(frames.size(), kBlockFrames));
    const int64_t total = 2 * int64_t(frames.size());
    // The running sum at the end of every block, as the check read it: an
    // hour of frames is some 2,400 blocks.
    std::vector<uint64_t> checkedSums((frames.size() + kBlockFrames - 1) / kBlockFrames);

    if (!file.seek(bytesBefore(from))) return fail(JournalFault::Unreadable);
    uint64_t read = from.sumBefore;
    for (size_t done = 0, b = 0; done < frames.size(); ++b) {
        const size_t n = std::min(kBlockFrames, frames.size() - done);
        if (!readRecords(file, block, n, read)) return fail(JournalFault::Unreadable);
        uint32_t differ = 0;
        for (size_t j = 0; j < n; ++j) differ |= (word(block[j]) ^ word(frames[done + j])) & kept;
        if (differ != 0) return fail(JournalFault::Foreign);
        checkedSums[b] = read;
        done += n;
        if (!keepGoing(progress, int64_t(done), total)) return fail(JournalFault::Cancelled);
    }
    if (sum && read != *sum) return fail(JournalFault::Altered);
    out.checked = true;

    // The file may have changed since the check (cut short, written over in
    // place): a block is put back only when its records carry the sum the
    // check saw at its end, the sum of the blocks before it being equal.
    if (!file.seek(bytesBefore(from))) return fail(JournalFault::Unreadable);
    read = from.sumBefore;
    for (size_t done = 0, b = 0; done < frames.size(); ++b) {
        const size_t n = std::min(kBlockFrames, frames.size() - done);
        if (!readRecords(file, block, n, read))
            return fail(file.size() != expected ? JournalFault::WrongLength : JournalFault::Unreadable);
        if (read != checkedSums[b]) return fail(JournalFault::Altered);
        SampleFrame* to = frames.data() + done;
        for (size_t j = 0; j < n; ++j)
            to[j] = std::bit_cast<SampleFrame>((word(to[j]) & kept) | (word(block[j]) & erased));
        done += n;
        out.restored = int64_t(done);
        out.next = {from.record + int64_t(done), read};
        keepGoing(progress, int64_t(frames.size() + done), total); // too late to stop
    }
    return out;
}

void restoreChannel(std::span<SampleFrame> frames, Channel ch, std::span<const int16_t> samples)
{
    const size_t n = std::min(frames.size(), samples.size());
    for (size_t j = 0; j < n; ++j) sampleOf(frames[j], ch) = samples[j];
}

} // namespace hush::edit
