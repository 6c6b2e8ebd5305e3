// The click list through the real windows: opened by L beside the main
// window, its rows and states after each command, the row that follows N
// and B, the commands its keys give, the sort by a header, the severity
// colours and the label file.
#include "editor/clicklabels.h"
#include "editor/clickrows.h"
#include "support/clickedmusic.h"
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "support/loadedwindow.h"
#include "ui/clicklist.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;
using namespace hush::test;

namespace {

const std::vector<Planted> kPlanted = {{Channel::Left, 20000, 3},  {Channel::Right, 60000, 12},
                                       {Channel::Left, 100000, 30}, {Channel::Right, 140000, 6},
                                       {Channel::Left, 170000, 9}};

struct Window {
    FakePlatform platform;
    Form4 form{platform};
    QTemporaryDir files;
    ClickList* list = nullptr;

    explicit Window(bool opened = true, int seconds = 5, const std::vector<Planted>& planted = kPlanted)
    {
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form)) qFatal("window not active");
        if (!loadFrames(form, files.path(), clickedMusic(seconds, planted), 44100)) qFatal("recording not loaded");
        QTRY_VERIFY(scanned());
        if (opened) open();
    }
    void open()
    {
        ui(form).Picture1->setFocus();
        QTest::keyClick(ui(form).Picture1, Qt::Key_L);
        list = form.findChild<ClickList*>(QStringLiteral("ClickList"));
    }
    bool scanned() const { return form.editor().settled(); }
    QTableView* table() const { return list->findChild<QTableView*>(QStringLiteral("ClickTable")); }
    QString cell(int row, int col) const { return table()->model()->index(row, col).data().toString(); }
    QStringList states() const
    {
        QStringList s;
        for (int r = 0; r < table()->model()->rowCount(); ++r) s << cell(r, 4);
        return s;
    }
    QString count() const { return list->findChild<QLabel*>(QStringLiteral("ClickCount"))->text(); }
    void pick(std::initializer_list<int> rows)
    {
        table()->clearSelection();
        for (int r : rows)
            table()->selectionModel()->select(table()->model()->index(r, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void key(Qt::Key k)
    {
        QTest::keyClick(table(), k);
    }
    void clickHeader(RowColumn c)
    {
        QHeaderView* h = table()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(int(c)) + 4, h->height() / 2));
    }
    QList<double> scores() const
    {
        QList<double> s;
        for (int r = 0; r < table()->model()->rowCount(); ++r) s << cell(r, 3).toDouble();
        return s;
    }
};

} // namespace

class TestClickList : public QObject {
    Q_OBJECT
private slots:
    // A tool window beside the main one, which keeps its input and layout.
    void opensBesideTheWindow()
    {
        Window w;
        QVERIFY(w.list && w.list->isVisible());
        QCOMPARE(w.list->windowTitle(), QStringLiteral("クリック一覧"));
        QVERIFY(w.list->isWindow() && !w.list->isModal());
        QCOMPARE(w.list->windowFlags() & Qt::Tool, Qt::Tool);
        const auto& cs = w.form.editor().clicks().candidates();
        QCOMPARE(w.table()->model()->rowCount(), int(cs.size()));
        QStringList heads;
        for (int c = 0; c < 5; ++c) heads << w.table()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(heads, QStringList({"位置", "ch", "長さ", "強さ", "状態"}));
        QCOMPARE(w.cell(0, 0), QStringLiteral("0:00 (%1)").arg(cs[0].start));
        QCOMPARE(w.cell(0, 1), QStringLiteral("左"));
        QCOMPARE(w.cell(0, 2), QString::number(cs[0].length));
        QCOMPARE(w.states(), QStringList(int(cs.size()), QStringLiteral("候補")));
        QCOMPARE(w.count(), QStringLiteral("修復済み 0 / 候補 %1").arg(cs.size()));
        // The main window still takes N while the list is open.
        ui(w.form).nextclick->trigger();
        QCOMPARE(w.table()->currentIndex().row(), 0);
    }

    // Opening the list, and its table taking the key, leave the main view
    // and its selection as they were.
    void openingKeepsTheView()
    {
        Window w(false);
        Editor& e = w.form.editor();
        const int width = ui(w.form).Picture1->widthTwips();
        e.setView(View{0, 2, 0, 256}, ViewBoxes::All);
        e.pressWave(width / 4, width);
        e.releaseWave(width / 2, width);
        const View view = e.state().view;
        const auto selected = std::pair(e.state().selidx1, e.state().selidx2);
        w.open();
        QVERIFY(QTest::qWaitForWindowActive(w.list));
        w.table()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(e.state().view, view);
        QCOMPARE(std::pair(e.state().selidx1, e.state().selidx2), selected);
        // A row the user picks is still shown.
        w.table()->selectRow(1);
        QVERIFY(e.state().view != view);
    }

