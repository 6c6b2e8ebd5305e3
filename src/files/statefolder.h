#pragma once
// The user's state folder for this program: $XDG_STATE_HOME/hushpad, or
// ~/.local/state/hushpad when the variable is unset or not an absolute path.
// It holds what outlives a run without being a document: the work files,
// and the undo journal when the executable's folder cannot be written.

#include <QString>

namespace hush {

QString userStateFolder();

} // namespace hush
