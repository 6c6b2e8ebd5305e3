#pragma once
// What the user reads when a load fails or a file is refused: the words of
// the window's messages, shared with hushpad-cli so that both speak of a bad
// file alike.

#include "wav/wavload.h"

#include <QString>

namespace hush {

// The failure of a load; opening failures name the file.
QString loadFailureText(const LoadFailure& f, const WavHeaderInfo& h, const QString& path);
// Two of them, for hushpad-cli's own readers of other formats too.
QString headUnreadableText();
QString noMemoryText(int64_t frames);

// The refusal of a file whose header was read: empty for an accepted file
// and for WavVerdict::Failure (see loadFailureText).
QString refusalText(WavVerdict v);

} // namespace hush