    // The selected row follows N and B; a picked row is shown as N shows it.
    void selectionFollowsNAndB()
    {
        Window w;
        ui(w.form).nextclick->trigger();
        ui(w.form).nextclick->trigger();
        QCOMPARE(w.table()->currentIndex().row(), 1);
        const View second = w.form.editor().state().view;
        ui(w.form).nextclick->trigger();
        ui(w.form).prevclick->trigger();
        QCOMPARE(w.table()->currentIndex().row(), 1);
        ui(w.form).nextclick->trigger();
        w.table()->selectRow(1);
        QCOMPARE(w.form.editor().state().view, second);
        QCOMPARE(ui(w.form).NCLICK->title(), QStringLiteral("クリック(2/%1)").arg(w.form.editor().clicks().candidates().size()));
    }

    // R on two rows repairs both as one step; Delete sets one aside, which
    // すべて修復 passes by; U reverts; Undo takes back the whole step.
    void commandsChangeTheRows()
    {
        Window w;
        const int n = w.table()->model()->rowCount();
        w.pick({0, 2});
        w.key(Qt::Key_R);
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.table()->model()->rowCount(), n);
        QCOMPARE(w.states().count(QStringLiteral("修復済み")), 2);
        QCOMPARE(w.count(), QStringLiteral("修復済み 2 / 候補 %1").arg(n - 2));
        QVERIFY(ui(w.form).Text1->toPlainText().endsWith(QStringLiteral("2個のクリックを補間で修復しました\n")));

