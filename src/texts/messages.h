#pragma once
// The words of the editor's messages that more than one command uses; with
// loadtexts, every text the window and hushpad-cli share is in this folder.

#include "edit/erase.h"
#include "edit/journal.h"

#include <QString>
#include <cstdint>

namespace hush::texts {

inline const QString kNotErased = QStringLiteral("消去は行いませんでした。");
// The second line of a refusal for want of waveform in the view.
inline const QString kCheckView = QStringLiteral("表示開始位置とスケール幅を確かめてください。");
inline const QString kSaveFailed =
    QStringLiteral("ファイル保存中にエラーが発生しました。\r\n保存ファイルが使用中か確認してください。");

// text, then the system's reason on a line of its own, when there is one:
// "…\r\n詳細: No space left on device".
QString withReason(const QString& text, const QString& reason);

// The question before a load that takes more than half the free memory.
QString memoryQuestion(uint64_t available, uint64_t needed);

// A thread the system would not give (a thread or memory limit), then what
// was therefore not done: "…\r\n保存しませんでした。"
QString noThread(const QString& notDone);

// Why the undo journal cannot be used, for Undo and for hearing the last
// erase's span as it was.
QString journalFaultText(edit::JournalFault fault);
QString journalWriteFailure(const QString& path, const edit::JournalWriteFailure& f);
QString eraseRefused(edit::EraseRefusal refusal);
// An Undo that put back `restored` frames and then could not go on; `left`
// frames can still be undone.
QString undoPartly(edit::JournalFault fault, int64_t restored, int64_t left);

} // namespace hush::texts
