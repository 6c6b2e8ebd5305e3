// The excerpt: the view written to tmpdata.wav and played.
#include "ui/form4.h"

namespace hush {

void Form4::Command6_Click() {}
void Form4::Command7_Click() {}

} // namespace hush
