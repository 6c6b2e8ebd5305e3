#pragma once
// ClickList, the tool window "クリック一覧": the table ClickTable of every
// candidate and every correction, a filter by minimum score and the count
// of both. It does not block the main window. It owns only its widgets and
// the table's model; the rows are computed by clickRows() from what the
// editor holds, anew whenever the editor announces a change, and every key
// becomes an editor command.

#include "editor/clickrows.h"
#include "editor/editor.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QTableView;

namespace hush {

// The rows as Qt's table view reads them, a cell at a time: 100,000 rows cost
// only the ones on screen.
class ClickTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<ClickRow> rows, int32_t rate);
    const std::vector<ClickRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    std::vector<ClickRow> rows_;
    int32_t rate_ = 0;
};

class ClickList : public QWidget {
    Q_OBJECT
public:
    // waveWidth: the waveform's width in twips, for showing a row as N does.
    ClickList(Editor& editor, std::function<int()> waveWidth, QWidget* parent);

    QTableView* table() const { return table_; }
    const ClickTableModel& model() const { return *model_; }

    // Commands on the selected rows.
    void repairSelected();
    void toggleSelected();
    void revertSelected();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    void followShown();
    void rowPicked();
    std::vector<ClickRow> selectedRows() const;

    Editor& editor_;
    std::function<int()> waveWidth_;
    ClickTableModel* model_;
    QTableView* table_;
    QDoubleSpinBox* filter_;
    QLabel* count_;
    std::vector<Subscription> subscriptions_;
    bool following_ = false; // the selection is being set to the shown span
};

} // namespace hush
