#include "ui/clicklist.h"

#include "editor/clicklabels.h"

#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <set>

namespace hush {

namespace {

// The bands of severity(), from pale yellow to red: each step darker and
// redder than the last, so that the four tell apart at a glance.
const QColor kSeverity[4] = {QColor(255, 250, 205), QColor(255, 222, 150), QColor(255, 178, 102),
                             QColor(238, 118, 118)};
const char* const kSeverityNames[4] = {"薄い黄", "薄い橙", "橙", "赤"};
const QColor kRepaired(205, 240, 205);
const QColor kExcluded(128, 128, 128);

// "強さの色: 30未満 薄い黄 / 30〜60 薄い橙 / 60〜120 橙 / 120以上 赤"
QString severityBands()
{
    const auto n = [](float v) { return QString::number(double(v)); };
    const auto& b = kSeverityBands;
    return QStringLiteral("強さの色: %1未満 %2 / %3〜%4 %5 / %6〜%7 %8 / %9以上 %10")
        .arg(n(b[0]), QString::fromUtf8(kSeverityNames[0]), n(b[0]), n(b[1]), QString::fromUtf8(kSeverityNames[1]),
             n(b[1]), n(b[2]), QString::fromUtf8(kSeverityNames[2]), n(b[2]))
        .arg(QString::fromUtf8(kSeverityNames[3]));
}

} // namespace

void ClickTableModel::setRows(std::vector<ClickRow> rows, int32_t rate)
{
    beginResetModel();
    const auto order = rowOrder(rows, sortedBy_, descending_);
    rows_.clear();
    rows_.reserve(rows.size());
    for (size_t i : order) rows_.push_back(rows[i]);
    rate_ = rate;
    endResetModel();
}

// The persistent indices (the selection, the current row) move with their rows.
void ClickTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount()) return;
    sortedBy_ = RowColumn(column);
    descending_ = order == Qt::DescendingOrder;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const auto newOrder = rowOrder(rows_, sortedBy_, descending_);
    std::vector<int> movedTo(rows_.size());
    std::vector<ClickRow> sorted;
    sorted.reserve(rows_.size());
    for (size_t i : newOrder) {
        movedTo[i] = int(sorted.size());
        sorted.push_back(rows_[i]);
    }
    rows_ = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) to.push_back(index(movedTo[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ClickTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int ClickTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant ClickTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const ClickRow& r = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return rowPosition(r, rate_);
        case 1: return rowChannel(r);
        case 2: return rowLength(r);
        case 3: return rowScore(r);
        case 4: return rowState(r);
        }
    }
    if (role == Qt::BackgroundRole) {
        if (r.isCorrection()) return kRepaired;
        if (r.state == RowState::Candidate) return kSeverity[severity(r.score)];
    }
    if (role == Qt::ToolTipRole && r.state == RowState::Candidate) return severityBands();
    if (role == Qt::ForegroundRole && r.state == RowState::Excluded) return kExcluded;
    if (role == Qt::TextAlignmentRole && index.column() != 1 && index.column() != 4)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ClickTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::ToolTipRole && section == int(RowColumn::Score)) return severityBands();
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    static const char* const kNames[] = {"位置", "ch", "長さ", "強さ", "状態"};
    return QString::fromUtf8(kNames[section]);
}

ClickList::ClickList(Editor& editor, Platform& platform, std::function<int()> waveWidth, QWidget* parent)
    : QWidget(parent, Qt::Tool), editor_(editor), platform_(platform), waveWidth_(std::move(waveWidth))
{
    setObjectName(QStringLiteral("ClickList"));
    setWindowTitle(QStringLiteral("クリック一覧"));
    model_ = new ClickTableModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("ClickTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    // Rows of one height: the view then never measures them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // A click on a header sorts by it, a second one the other way round.
    table_->setSortingEnabled(true);
    table_->sortByColumn(int(RowColumn::Position), Qt::AscendingOrder);
    table_->setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("000:00 (000000000)")) + 8);
    for (int c = 1; c < 4; ++c) table_->setColumnWidth(c, fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);

    filter_ = new QDoubleSpinBox(this);
    filter_->setObjectName(QStringLiteral("ClickFilter"));
    filter_->setRange(0, 1000);
    filter_->setDecimals(1);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("ClickCount"));
    exportLabels_ = new QPushButton(QStringLiteral("ラベル書き出し..."), this);
    exportLabels_->setObjectName(QStringLiteral("exportlabels"));
    exportLabels_->setToolTip(QStringLiteral("表示している行をAudacityのラベルファイルに書き出します"));
    exportLabels_->setAutoDefault(false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("強さの下限"), this));
    top->addWidget(filter_);
    top->addStretch(1);
    top->addWidget(count_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(exportLabels_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_);
    layout->addLayout(bottom);
    resize(420, 480);

    // The table's own keys come first: a letter would otherwise search it.
    table_->installEventFilter(this);

    connect(filter_, &QDoubleSpinBox::valueChanged, this, &ClickList::refresh);
    connect(exportLabels_, &QPushButton::clicked, this, &ClickList::exportLabels);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ClickList::rowPicked);
    // Every change of the frames reaches the candidates' watch, which the
    // editor tells as candidatesChanged: the rows (their corrections too)
    // are built once for it.
    subscriptions_.push_back(editor_.candidatesChanged.subscribe([this] { refresh(); }));
    subscriptions_.push_back(editor_.replaced.subscribe([this] { refresh(); }));
    subscriptions_.push_back(editor_.viewChanged.subscribe([this](ViewBoxes) { followShown(); }));
    refresh();
}

