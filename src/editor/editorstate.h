#pragma once
// The editor's state beside the recording: the view on it and the one a
// narrowing returns to, the magnification, the mouse selection on the
// waveform (in twips of the waveform, as the window reports it), and the
// program's title and excerpt path. Owned by the Editor for the whole run;
// the recording itself, with its last erase, is a Recording.

#include "state/view.h"

#include <QString>
#include <cstdint>

namespace hush {

struct EditorState {
    View view;
    QString mag = QStringLiteral("1");

    int32_t selx1 = 0;
    int32_t selx2 = 0;
    bool dragging = false;
    int32_t selidx1 = 0;
    int32_t selidx2 = 0;
    int32_t hoveridx = 0;

    View undoview;

    QString apptitle;
    QString tmppath;
};

} // namespace hush
