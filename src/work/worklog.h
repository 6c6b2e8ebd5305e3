#pragma once
// Where work files live and how they grow. A work file is named after its
// recording's path (the first 20 hex digits of the path's SHA-1, then
// ".jsonl"), so that opening the same file again finds it; its header says
// which content it belongs to. WorkLog owns one open work file: it is begun
// through a temporary file and a rename, so a half-written header is never
// seen, then grows by appends, each made durable (fdatasync) before the
// change counts as kept. An append that fails is cut off again, so the file
// keeps ending with a whole line.

#include <QString>
#include <cstdint>
#include <string>

namespace hush::work {

// The work file of the recording at `recordingPath` inside `folder`.
QString workFileFor(const QString& folder, const QString& recordingPath);

// Removes the work files in `folder` (and those set aside as damaged) last
// written more than `days` days before now. Returns how many went.
int removeOlderThan(const QString& folder, int days);

// Renames a work file that cannot be read to NAME.damaged, so that it is
// neither applied nor overwritten, and a person can still look at it. The
// new name, or an empty string when the rename failed.
QString setAside(const QString& file);

class WorkLog {
public:
    WorkLog() = default;
    WorkLog(const WorkLog&) = delete;
    WorkLog& operator=(const WorkLog&) = delete;
    ~WorkLog();

    // A new work file holding `lines` (the header and whatever follows,
    // each line with its line break), in place of any earlier one.
    bool start(const QString& file, const std::string& lines, QString* error);
    // Goes on with an existing work file whose first `goodBytes` bytes are
    // whole lines; anything after them (a line a crash cut short) is cut off.
    bool resume(const QString& file, int64_t goodBytes, QString* error);
    // Appends `lines` and waits until they are on the disk.
    bool append(const std::string& lines, QString* error);
    // Closes the file and removes it.
    void discard();
    void close();

    bool isOpen() const { return fd_ >= 0; }
    const QString& file() const { return file_; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
    QString file_;
};

} // namespace hush::work