bool ClickList::eventFilter(QObject* watched, QEvent* e)
{
    // The table taking the key makes its first row current when none is;
    // that is no pick of the user's, and must not move the main view.
    if (watched == table_ && e->type() == QEvent::FocusIn && !table_->currentIndex().isValid() &&
        model_->rowCount() > 0) {
        following_ = true;
        table_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
        following_ = false;
    }
    const bool press = e->type() == QEvent::KeyPress;
    if (watched != table_ || (!press && e->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & ~Qt::KeypadModifier) return false;
    void (ClickList::*command)() = nullptr;
    switch (k->key()) {
    case Qt::Key_R:
    case Qt::Key_Return:
    case Qt::Key_Enter: command = &ClickList::repairSelected; break;
    case Qt::Key_Delete: command = &ClickList::toggleSelected; break;
    case Qt::Key_U: command = &ClickList::revertSelected; break;
    default: return false;
    }
    // The main window's R and U are not meant while the list has the key.
    if (!press) {
        e->accept();
        return true;
    }
    if (!editor_.busy()) (this->*command)();
    return true;
}

void ClickList::refresh()
{
    const ClickWatch& watch = editor_.clicks();
    const ClickWatch::Job& pending = watch.pending();
    const FrameRange rescanning = pending.work == ClickWatch::Work::Whole   ? FrameRange{0, editor_.recording().size()}
                                  : pending.work == ClickWatch::Work::Range ? pending.hull()
                                                                            : FrameRange{};
    auto rows = clickRows(watch.candidates(), editor_.recording().corrections(),
                          [this](const ClickCandidate& c) { return editor_.excluded(c); }, float(filter_->value()),
                          rescanning);
    count_->setText(clickCountText(rows));
    model_->setRows(std::move(rows), editor_.recording().rate());
    followShown();
}

// The row of the span shown by N or B is selected and scrolled to.
void ClickList::followShown()
{
    const auto shown = editor_.shownSpan();
    if (!shown) return;
    const auto& rows = model_->rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const ClickRow& r) {
        return r.ch == shown->channel && r.start == shown->start && r.length == shown->length;
    });
    if (it == rows.end()) return;
    const QModelIndex at = model_->index(int(it - rows.begin()), 0);
    if (table_->selectionModel()->isRowSelected(at.row(), {}) && table_->currentIndex().row() == at.row()) return;
    following_ = true;
    table_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(at);
    following_ = false;
}

void ClickList::rowPicked()
{
    if (following_) return;
    const int row = table_->currentIndex().row();
    if (row < 0 || size_t(row) >= model_->rows().size()) return;
    following_ = true;
    editor_.showSpan(model_->rows()[size_t(row)].span(), waveWidth_());
    following_ = false;
}

std::vector<ClickRow> ClickList::selectedRows() const
{
    std::set<int> picked;
    for (const QModelIndex& i : table_->selectionModel()->selectedIndexes()) picked.insert(i.row());
    std::vector<ClickRow> rows;
    for (int r : picked)
        if (size_t(r) < model_->rows().size()) rows.push_back(model_->rows()[size_t(r)]);
    return rows;
}

void ClickList::repairSelected()
{
    std::vector<ClickCandidate> which;
    for (const ClickRow& r : selectedRows())
        if (!r.isCorrection()) which.push_back(editor_.clicks().candidates()[r.source]);
    if (!which.empty()) editor_.repairAll(which);
}

void ClickList::toggleSelected()
{
    std::vector<ClickCandidate> which;
    for (const ClickRow& r : selectedRows())
        if (!r.isCorrection()) which.push_back(editor_.clicks().candidates()[r.source]);
    if (!which.empty()) editor_.toggleExcluded(which);
}

void ClickList::revertSelected()
{
    std::vector<size_t> which;
    for (const ClickRow& r : selectedRows())
        if (r.isCorrection()) which.push_back(r.source);
    if (!which.empty()) editor_.revert(which);
}

void ClickList::exportLabels()
{
    const std::vector<ClickRow>& rows = model_->rows();
    const QString title = editor_.state().apptitle;
    if (rows.empty()) {
        platform_.message(this, QStringLiteral("書き出す行がありません。"), title);
        return;
    }
    const QFileInfo recording(editor_.path());
    const QString start = recording.path() + u'/' + recording.completeBaseName() + QStringLiteral(".txt");
    const QString path = platform_.saveFileName(
        this, FileFilter{QStringLiteral("ラベルファイル(*.txt)"), QStringLiteral("*.txt")}, start);
    if (path.isEmpty()) return;
    std::vector<ClickRow> inOrder;
    inOrder.reserve(rows.size());
    for (size_t i : rowOrder(rows, RowColumn::Position, false)) inOrder.push_back(rows[i]);
    QString why;
    if (!writeLabelFile(path, labelFileText(inOrder, editor_.recording().rate()), &why))
        platform_.message(this,
                          QStringLiteral("ラベルファイルを書き出せませんでした。\r\n%1\r\n(%2)").arg(path, why),
                          title);
}

} // namespace hush
