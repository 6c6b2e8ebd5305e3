#pragma once
// What the user reads when a save put its file in place but the folder's
// new name for it could not be synced to the disk (see replaceFile): the
// same words in the window and in hushpad-cli.

#include <QCoreApplication>
#include <QString>

namespace hush {

// "フォルダーをディスクに同期できません: Input/output error"
inline QString folderNotSyncedText(const QString& reason)
{
    return QCoreApplication::translate("texts", "フォルダーをディスクに同期できません: %1").arg(reason);
}

} // namespace hush
