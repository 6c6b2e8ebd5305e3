// View controls and the mouse selection on the waveform: the input goes to
// the editor, and the selection it announces is marked on Picture3.
#include "ui/form4.h"

#include "state/numbers.h"
#include "ui/clicklabel.h"
#include "ui/surface.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace hush {

namespace {

// The selection mark: a grey bar over the columns from x1 to x2 across the
// strip's full height. A strip a few pixels high shows a filled bar clearly,
// where an outline would show only its top edge and two ticks. Columns
// beyond the strip are left out, however far the release went.
void markSelection(Surface* strip, double x1, double x2)
{
    const QColor grey(128, 128, 128);
    const int last = strip->image().width() - 1;
    const int a = std::max(strip->imagePixelOf(std::min(x1, x2)), 0);
    const int b = std::min(strip->imagePixelOf(std::max(x1, x2)), last);
    const int bottom = strip->imagePixelOf(strip->heightTwips());
    for (int px = a; px <= b; ++px) strip->fillColumn(px, 0, bottom, grey);
}

} // namespace

void Form4::rewave_Click()
{
    if (Text2->text().isEmpty()) return;
    if (const auto v = readview()) editor_.setView(*v, ViewBoxes::None);
}

void Form4::Label2_Click() { editor_.resetWidth(); }

void Form4::Combo1_Click()
{
    // Only a list item counts: an editable box could hand over typed text.
    const QString text = Combo1->currentText();
    if (Combo1->findText(text, Qt::MatchExactly) < 0) return;
    editor_.setMag(text);
}

void Form4::Picture2_MouseDown(double x) { editor_.pressRuler(x, Picture2->widthTwips()); }
void Form4::Picture1_MouseDown(double x) { editor_.pressWave(x, Picture1->widthTwips()); }
void Form4::Picture1_MouseMove(double x) { editor_.moveWave(x, Picture1->widthTwips()); }
void Form4::Picture1_MouseUp(double x) { editor_.releaseWave(x, Picture1->widthTwips()); }
void Form4::rescale_Click() { editor_.narrow(); }
void Form4::Label16_Click() { editor_.narrowBack(); }

void Form4::onSelection(SelectionEvent e)
{
    const EditorState& st = editor_.state();
    switch (e) {
    case SelectionEvent::Cleared:
        Picture3->clear();
        break;
    case SelectionEvent::Pressed:
        Label3->setText(intText(st.selidx1));
        break;
    case SelectionEvent::Hovered:
        Label15->setText(intText(st.hoveridx));
        break;
    case SelectionEvent::Released:
        Label15->setText(intText(st.selidx2));
        markSelection(Picture3, st.selx1, st.selx2);
        break;
    }
}

} // namespace hush
