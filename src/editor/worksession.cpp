#include "editor/worksession.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace hush {

namespace {

QString workNotWritten(const QString& why) { return QStringLiteral("作業の記録をディスクに書けませんでした（%1）。").arg(why); }

} // namespace

WorkSession::WorkSession(const Recording& rec, const WorkKeeper::Excluded& excluded, EditorHost& host, EditorLink link)
    : rec_(rec), excluded_(excluded), host_(host), link_(std::move(link))
{
}

std::optional<QByteArray> WorkSession::framesMd5()
{
    QByteArray md5;
    if (!link_.wait(QStringLiteral("作業の記録を準備中"), false,
                    [&](const Progress& progress) { md5 = work::framesMd5(rec_.wavdata(), progress); }))
        return std::nullopt;
    return md5;
}

void WorkSession::startOver(const QString& path)
{
    end();
    path_ = path;
    stopped_ = warned_ = false;
}

// Before the first change after a load or a save the content is still what
// that file holds: its key is taken now.
void WorkSession::prepare()
{
    if (keeper_.open() || stopped_ || rec_.empty() || path_.isEmpty()) return;
    const QString folder = host_.workFilesFolder();
    if (folder.isEmpty()) return;
    begin(work::workFileFor(folder, path_));
}

// A new work file keyed by the content as it is now, which path_ holds:
// the corrections in it count as saved.
void WorkSession::begin(const QString& file)
{
    const auto md5 = framesMd5();
    if (!md5) return;
    QString why;
    const work::WorkKey key{path_, QFileInfo(path_).size(), *md5, rec_.size()};
    if (!keeper_.start(file, key, rec_, excluded_, true, &why)) fail(why);
}

void WorkSession::keep(std::optional<uint64_t> undone)
{
    QString why;
    if (keeper_.open() && !keeper_.keep(rec_, excluded_, undone, &why)) fail(why);
}

// The edits go on; what the work file holds stays as the last state it
// could keep. The user hears of it once per recording.
void WorkSession::fail(const QString& why)
{
    keeper_.close();
    stopped_ = true;
    if (warned_) return;
    warned_ = true;
    link_.say(workNotWritten(why) + QStringLiteral("\r\n編集はそのまま続けられますが、異常終了したときにこの作業は復元できません。"));
}

// The work file is let go (a load or a save): the lines appended last are
// waited for, and a sync of them that failed is told in the log, since no
// later append will tell it.
void WorkSession::end()
{
    QString why;
    if (!keeper_.close(&why)) link_.log(workNotWritten(why) + QStringLiteral("\r\n"));
}

std::optional<WorkSession::Offer> WorkSession::offer()
{
    const QString folder = host_.workFilesFolder();
    if (folder.isEmpty()) return std::nullopt;
    work::removeOlderThan(folder, 30);
    const QString file = work::workFileFor(folder, path_);
    if (!claim(file)) return std::nullopt;
    QByteArray text;
    work::WorkFault fault;
    const work::WorkRead got = work::readWorkFile(file, &text, &fault);
    if (got == work::WorkRead::Missing) return std::nullopt;
    const auto changedSince = [this]() -> std::optional<Offer> {
        link_.say(QStringLiteral("前回の作業の記録は、このファイルがその後に変わっているため復元しません。"));
        return std::nullopt;
    };
    auto read = got == work::WorkRead::Read
                    ? work::parseWork(std::string_view(text.constData(), size_t(text.size())), &fault)
                    : std::nullopt;
    if (!read) {
        const QString aside = work::setAside(file);
        link_.say(QStringLiteral("前回の作業の記録が読めないため、復元しませんでした（%1行目: %2）。\r\n記録は %3 に残しています。")
                      .arg(fault.line)
                      .arg(fault.reason, aside.isEmpty() ? file : aside));
        return std::nullopt;
    }
    const work::WorkState& state = read->state;
    if (state.fixes.empty() && state.excluded.empty()) return std::nullopt;
    if (read->key.path != path_ || read->key.size != QFileInfo(path_).size() || read->key.frames != rec_.size())
        return changedSince();
    const auto md5 = framesMd5();
    if (!md5) return std::nullopt;
    if (*md5 != read->key.md5) return changedSince();
    const int64_t fixCount =
        std::count_if(state.fixes.begin(), state.fixes.end(), [](const work::Fix& f) { return !f.putBack; });
    if (!link_.ask(QStringLiteral("前回の作業（修復 %1 か所）を復元しますか？").arg(fixCount))) return std::nullopt;
    return Offer{file, std::move(*read), fixCount};
}

void WorkSession::resume(const Offer& offer)
{
    QString why;
    if (!keeper_.resume(offer.file, offer.read, rec_, &why)) fail(why);
}

// The work now belongs to the file just written: a new work file keyed by
// its content, every correction in it as saved, the old one removed.
void WorkSession::move(const QString& savedPath)
{
    const QString folder = host_.workFilesFolder();
    const QString old = keeper_.file();
    end();
    path_ = QFileInfo(savedPath).absoluteFilePath();
    stopped_ = false;
    if (folder.isEmpty()) return;
    const QString file = work::workFileFor(folder, path_);
    if (!old.isEmpty() && old != file) QFile::remove(old);
    if (!claim(file)) return;
    if (rec_.corrections().empty() && excluded_.empty()) {
        QFile::remove(file);
        return;
    }
    begin(file);
}

// One window at a time keeps a recording's work: a second one on the same
// file says so and keeps none, leaving the first one's work file alone. A
// lock that cannot be made at all (a folder that cannot be written) leaves
// the keeping as it was; writing the work file then fails and is told.
bool WorkSession::claim(const QString& file)
{
    if (lock_.take(file) != work::WorkLock::Taken::Busy) return true;
    stopped_ = warned_ = true;
    link_.say(QStringLiteral("このファイルは別のウィンドウで作業中のため、このウィンドウでは作業の記録を残しません。\r\n"
                             "編集はそのまま続けられますが、異常終了したときにこのウィンドウの作業は復元できません。"));
    return false;
}

} // namespace hush
