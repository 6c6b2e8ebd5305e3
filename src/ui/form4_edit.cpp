// Channel erase and undo: the window's side. The recording journals, erases
// and restores the frames; here the checks, the log line, the messages and
// the redraw.
#include "ui/form4.h"

#include "edit/erase.h"
#include "edit/journal.h"
#include "repair/repair.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace hush {

namespace {

const QString kNotErased = QStringLiteral("消去は行いませんでした。");

QString journalWriteFailure(const QString& path, const edit::JournalWriteFailure& f)
{
    const QString reason = f.kind == edit::JournalWriteFailure::Short
                               ? QStringLiteral("書き込めたのは %1 バイト（必要 %2 バイト）").arg(f.written).arg(f.expected)
                               : f.reason;
    return QStringLiteral("Undo用ファイル(undo.dat)を書き込めませんでした。\r\n") + kNotErased +
           QStringLiteral("\r\n書き込み先: ") + path + QStringLiteral("\r\n詳細: ") + reason;
}

QString journalReadFailure(edit::JournalFault fault, const FrameRange& restored)
{
    if (restored.empty())
        return journalFaultText(fault) + QStringLiteral("\r\n元に戻せませんでした。波形は変更していません。");
    return journalFaultText(fault) +
           QStringLiteral("\r\n先頭の%1サンプルだけ元に戻しました。残りはもう一度Undoすると元に戻せます。").arg(restored.size());
}

QString eraseRefused(edit::EraseRefusal refusal)
{
    const QString why = refusal == edit::EraseRefusal::TooLong
                            ? QStringLiteral("補間で修復できるのは%1サンプルまでです。").arg(repair::kMaxRepairFrames)
                            : QStringLiteral("補間に使える音が表示範囲の前後にありません。");
    return why + QStringLiteral("\r\n") + kNotErased;
}

edit::Method selectedMethod(const QRadioButton* hold, const QRadioButton* interp)
{
    return hold->isChecked() ? edit::Method::Hold : interp->isChecked() ? edit::Method::Interp : edit::Method::Log;
}

} // namespace

void Form4::erasech(Channel channel)
{
    if (rec_.rate() == 0 || rec_.empty()) return;
    edit::EraseMethod method{selectedMethod(Option1_1, Option1_2), 0};
    if (method.method == edit::Method::Log) {
        const auto k = edit::strengthFromText(Combo2->currentText());
        if (!k) {
            platform_.message(this,
                              QStringLiteral("消去の強さが正しくありません。\r\n"
                                             "0から4の数字で始まる値(1(強)、2(標準)、3(弱）など)を選んでください。\r\n") +
                                  kNotErased,
                              st.apptitle);
            return;
        }
        method.strength = *k;
    }

    // Only the part of the view inside the recording is journaled and erased.
    const View& view = st.view;
    const int64_t b = viewstart(view, rec_.rate());
    const FrameRange r = rec_.clamp(b, view.scale);
    if (view.scale > 0 && r.empty()) {
        platform_.message(this, QStringLiteral("表示範囲に録音のサンプルがありません。\r\n") + kNotErased, st.apptitle);
        return;
    }

    QString path;
    if (!r.empty()) {
        const QString folder = workFolder();
        if (folder.isEmpty()) {
            platform_.message(this,
                              QStringLiteral("Undo用ファイル(undo.dat)を置けるフォルダがありません。\r\n") + kNotErased,
                              st.apptitle);
            return;
        }
        path = folder + QStringLiteral("/undo.dat");
    }
    // The journal is complete on disk before any frame changes; when it cannot
    // be written the old journal and its Undo stay valid. A span the method
    // refuses changes nothing and writes no journal.
    stopClickScan();
    if (const auto failure = rec_.erase(channel, r, method, path)) {
        if (const auto* refused = std::get_if<edit::EraseRefusal>(&*failure))
            platform_.message(this, eraseRefused(*refused), st.apptitle);
        else
            platform_.message(this, journalWriteFailure(path, std::get<edit::JournalWriteFailure>(*failure)),
                              st.apptitle);
        return;
    }

    // The log names what was erased: the view itself, or the part of it that
    // lies inside the recording (from frame 0 when the view starts before it).
    const bool startsInside = r.empty() || r.begin == b;
    const QString line = edit::eraseLogLine(channel, method.method, startsInside ? view.stmin : 0,
                                            startsInside ? view.stsec : 0, startsInside ? view.stoff : 0,
                                            r.empty() ? view.scale : r.size(), Combo2->currentText());
    Text1->moveCursor(QTextCursor::End);
    Text1->insertPlainText(line);
    Text1->ensureCursorVisible();

    // What the boxes hold becomes the view, unless they cannot be read.
    setView(readview().value_or(st.view), ViewBoxes::None);
    Undo->setEnabled(true);
}

void Form4::leftch_Click() { erasech(Channel::Left); }
void Form4::rightch_Click() { erasech(Channel::Right); }

void Form4::Undo_Click()
{
    if (!rec_.canUndo()) return;
    // The whole journal is read and checked before a frame is restored.
    stopClickScan();
    const UndoOutcome outcome = rec_.undo();
    if (outcome.fault != edit::JournalFault::None) {
        platform_.message(this, journalReadFailure(outcome.fault, outcome.restored), st.apptitle);
        if (!outcome.restored.empty()) {
            lines();
            wdraw();
        }
        Undo->setEnabled(rec_.canUndo());
        return;
    }
    platform_.message(this, QStringLiteral("Undoしました"), st.apptitle);
    lines();
    wdraw();
    Undo->setEnabled(false);
}

} // namespace hush