        const int aside = w.states().indexOf(QStringLiteral("候補"));
        w.pick({aside});
        w.key(Qt::Key_Delete);
        QCOMPARE(w.cell(aside, 4), QStringLiteral("除外"));
        ui(w.form).repairall->trigger();
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.states().count(QStringLiteral("除外")), 1);
        QCOMPARE(w.states().count(QStringLiteral("候補")), 0);
        QCOMPARE(w.states().count(QStringLiteral("修復済み")), n - 1);

        // Reverting the first row's repair says it was no click: its
        // candidate comes back set aside, and Delete makes it a candidate
        // again. Undo still takes back the later step, until one of its
        // repairs is reverted.
        w.pick({0});
        w.key(Qt::Key_U);
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.states().count(QStringLiteral("修復済み")), n - 2);
        QCOMPARE(w.cell(0, 4), QStringLiteral("除外"));
        ui(w.form).repairall->trigger();
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.cell(0, 4), QStringLiteral("除外"));
        w.pick({0});
        w.key(Qt::Key_Delete);
        QCOMPARE(w.cell(0, 4), QStringLiteral("候補"));
        QVERIFY(ui(w.form).Undo->isEnabled());
        w.pick({int(w.states().lastIndexOf(QStringLiteral("修復済み")))});
        w.key(Qt::Key_U);
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.states().count(QStringLiteral("修復済み")), n - 3);
        QVERIFY(!ui(w.form).Undo->isEnabled());

        // A filter by minimum score leaves out the weaker rows, and the
        // count counts what it shows.
        auto* filter = w.list->findChild<QDoubleSpinBox*>(QStringLiteral("ClickFilter"));
        filter->setValue(1000);
        QCOMPARE(w.table()->model()->rowCount(), 0);
        QCOMPARE(w.count(), QStringLiteral("修復済み 0 / 候補 0"));
        filter->setValue(0);

        // A manual erase is listed as 手動.
        w.form.editor().setView(View{0, 4, 0, 100}, ViewBoxes::All);
        ui(w.form).rightch->trigger();
        QTRY_VERIFY(w.scanned());
        QVERIFY(w.states().contains(QStringLiteral("手動")));
    }

    // A click on a header sorts by that column, a second one the other way
    // round; the order holds while the rows change.
    void headersSortAndTheSortHolds()
    {
        Window w;
        const int n = w.table()->model()->rowCount();
        QVERIFY(n >= 4);
        w.clickHeader(RowColumn::Score);
        QList<double> s = w.scores();
        QVERIFY(std::is_sorted(s.begin(), s.end()));
        w.clickHeader(RowColumn::Score);
        s = w.scores();
        QVERIFY(std::is_sorted(s.rbegin(), s.rend()));
        QVERIFY(s.first() > s.last());

        // The strongest repaired: still first, now 修復済み, in the same order.
        w.pick({0});
        w.key(Qt::Key_R);
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.cell(0, 4), QStringLiteral("修復済み"));
        QCOMPARE(w.scores(), s);

        w.clickHeader(RowColumn::State);
        QCOMPARE(w.cell(n - 1, 4), QStringLiteral("修復済み"));
        w.clickHeader(RowColumn::Position);
        const auto& rows = w.list->model().rows();
        QVERIFY(std::is_sorted(rows.begin(), rows.end(), [](const ClickRow& a, const ClickRow& b) { return a.start < b.start; }));
    }

    // Candidates are coloured in four bands a reader tells apart, which the
    // strength's header and each candidate's tooltip spell out.
    void severityColoursTellApart()
    {
        ClickTableModel model;
        std::vector<ClickRow> rows;
        for (float score : {12.0f, 45.0f, 90.0f, 400.0f})
            rows.push_back({Channel::Left, int64_t(rows.size()), 4, score, RowState::Candidate, rows.size()});
        model.setRows(rows, 44100);
        QList<QColor> colours;
        for (int r = 0; r < 4; ++r) colours << model.index(r, 3).data(Qt::BackgroundRole).value<QColor>();
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                const double d = std::hypot(colours[a].red() - colours[b].red(), colours[a].green() - colours[b].green(),
                                            colours[a].blue() - colours[b].blue());
                QVERIFY2(d >= 40, qPrintable(QStringLiteral("bands %1 and %2").arg(a).arg(b)));
            }
        const QString bands = model.headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString();
        for (const char* edge : {"30未満", "30〜60", "60〜120", "120以上"}) QVERIFY2(bands.contains(QString::fromUtf8(edge)), qPrintable(bands));
        QCOMPARE(model.index(2, 0).data(Qt::ToolTipRole).toString(), bands);
    }

    // Two commands in one pass of the event loop: the rows are built once,
    // at its end, with both repairs.
    void onePassRebuildsOnce()
    {
        Window w;
        Editor& e = w.form.editor();
        const std::vector<ClickCandidate> cs = e.clicks().candidates();
        QVERIFY(cs.size() >= 2);
        QSignalSpy rebuilt(w.table()->model(), &QAbstractItemModel::modelReset);
        QCOMPARE(e.repairAll(std::vector{cs[0]}), EraseResult::Erased);
        QCOMPARE(e.repairAll(std::vector{cs[1]}), EraseResult::Erased);
        QCOMPARE(rebuilt.count(), 0);
        QTRY_VERIFY(w.scanned());
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(w.states().count(QStringLiteral("修復済み")), 2);
    }

    // Right after すべて修復 whose rescan still runs (its stretch is longer
    // than a rescan done at once), the rows show the repairs and no
    // candidate that the repairs replaced.
    void rowsChangeWithTheRepair()
    {
        Window w(true, 14, {{Channel::Left, 20000, 3}, {Channel::Right, 300000, 8}, {Channel::Left, 560000, 6}});
        const int n = w.table()->model()->rowCount();
        QVERIFY(n >= 3);
        ui(w.form).repairall->trigger();
        QCoreApplication::sendPostedEvents(); // the end of the pass: the change is told
        QVERIFY(!w.form.editor().clicks().complete());
        QCOMPARE(w.states(), QStringList(n, QStringLiteral("修復済み")));
        QCOMPARE(w.count(), QStringLiteral("修復済み %1 / 候補 0").arg(n));
        QTRY_VERIFY(w.scanned());
        QCOMPARE(w.states(), QStringList(n, QStringLiteral("修復済み")));
    }

    // ラベル書き出し... writes the rows shown, in position order, as a
    // label file named in the save dialog; a file that cannot be written is
    // told, and nothing is left of it.
    void exportsTheRowsAsLabels()
    {
        Window w;
        auto* button = w.list->findChild<QPushButton*>(QStringLiteral("exportlabels"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("ラベル書き出し..."));
        w.pick({1});
        w.key(Qt::Key_R);
        QTRY_VERIFY(w.scanned());
        w.clickHeader(RowColumn::Score);
        const QString path = w.files.filePath(QStringLiteral("labels.txt"));
        w.platform.saveAnswers << path;
        button->click();
        QCOMPARE(w.platform.dialogs.last().startName, w.files.filePath(QStringLiteral("recording.txt")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), w.table()->model()->rowCount());
        std::vector<ClickRow> inOrder = w.list->model().rows();
        std::sort(inOrder.begin(), inOrder.end(), [](const ClickRow& a, const ClickRow& b) { return a.start < b.start; });
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList fields = lines[i].split(u'\t');
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields[0], QString::number(double(inOrder[size_t(i)].start) / 44100, 'f', 6));
            QCOMPARE(fields[2], labelText(inOrder[size_t(i)]));
        }
        QCOMPARE(lines.filter(QStringLiteral("修復済み")).size(), 1);

        w.platform.saveAnswers << w.files.filePath(QStringLiteral("missing/labels.txt"));
        button->click();
        QVERIFY(w.platform.messages.last().text.startsWith(QStringLiteral("ラベルファイルを書き出せませんでした。")));
    }
};

QTEST_MAIN(TestClickList)
#include "tst_clicklist.moc"
