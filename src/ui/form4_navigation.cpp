// View controls and the mouse selection on the waveform.
#include "ui/form4.h"

#include "display/waveform.h"
#include "navigation/navigation.h"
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
    if (const auto v = readview()) setView(*v, ViewBoxes::None);
}

void Form4::Label2_Click()
{
    View v = st.view;
    v.scale = rec_.rate();
    setView(v, ViewBoxes::Width);
}

void Form4::Combo1_Click()
{
    // Only a list item counts: an editable box could hand over typed text.
    const QString text = Combo1->currentText();
    if (Combo1->findText(text, Qt::MatchExactly) < 0) return;
    st.mag = text;
    lines();
    wdraw();
    timetable();
}

void Form4::Picture2_MouseDown(double x)
{
    if (st.view.scale == 0) return;
    // A press left of the drawing lies on the surface's border.
    if (x < 0) return;
    const auto s = nav::rulerSecond(x, Picture2->widthTwips(), rec_.playmin(), rec_.playsec());
    if (!s) return;
    Picture3->clear();
    const nav::MinSec start = nav::splitSecond(*s);
    setView({start.min, start.sec, 0, rec_.rate()}, ViewBoxes::All);
}

void Form4::Picture1_MouseDown(double x)
{
    if (st.view.scale == 0) return;
    // A press left of the drawing lies on the surface's border.
    if (x < 0) return;
    st.dragging = true;
    if (st.selx1 != 0) Picture3->clear();
    st.selidx1 = nav::pressFrame(x, Picture1->widthTwips(), st.view.scale);
    st.selx1 = nav::roundedX(x);
    Label3->setText(intText(st.selidx1));
}

void Form4::Picture1_MouseMove(double x)
{
    st.hoveridx = nav::pointerFrame(x, Picture1->widthTwips(), st.view.scale);
    Label15->setText(intText(st.hoveridx));
}

void Form4::Picture1_MouseUp(double x)
{
    if (!st.dragging) return;
    st.selx2 = nav::roundedX(x);
    st.selidx2 = nav::pointerFrame(x, Picture1->widthTwips(), st.view.scale);
    Label15->setText(intText(st.selidx2));
    st.dragging = false;
    markSelection(Picture3, st.selx1, st.selx2);
}

void Form4::rescale_Click()
{
    if (st.selx1 == 0) return;
    st.undoview = st.view;
    Label16->show();
    Picture3->clear();
    if (rec_.playmin() == 0 && rec_.playsec() == 0) return;
    if (const auto v = nav::narrowView(st.view, rec_.rate(), st.selidx1, st.selidx2)) setView(*v, ViewBoxes::All);
}

void Form4::Label16_Click()
{
    const View back = st.undoview;
    st.undoview = View{};
    Label16->hide();
    setView(back, ViewBoxes::All);
}

} // namespace hush
