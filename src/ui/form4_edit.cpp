// Channel erase and undo: the window's side. The edit core journals, erases
// and restores the frames; here the checks, the bookkeeping, the log line,
// the messages and the redraw.
#include "ui/form4.h"

#include "edit/erase.h"
#include "edit/journal.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <span>

namespace hush {

namespace {

const QString kNotErased = QStringLiteral("消去は行いませんでした。");

QString journalWriteFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Undo用ファイル(undo.dat)を書き込めませんでした。\r\n") + kNotErased +
           QStringLiteral("\r\n書き込み先: ") + path + QStringLiteral("\r\n詳細: ") + reason;
}

QString journalReadFailure(edit::JournalFault fault)
{
    QString why;
    switch (fault) {
    case edit::JournalFault::Missing: why = QStringLiteral("Undo用ファイル(undo.dat)が見つかりません。"); break;
    case edit::JournalFault::WrongLength: why = QStringLiteral("Undo用ファイル(undo.dat)の長さが合いません。"); break;
    case edit::JournalFault::Unreadable: why = QStringLiteral("Undo用ファイル(undo.dat)を読み込めません。"); break;
    case edit::JournalFault::Altered:
        why = QStringLiteral("Undo用ファイル(undo.dat)が消去の後で書き換えられています。");
        break;
    case edit::JournalFault::Foreign:
    case edit::JournalFault::None:
        why = QStringLiteral("Undo用ファイル(undo.dat)が今の録音と一致しません。");
        break;
    }
    return why + QStringLiteral("\r\n元に戻せませんでした。波形は変更していません。");
}

} // namespace

void Form4::erasech(const QString& ch)
{
    if (st.rate == 0 || st.wavdata.empty()) return;
    const edit::Channel channel = ch == QLatin1String("left") ? edit::Channel::Left : edit::Channel::Right;
    const edit::Method method = Option1_1->isChecked() ? edit::Method::Hold : edit::Method::Log;
    int strength = 0;
    if (method == edit::Method::Log) {
        const auto k = edit::strengthFromText(Combo2->currentText());
        if (!k) {
            platform_.message(this,
                              QStringLiteral("消去の強さが正しくありません。\r\n"
                                             "0から4の数字で始まる値(1(強)、2(標準)、3(弱）など)を選んでください。\r\n") +
                                  kNotErased,
                              st.apptitle);
            return;
        }
        strength = *k;
    }

    // Only the part of the view inside the recording is journaled and erased.
    const int64_t b = viewstart(st);
    const FrameRange r = clampToRecording(b, st.scale, int64_t(st.wavdata.size()));
    if (st.scale > 0 && r.empty()) {
        platform_.message(this, QStringLiteral("表示範囲に録音のサンプルがありません。\r\n") + kNotErased, st.apptitle);
        return;
    }
    const std::span<SampleFrame> frames = std::span(st.wavdata).subspan(size_t(r.begin), size_t(r.size()));

    // The journal is complete on disk before any frame changes; when it cannot
    // be written the old journal and its bookkeeping stay valid.
    QString path;
    uint64_t sum = 0;
    if (!r.empty()) {
        const QString folder = workFolder();
        if (folder.isEmpty()) {
            platform_.message(this,
                              QStringLiteral("Undo用ファイル(undo.dat)を置けるフォルダがありません。\r\n") + kNotErased,
                              st.apptitle);
            return;
        }
        path = folder + QStringLiteral("/undo.dat");
        QString reason;
        if (!edit::writeJournal(path, frames, &reason, &sum)) {
            platform_.message(this, journalWriteFailure(path, reason), st.apptitle);
            return;
        }
    }
    st.undostart = int32_t(r.begin);
    st.undocount = int32_t(r.size());
    st.undoch = ch;
    st.undopath = path;
    st.undosum = sum;

    const int16_t held = edit::heldSample(st.wavdata, b, channel);
    edit::eraseChannel(frames, channel, method, strength, held);
    if (!r.empty()) framesChanged(r.begin, r.size());

    // The log names what was erased: the view itself, or the part of it that
    // lies inside the recording (from frame 0 when the view starts before it).
    const bool startsInside = r.empty() || r.begin == b;
    const QString line = edit::eraseLogLine(channel, method, startsInside ? st.stmin : 0, startsInside ? st.stsec : 0,
                                            startsInside ? st.stoff : 0, r.empty() ? st.scale : r.size(),
                                            Combo2->currentText());
    Text1->moveCursor(QTextCursor::End);
    Text1->insertPlainText(line);
    Text1->ensureCursorVisible();

    readview();
    lines();
    wdraw();
    timetable();
    Undo->setEnabled(true);
}

void Form4::leftch_Click() { erasech(QStringLiteral("left")); }
void Form4::rightch_Click() { erasech(QStringLiteral("right")); }

void Form4::Undo_Click()
{
    if (st.undoch.isEmpty()) return;
    const edit::Channel channel = st.undoch == QLatin1String("left") ? edit::Channel::Left : edit::Channel::Right;
    const auto forget = [this] {
        st.undoch.clear();
        st.undostart = 0;
        st.undocount = 0;
        st.undopath.clear();
        st.undosum = 0;
        Undo->setEnabled(false);
    };

    if (st.undocount > 0) {
        // The whole journal is read and checked before a frame is restored.
        const FrameRange r = clampToRecording(st.undostart, st.undocount, int64_t(st.wavdata.size()));
        const std::span<SampleFrame> frames = std::span(st.wavdata).subspan(size_t(r.begin), size_t(r.size()));
        const edit::JournalFault fault = r.size() != st.undocount
                                             ? edit::JournalFault::Foreign
                                             : edit::undoFromJournal(st.undopath, frames, channel, st.undosum);
        if (fault != edit::JournalFault::None) {
            // Only a read failing in the restoring pass leaves frames changed.
            if (fault == edit::JournalFault::Unreadable) framesChanged(r.begin, r.size());
            platform_.message(this, journalReadFailure(fault), st.apptitle);
            forget();
            return;
        }
        framesChanged(r.begin, r.size());
    }

    platform_.message(this, QStringLiteral("Undoしました"), st.apptitle);
    lines();
    wdraw();
    forget();
}

} // namespace hush
