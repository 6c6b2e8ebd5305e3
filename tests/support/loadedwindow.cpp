#include "support/controls.h"
#include "support/loadedwindow.h"

#include "support/wavgen.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace hush::test {

bool loadFrames(Form4& w, const QString& folder, const FrameArray& frames, uint32_t rate, const QString& name)
{
    WavLayout layout;
    layout.rate = rate;
    layout.data = frameBytes(frames);
    const QString path = QDir(folder).filePath(name);
    if (!writeFile(path, makeWav(layout))) return false;
    w.fread(path);
    return w.editor().recording().wavdata() == frames && w.editor().recording().rate() == int32_t(rate);
}

QString describeWindow(Form4& w)
{
    const EditorState& s = w.editor().state();
    const Recording& r = w.editor().recording();
    const LastErase e = r.lastErase().value_or(LastErase{});
    return QStringLiteral("datapos=%1 rate=%2 play=%3:%4 view=%5/%6/%7/%8 selx1=%9 undo=%10+%11 %12 %13 sum=%14 "
                          "head=%15 frames=%16 | %17 | %18 | %19 | %20 %21 %22 %23 | %24")
        .arg(r.datapos()).arg(r.rate()).arg(r.playmin()).arg(r.playsec())
        .arg(s.view.stmin).arg(s.view.stsec).arg(s.view.stoff).arg(s.view.scale).arg(s.selx1)
        .arg(e.undostart).arg(e.undocount).arg(r.canUndo() ? int(e.undoch) : -1).arg(int(test::ui(w).Undo->isEnabled())).arg(e.undosum)
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(r.wavhead().data()),
                                            qsizetype(r.wavhead().size())).toHex()))
        .arg(r.wavdata().size())
        .arg(test::ui(w).Label1->text(), test::ui(w).Label13->text(), w.windowTitle())
        .arg(test::ui(w).Text2->text(), test::ui(w).Text3->text(), test::ui(w).Text4->text(), test::ui(w).Text5->text(), test::ui(w).Text1->toPlainText());
}

} // namespace hush::test
