#include "support/strokes.h"

#include "state/numbers.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <algorithm>
#include <cmath>

namespace hush::test {

QImage oneStrokePerFrame(QSize size, std::span<const SampleFrame> frames, int64_t d, int32_t scale, double mag)
{
    Surface ref;
    ref.resize(size);
    ref.setBackground(Qt::black);
    ref.clear();
    const double W = ref.widthTwips(), H = ref.heightTwips(), q = H / 4.0;
    ref.line(0, H * 0.25, W, H * 0.25, QColor(255, 255, 255));
    ref.line(0, H * 0.5, W, H * 0.5, QColor(255, 0, 0));
    ref.line(0, H * 0.75, W, H * 0.75, QColor(255, 255, 255));
    const auto level = [&](double v) {
        return v >= 0 ? roundHalfEven((32767 - v) / 32767 * q) : roundHalfEven(std::fabs(v) / 32768 * q + q);
    };
    const int64_t end = std::min<int64_t>(d + scale, int64_t(frames.size()));
    for (int64_t i = std::max<int64_t>(d, 0); i < end; ++i) {
        const float x = float(i - d) / float(scale) * float(W);
        const SampleFrame f = frames[size_t(i)];
        ref.line(x, level(f.left * mag), x, q, QColor(0, 128, 0));
        ref.line(x, level(f.right * mag) + H / 2, x, q + H / 2, QColor(0, 128, 0));
    }
    return ref.image().copy();
}

QImage oneStrokePerFrame(const Form4& w)
{
    const Recording& rec = w.editor().recording();
    const EditorState& st = w.editor().state();
    const QWidget* wave = w.findChild<QWidget*>(QStringLiteral("Picture1"));
    return oneStrokePerFrame(wave->size(), rec.wavdata(), viewstart(st.view, rec.rate()), st.view.scale,
                             st.mag.toDouble());
}

} // namespace hush::test
