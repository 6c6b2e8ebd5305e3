// View controls and the mouse selection on the waveform.
#include "ui/form4.h"

namespace hush {

void Form4::rewave_Click() {}
void Form4::Label2_Click() {}
void Form4::Combo1_Click() {}
void Form4::Picture2_MouseDown(double x) { Q_UNUSED(x); }
void Form4::Picture1_MouseDown(double x) { Q_UNUSED(x); }
void Form4::Picture1_MouseMove(double x) { Q_UNUSED(x); }
void Form4::Picture1_MouseUp(double x) { Q_UNUSED(x); }
void Form4::rescale_Click() {}
void Form4::Label16_Click() {}

} // namespace hush
