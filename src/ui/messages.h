#pragma once
// Texts shared by more than one command's messages.

#include "edit/journal.h"

#include <QString>

namespace hush {

// text, then the system's reason on a line of its own, when there is one:
// "…\r\n詳細: No space left on device".
inline QString withReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\r\n詳細: ") + reason;
}

// Why the undo journal cannot be used, for Undo and for hearing the last
// erase's span as it was.
inline QString journalFaultText(edit::JournalFault fault)
{
    switch (fault) {
    case edit::JournalFault::Missing: return QStringLiteral("Undo用ファイル(undo.dat)が見つかりません。");
    case edit::JournalFault::WrongLength: return QStringLiteral("Undo用ファイル(undo.dat)の長さが合いません。");
    case edit::JournalFault::Unreadable: return QStringLiteral("Undo用ファイル(undo.dat)を読み込めません。");
    case edit::JournalFault::Altered: return QStringLiteral("Undo用ファイル(undo.dat)が消去の後で書き換えられています。");
    case edit::JournalFault::Cancelled: return QStringLiteral("取り消しました。"); // a cancel is never shown
    case edit::JournalFault::Foreign:
    case edit::JournalFault::None: break;
    }
    return QStringLiteral("Undo用ファイル(undo.dat)が今の録音と一致しません。");
}

} // namespace hush
