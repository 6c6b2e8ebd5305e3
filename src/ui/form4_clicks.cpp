// The click finder in the window: its menu, the background scan, the marks
// on the ruler and the visit of one candidate after another. The candidates
// themselves and when they need scanning are the ClickWatch's.
#include "ui/form4.h"

#include "display/rulermarks.h"
#include "navigation/spanview.h"
#include "ui/surface.h"
#include "ui/twips.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <pthread.h>

namespace hush {

namespace {

const QString kClickMenu = QStringLiteral("クリック");

bool sameSpan(const ClickCandidate& a, const ClickCandidate& b)
{
    return a.channel == b.channel && a.start == b.start && a.length == b.length;
}

} // namespace

void Form4::buildClickMenu()
{
    NCLICK = menuBar()->addMenu(kClickMenu);
    NCLICK->setObjectName(QStringLiteral("NCLICK"));
    NCLICK->menuAction()->setObjectName(QStringLiteral("NCLICK"));
    NCLICK->setFont(font());
    auto item = [this](const QString& text, const char* name, const QKeySequence& key = {}) {
        QAction* a = NCLICK->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        return a;
    };
    nextclick = item(QStringLiteral("次のクリック"), "nextclick", QKeySequence(Qt::Key_N));
    prevclick = item(QStringLiteral("前のクリック"), "prevclick", QKeySequence(Qt::Key_B));
    repairclick = item(QStringLiteral("この候補を修復"), "repairclick", QKeySequence(Qt::Key_R));
    NCLICK->addSeparator();
    clicklow = item(QStringLiteral("感度: 低"), "clicklow");
    clickmid = item(QStringLiteral("感度: 中"), "clickmid");
    clickhigh = item(QStringLiteral("感度: 高"), "clickhigh");
    auto* levels = new QActionGroup(this);
    for (QAction* a : {clicklow, clickmid, clickhigh}) {
        a->setCheckable(true);
        levels->addAction(a);
    }
    clickmid->setChecked(true);
    NCLICK->addSeparator();
    clickmarks = item(QStringLiteral("ルーラーに候補を表示"), "clickmarks");
    clickmarks->setCheckable(true);
    clickmarks->setChecked(true);

    connect(nextclick, &QAction::triggered, this, &Form4::nextclick_Click);
    connect(prevclick, &QAction::triggered, this, &Form4::prevclick_Click);
    connect(repairclick, &QAction::triggered, this, &Form4::repairclick_Click);
    connect(clicklow, &QAction::triggered, this, [this] { clickSensitivity_Click(ClickSensitivity::Low); });
    connect(clickmid, &QAction::triggered, this, [this] { clickSensitivity_Click(ClickSensitivity::Mid); });
    connect(clickhigh, &QAction::triggered, this, [this] { clickSensitivity_Click(ClickSensitivity::High); });
    connect(clickmarks, &QAction::triggered, this, &Form4::clickmarks_Click);
    clicks_.changed = [this] { clicksChanged(); };
}

void Form4::stopClickScan(bool restart)
{
    if (!clickWorker_.joinable()) return;
    clickCancel_ = true;
    clickWorker_.join();
    clickCancel_ = false;
    ++clickRun_; // what the stopped worker posted is dropped
    // A change of the frames restarts the work itself; when none follows
    // (a load or an erase that failed), this does.
    if (restart) QTimer::singleShot(0, this, [this] { startClickScan(); });
}

// The worker reads the frames and computes; its results come back to this
// thread as queued calls, tagged with the run they belong to.
void Form4::startClickScan()
{
    const ClickWatch::Job job = clicks_.pending();
    if (job.work == ClickWatch::Work::None || clickWorker_.joinable() || rec_.empty()) return;
    const uint64_t run = ++clickRun_;
    const std::span<const SampleFrame> frames(rec_.wavdata());
    NCLICK->setTitle(job.work == ClickWatch::Work::Whole ? kClickMenu + QStringLiteral("(検出中 0%)")
                                                          : kClickMenu + QStringLiteral("(検出中)"));
    clickWorker_ = std::thread([this, job, run, frames] {
        const auto finish = [this, run](auto apply) {
            postFromClickWorker([this, run, apply] {
                if (run != clickRun_) return;
                clickWorker_.join();
                apply();
            });
        };
        if (job.work == ClickWatch::Work::Whole) {
            ClickScanControl control;
            control.cancel = &clickCancel_;
            control.progress = [this, run](int percent) {
                postFromClickWorker([this, run, percent] { clickScanProgress(run, percent); });
            };
            auto found = std::make_shared<std::vector<ClickCandidate>>();
            if (!scanClicks(frames, job.params, control, *found)) return;
            finish([this, job, found] { clicks_.finishWhole(job, std::move(*found)); });
        } else {
            auto rescan = std::make_shared<ClickRescan>(rescanClicks(frames, job.a, job.b, job.params));
            if (clickCancel_) return;
            finish([this, job, rescan] { clicks_.finishRange(job, *rescan); });
        }
    });
    // Named for anyone looking at the process (a debugger, top -H).
    pthread_setname_np(clickWorker_.native_handle(), "hushpad-scan");
}

void Form4::postFromClickWorker(std::function<void()> call)
{
    {
        std::lock_guard lk(clickMailLock_);
        clickMail_.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "takeClickMail", Qt::QueuedConnection);
}

void Form4::takeClickMail()
{
    std::vector<std::function<void()>> mail;
    {
        std::lock_guard lk(clickMailLock_);
        mail.swap(clickMail_);
    }
    for (const auto& call : mail) call();
}

void Form4::clickScanProgress(uint64_t run, int percent)
{
    if (run != clickRun_ || !clickWorker_.joinable()) return;
    NCLICK->setTitle(kClickMenu + QStringLiteral("(検出中 %1%)").arg(percent));
}

void Form4::clicksChanged()
{
    startClickScan();
    if (clicks_.complete())
        NCLICK->setTitle(rec_.empty() ? kClickMenu : kClickMenu + QStringLiteral("(%1)").arg(clicks_.candidates().size()));
    // The ruler is drawn anew only when its marks change, so that a recording
    // without candidates never has its ruler touched.
    if (clickMarkColumns() != clickMarksPainted_) timetable();
}

std::vector<int> Form4::clickMarkColumns() const
{
    std::vector<int> cols;
    if (!clickmarks->isChecked() || st.view.scale == 0) return cols;
    for (const ClickCandidate& c : clicks_.candidates()) {
        const auto x = display::rulerFrameX(c.start, rec_.rate(), Picture2->widthTwips(), rec_.playmin(), rec_.playsec());
        if (x) cols.push_back(Picture2->imagePixelOf(*x));
    }
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    return cols;
}

// Short red ticks in the lower half of the ruler, where the ten-second ticks
// leave room, drawn over the ticks and numbers.
void Form4::paintClickMarks()
{
    clickMarksPainted_ = clickMarkColumns();
    const int bottom = Picture2->imagePixelOf(Picture2->heightTwips());
    const int top = Picture2->imagePixelOf(Picture2->heightTwips() / 2.0);
    for (int px : clickMarksPainted_) Picture2->fillColumn(px, top, bottom, QColor(255, 0, 0));
}

void Form4::clickmarks_Click() { timetable(); }

void Form4::clickSensitivity_Click(ClickSensitivity s)
{
    if (s == clicks_.finder().sensitivity()) return;
    stopClickScan(false);
    clicks_.setSensitivity(s);
}

std::optional<size_t> Form4::currentClick() const
{
    if (!clickShown_) return std::nullopt;
    const auto& cs = clicks_.candidates();
    const auto it = std::find_if(cs.begin(), cs.end(), [&](const ClickCandidate& c) { return sameSpan(c, clickShown_->first); });
    if (it == cs.end()) return std::nullopt;
    return size_t(it - cs.begin());
}

void Form4::stepClick(bool forward)
{
    if (rec_.empty() || rec_.rate() == 0) return;
    std::optional<size_t> from = currentClick();
    if (from && st.view != clickShown_->second) from.reset();
    const auto to = stepCandidate(clicks_.candidates(), from, viewstart(st.view, rec_.rate()), forward);
    if (to) showClick(clicks_.candidates()[*to]);
}

// The view around the candidate, shown as a redisplay shows a typed view,
// and the candidate selected by the drag that selects exactly its frames.
void Form4::showClick(const ClickCandidate& c)
{
    const View v = nav::viewAround(c.start, c.length, rec_.size(), rec_.rate());
    setView(v, ViewBoxes::All);
    clickShown_.emplace(c, v);
    const int64_t first = viewstart(v, rec_.rate());
    const auto drag = nav::dragOver(int32_t(c.start - first), int32_t(c.end() - 1 - first), Picture1->widthTwips(),
                                    v.scale, kTw);
    if (!drag) return;
    Picture1_MouseDown(drag->x1);
    Picture1_MouseUp(drag->x2);
}

void Form4::nextclick_Click() { stepClick(true); }
void Form4::prevclick_Click() { stepClick(false); }

void Form4::repairclick_Click()
{
    const auto at = currentClick();
    if (!at) return;
    const ClickCandidate c = clicks_.candidates()[*at];
    showClick(c);
    rescale_Click();
    if (viewstart(st.view, rec_.rate()) != c.start || st.view.scale != c.length) return;
    erasech(c.channel);
}

} // namespace hush
