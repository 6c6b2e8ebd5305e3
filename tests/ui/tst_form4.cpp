// The main window as it starts: controls, menus, resizing, the method
// buttons, the About box, and the drawing procedures on the real surfaces.
#include "display/waveform.h"
#include "support/controls.h"
#include "support/fakeplatform.h"
#include "platform/qtplatform.h"
#include "support/loadedwindow.h"
#include "support/strokes.h"
#include "ui/form4.h"
#include "ui/surface.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTranslator>
#include <QTemporaryDir>
#include <QtTest>

using namespace hush;

namespace {

FrameArray noisyFrames(size_t n, uint32_t seed)
{
    FrameArray v(n);
    uint32_t s = seed;
    for (auto& f : v) {
        s = s * 1664525u + 1013904223u;
        f.left = int16_t(s >> 16);
        s = s * 1664525u + 1013904223u;
        f.right = int16_t(s >> 16);
    }
    v[n / 3] = {32767, -32768};
    v[n / 2] = {-32768, 32767};
    return v;
}

} // namespace

class TestForm4 : public QObject {
    Q_OBJECT
private slots:
    void startsEmpty()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Hushpad"));
        for (QLineEdit* t : {test::ui(w).Text2, test::ui(w).Text3, test::ui(w).Text4, test::ui(w).Text5}) QVERIFY(t->text().isEmpty());
        QVERIFY(test::ui(w).Text1->toPlainText().isEmpty());
        QVERIFY(!test::ui(w).Undo->isEnabled());
        QVERIFY(test::ui(w).Label16->isHidden());
        QVERIFY(test::ui(w).Option1_0->isChecked());
        QVERIFY(!test::ui(w).Option1_1->isChecked());
        QVERIFY(!test::ui(w).Option1_2->isChecked());
        QCOMPARE(test::ui(w).Combo2->currentText(), QStringLiteral("2(標準)"));
        QCOMPARE(test::ui(w).Combo1->currentText(), QStringLiteral("1"));
        QCOMPARE(w.editor().state().mag, QStringLiteral("1"));
        QCOMPARE(w.editor().state().view.scale, 0);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(test::ui(w).Picture1));
    }

    void controlsCarryTheirNamesAndTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("Command6") << "Command6" << "WAV出力" << QRect(240, 240, 975, 255);
        QTest::newRow("Command7") << "Command7" << "再生" << QRect(1200, 240, 615, 255);
        QTest::newRow("Label10") << "Label10" << "波形表示開始位置" << QRect(120, 720, 3255, 495);
        QTest::newRow("Label1") << "Label1" << "/44100" << QRect(2400, 960, 855, 255);
        QTest::newRow("Label2") << "Label2" << "スケール幅" << QRect(3480, 720, 1335, 495);
        QTest::newRow("Label13") << "Label13" << "演奏時間" << QRect(6000, 720, 1575, 495);
        QTest::newRow("Label16") << "Label16" << "Undo" << QRect(1800, 240, 495, 255);
        QTest::newRow("Option1_0") << "Option1_0" << "log使用" << QRect(120, 240, 975, 255);
        QTest::newRow("Option1_1") << "Option1_1" << "直前ｻﾝﾌﾟﾙ" << QRect(6960, 240, 1215, 255);
        QTest::newRow("Option1_2") << "Option1_2" << "補間" << QRect(7680, 840, 855, 255);
        QTest::newRow("Text5") << "Text5" << "" << QRect(3600, 960, 1095, 270);
        QTest::newRow("Picture2") << "Picture2" << "" << QRect(1320, 1440, 7095, 255);
        QTest::newRow("Picture3") << "Picture3" << "" << QRect(120, 1800, 8415, 135);
        QTest::newRow("Picture1") << "Picture1" << "" << QRect(120, 1920, 8415, 2775);
        QTest::newRow("Text1") << "Text1" << "" << QRect(120, 4800, 8415, 735);
    }
    void controlsCarryTheirNamesAndTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        test::FakePlatform fake;
        Form4 w(fake);
        auto* c = w.findChild<QWidget*>(name);
        QVERIFY2(c, qPrintable(name));
        QCOMPARE(c->geometry(), QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        if (auto* b = qobject_cast<QPushButton*>(c)) QCOMPARE(b->text(), text);
        if (auto* l = qobject_cast<QLabel*>(c)) QCOMPARE(l->text(), text);
        if (auto* r = qobject_cast<QRadioButton*>(c)) QCOMPARE(r->text(), text);
    }

    // Tab from the waveform visits every control that takes focus, in the
    // design order, ending in the log (where Tab is typed as text).
    void tabWalksTheDesignOrder()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
        const QStringList design = {"Picture1", "Text2", "Text3", "Text4",     "Text5",     "Command6", "Command7",
                                    "Combo1",   "Picture2", "Picture3", "Option1_0", "Option1_1",
                                    "Option1_2", "Combo2", "Text1"};
        // The named control that holds the focus, or owns the widget that does.
        auto focused = [&design] {
            for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
                if (design.contains(f->objectName())) return f->objectName();
            return QString();
        };
        QTRY_COMPARE(focused(), QStringLiteral("Picture1"));
        QStringList walked = {focused()};
        for (qsizetype i = 1; i < design.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focused();
        }
        QCOMPARE(walked, design);
    }

    // Every text of the window and the About box fits its design box in the
    // interface font: labels (the word-wrapped ones over their lines),
    // buttons inside their bevel, options beside their indicator, frame
    // titles above the controls they hold, and the menu bar in one row.
    void textsFitTheirBoxes()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::ui(w).seever->trigger();
        QWidget* about = w.aboutBox();
        QVERIFY(about);
        QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("IPAPGothic"));

        // The box a text is laid out in, given its room.
        auto laidOut = [](const QWidget* c, const QString& text, QSize room, int flags) {
            return QFontMetrics(c->font()).boundingRect(QRect(QPoint(0, 0), room), flags, text).size();
        };
        auto fits = [](QSize text, QSize box) { return text.width() <= box.width() && text.height() <= box.height(); };
        QStringList tooBig;
        int checked = 0;
        for (QWidget* top : {static_cast<QWidget*>(&w), about}) {
            for (QWidget* c : top->findChildren<QWidget*>()) {
                QSize text, box;
                if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty()) {
                    const int wrap = l->wordWrap() ? int(Qt::TextWordWrap) : 0;
                    box = l->contentsRect().size();
                    text = laidOut(l, l->text(), QSize(box.width(), 1000), wrap | int(l->alignment()));
                } else if (auto* b = qobject_cast<QPushButton*>(c)) {
                    box = b->size() - QSize(4, 4); // a 2 px bevel all round
                    text = laidOut(b, b->text(), QSize(1000, 1000), 0);
                } else if (auto* r = qobject_cast<QRadioButton*>(c)) {
                    const int indicator = r->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) +
                                          r->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
                    box = r->size() - QSize(indicator, 0);
                    text = laidOut(r, r->text(), QSize(1000, 1000), 0);
                } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
                    box = QSize(g->width(), 240 / 15); // above the controls inside, which start 240 twips down
                    text = laidOut(g, g->title(), QSize(1000, 1000), 0);
                } else {
                    continue;
                }
                ++checked;
                if (!fits(text, box))
                    tooBig << QStringLiteral("%1: %2x%3 in %4x%5")
                                  .arg(c->objectName())
                                  .arg(text.width())
                                  .arg(text.height())
                                  .arg(box.width())
                                  .arg(box.height());
            }
        }
        QVERIFY(checked >= 20);
        QVERIFY2(tooBig.isEmpty(), qPrintable(tooBig.join(QStringLiteral("; "))));

        const QList<QAction*> bar = w.menuBar()->actions();
        const QRect last = w.menuBar()->actionGeometry(bar.last());
        QCOMPARE(last.y(), w.menuBar()->actionGeometry(bar.first()).y());
        QVERIFY(last.right() < w.menuBar()->width());
        for (QMenu* m : {test::ui(w).WFILE, test::ui(w).NERASE}) QCOMPARE(m->font(), w.font());
    }

    void menusInOrder()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        QStringList top;
        for (QAction* a : w.menuBar()->actions()) top << a->objectName() + "=" + a->text();
        QCOMPARE(top, QStringList({"WFILE=ファイル", "NERASE=消去", "rewave=波形再表示", "rescale=スケール幅調整",
                                   "seever=バージョン情報", "NCLICK=クリック", "NLISTEN=試聴", "NVIEW=表示"}));
        QStringList file, erase;
        for (QAction* a : test::ui(w).WFILE->actions()) file << a->objectName() + "=" + a->text();
        for (QAction* a : test::ui(w).NERASE->actions()) erase << a->objectName() + "=" + a->text();
        QCOMPARE(file, QStringList({"WREAD=WAV読み込み", "WSAVE=WAV保存"}));
        QCOMPARE(erase, QStringList({"leftch=左ch", "rightch=右ch", "Undo=Undo"}));
        QCOMPARE(test::ui(w).Combo2->count(), 3);
        QCOMPARE(test::ui(w).Combo2->itemText(0), QStringLiteral("3(弱）"));
        QCOMPARE(test::ui(w).Combo2->itemText(2), QStringLiteral("1(強)"));
    }

    void resizeRules()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* client = w.centralWidget();
        // The design client size gives the design sizes.
        QCOMPARE(client->size(), QSize(577, 371));
        QCOMPARE(test::ui(w).Picture1->size(), QSize(561, 185));
        QCOMPARE(test::ui(w).Text1->y(), 320);

        // Shrinking below the minimum snaps back to it.
        w.resize(100, 100);
        QTRY_COMPARE(client->size(), QSize(577, 371));
        QCOMPARE(test::ui(w).Picture1->size(), QSize(561, 185));

        // Enlarging: the waveform takes the extra width and height; the
        // strip, the ruler with its panel and the log the extra width; the
        // log moves down. Nothing else moves or grows.
        QMap<QString, QRect> others;
        const auto controls = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* c : controls) others[c->objectName()] = c->geometry();
        w.resize(w.width() + 150, w.height() + 90);
        QTRY_COMPARE(client->size(), QSize(727, 461));
        QCOMPARE(test::ui(w).Picture1->geometry(), QRect(8, 128, 711, 275));
        QCOMPARE(test::ui(w).Picture3->geometry(), QRect(8, 120, 711, 9));
        QCOMPARE(test::ui(w).Picture2->geometry(), QRect(88, 96, 623, 17));
        QCOMPARE(test::ui(w).Label12->geometry(), QRect(80, 88, 639, 25));
        QCOMPARE(test::ui(w).Text1->geometry(), QRect(8, 410, 711, 49));
        QVERIFY(controls.size() >= 20);
        for (QWidget* c : controls) {
            static const QStringList grown = {"Picture1", "Picture2", "Picture3", "Label12", "Text1"};
            if (!grown.contains(c->objectName()))
                QVERIFY2(c->geometry() == others.value(c->objectName()), qPrintable(c->objectName()));
        }
    }

    // A window made larger, or maximized, draws the waveform, the ruler and
    // the selection mark again at once at their new size: what a fresh
    // redraw would draw, with the mark over the same frames.
    void largerWindowRedrawsAtOnce_data()
    {
        QTest::addColumn<bool>("maximize");
        QTest::newRow("dragged") << false;
        QTest::newRow("maximized") << true;
    }
    void largerWindowRedrawsAtOnce()
    {
        QFETCH(bool, maximize);
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTemporaryDir files;
        QVERIFY(test::loadFrames(w, files.path(), noisyFrames(300 * 100, 3), 100)); // 5 minutes
        w.editor().setView({0, 0, 2000, 100}, ViewBoxes::All);
        Surface* wave = test::ui(w).Picture1;
        // Frames 20 to 39 of the view selected by a drag from 20.2 % of the
        // width to 39.8 %; the mark spans the drag.
        w.editor().pressWave(20.2 / 100 * wave->widthTwips(), wave->widthTwips());
        w.editor().releaseWave(39.8 / 100 * wave->widthTwips(), wave->widthTwips());

        if (maximize) w.showMaximized();
        else w.resize(w.width() + 300, w.height() + 120);
        QTRY_VERIFY(wave->width() > 561 + 100);
        QTRY_COMPARE(test::ui(w).Picture2->width(), wave->width() - 88);
        const QImage waveNow = wave->image().copy();
        const QImage rulerNow = test::ui(w).Picture2->image().copy();
        QCOMPARE(waveNow, test::oneStrokePerFrame(w));
        w.timetable();
        QCOMPARE(rulerNow, test::ui(w).Picture2->image());

        const QImage strip = test::ui(w).Picture3->image();
        int first = -1, last = -1;
        for (int x = 0; x < strip.width(); ++x)
            if (strip.pixelColor(x, 0) == QColor(128, 128, 128)) {
                if (first < 0) first = x;
                last = x;
            }
        const double perFrame = wave->width() / 100.0;
        QVERIFY2(std::abs(first - 20.2 * perFrame) <= 1.5 && std::abs(last - 39.8 * perFrame) <= 1.5,
                 qPrintable(QStringLiteral("%1..%2 of %3").arg(first).arg(last).arg(strip.width())));
    }

    // The window opens where it was last closed, at that size, maximized if
    // it was; the first time at its design size, centred on the screen.
    void placeIsKept()
    {
        test::FakePlatform fake;
        QSize larger;
        {
            Form4 first(fake);
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            QCOMPARE(first.centralWidget()->size(), QSize(577, 371));
            QVERIFY((first.frameGeometry().center() - first.screen()->availableGeometry().center()).manhattanLength() <= 2);
            first.resize(first.width() + 200, first.height() + 100);
            QTRY_COMPARE(first.centralWidget()->width(), 777);
            larger = first.size();
            first.close();
        }
        QVERIFY(!fake.place.isEmpty());
        {
            Form4 second(fake);
            second.show();
            QVERIFY(QTest::qWaitForWindowExposed(&second));
            QCOMPARE(second.size(), larger);
            QCOMPARE(test::ui(second).Picture1->width(), 761);
            second.showMaximized();
            QTRY_VERIFY(second.isMaximized());
            second.close();
        }
        Form4 third(fake);
        third.show();
        QVERIFY(QTest::qWaitForWindowExposed(&third));
        QVERIFY(third.isMaximized());
    }

    // The real platform keeps the place in the user's settings file, here
    // one in a folder of the test's own.
    void placeIsKeptInTheSettings()
    {
        QTemporaryDir config;
        const QByteArray was = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QtPlatform platform;
        QCOMPARE(platform.windowPlace(), QByteArray());
        platform.keepWindowPlace(QByteArray("\x01\x02place", 7));
        QCOMPARE(QtPlatform().windowPlace(), QByteArray("\x01\x02place", 7));
        QVERIFY(QFile::exists(config.path() + "/hushpad/hushpad.conf"));
        qputenv("XDG_CONFIG_HOME", was);
    }

    // Exactly one of the three method buttons is selected after every click,
    // the one clicked; a second click keeps it selected.
    void methodButtonsAreCoupled()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        const QList<QRadioButton*> buttons = {test::ui(w).Option1_0, test::ui(w).Option1_1, test::ui(w).Option1_2};
        for (int clicked : {1, 1, 2, 0, 2, 2, 1, 0, 0}) {
            QTest::mouseClick(buttons[clicked], Qt::LeftButton);
            for (int i = 0; i < buttons.size(); ++i) QCOMPARE(buttons[i]->isChecked(), i == clicked);
        }
    }

    // At the design size the interpolation button, placed on the window
    // among the others, covers no other control.
    void interpolationButtonCoversNothing()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        QWidget* client = w.centralWidget();
        const QRect mine(test::ui(w).Option1_2->mapTo(client, QPoint(0, 0)), test::ui(w).Option1_2->size());
        int compared = 0;
        for (QWidget* c : client->findChildren<QWidget*>()) {
            // Popups (the lists of the combo boxes) lie in windows of their own.
            if (c == test::ui(w).Option1_2 || c->window() != &w || test::ui(w).Option1_2->isAncestorOf(c)) continue;
            const QRect theirs(c->mapTo(client, QPoint(0, 0)), c->size());
            QVERIFY2(!mine.intersects(theirs), qPrintable(c->objectName()));
            ++compared;
        }
        QVERIFY(compared >= 30);
    }

    void aboutBoxIsModelessAndSingle()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        test::ui(w).seever->trigger();
        QPointer<FrmAbout1> box = w.aboutBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->objectName(), QStringLiteral("frmAbout1"));
        QCOMPARE(box->windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(box->lblTitle->text(), QStringLiteral("Hushpad v1.06"));
        QCOMPARE(box->size(), QSize(382, 156));
        QVERIFY(box->cmdOK->isDefault());
        QVERIFY(!(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(box->windowFlags() & Qt::CustomizeWindowHint); // the hints above are the whole set
        // A dialog window of its own (off the task bar), so that it can outlive the main window.
        QCOMPARE(box->windowType(), Qt::Dialog);
        QVERIFY(!box->parentWidget());

        // The main window still works while it is open, and showing it again
        // brings the same box forward.
        QTest::mouseClick(test::ui(w).Option1_1, Qt::LeftButton);
        QVERIFY(test::ui(w).Option1_1->isChecked());
        test::ui(w).seever->trigger();
        QCOMPARE(w.aboutBox(), box.data());

        QTest::mouseClick(box->cmdOK, Qt::LeftButton);
        QTRY_VERIFY(!box); // closed and destroyed
        test::ui(w).seever->trigger();
        QVERIFY(w.aboutBox());
        QTest::keyClick(w.aboutBox(), Qt::Key_Escape);
        QTRY_VERIFY(!w.aboutBox());
    }

    // The program ends with its last window: closing the main window while the
    // About box is open leaves the box, and the program, running until the box
    // is closed too.
    void programEndsWithItsLastWindow()
    {
        test::FakePlatform fake;
        auto w = std::make_unique<Form4>(fake);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        test::ui(*w).seever->trigger();
        QPointer<FrmAbout1> box = w->aboutBox();
        QVERIFY(box);

        bool boxOutlivedWindow = false;
        QTimer::singleShot(0, w.get(), [&] {
            w->close();
            QTimer::singleShot(50, w.get(), [&] {
                boxOutlivedWindow = box && box->isVisible() && !w->isVisible();
                if (box) QTest::mouseClick(box->cmdOK, Qt::LeftButton);
            });
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0); // ended by the last window, not by the watchdog
        QVERIFY(boxOutlivedWindow);
        QVERIFY(!box);
    }

    // Qt's standard buttons speak the user's language; the window's own
    // texts stay Japanese in every locale.
    void standardButtonsSpeakTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("ja_JP") << "ja_JP" << "キャンセル";
        QTest::newRow("de_DE") << "de_DE" << "Abbrechen";
        QTest::newRow("C") << "C" << "Cancel";
    }
    void standardButtonsSpeakTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        QTranslator* t = installQtTranslations(QLocale(locale));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const QString shown = buttons.button(QDialogButtonBox::Cancel)->text();
        test::FakePlatform fake;
        Form4 w(fake);
        const QStringList own = {test::ui(w).Command6->text(), test::ui(w).WREAD->text(), test::ui(w).Frame3->title(), test::ui(w).Label11->text()};
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        QCOMPARE(shown, cancel);
        QCOMPARE(own, QStringList({"WAV出力", "WAV読み込み", "消去方法", "波形表示開始ダイレクト指定"}));
    }

    void linesDrawsGuideLines()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        const QImage img = test::ui(w).Picture1->image();
        const int H = test::ui(w).Picture1->heightTwips();
        auto row = [](double twips) { return display::pixelOf(twips); };
        QCOMPARE(img.pixelColor(10, row(H * 0.25)), QColor(255, 255, 255));
        QCOMPARE(img.pixelColor(10, row(H * 0.5)), QColor(255, 0, 0));
        QCOMPARE(img.pixelColor(10, row(H * 0.75)), QColor(255, 255, 255));
        QCOMPARE(img.pixelColor(10, 5), QColor(0, 0, 0));
        // wdraw and timetable with nothing loaded draw nothing.
        const QImage ruler = test::ui(w).Picture2->image().copy();
        w.wdraw();
        w.timetable();
        QCOMPARE(test::ui(w).Picture1->image(), img);
        QCOMPARE(test::ui(w).Picture2->image(), ruler);
    }

    void wdrawMatchesOneStrokePerFrame_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("mag");
        QTest::addColumn<QSize>("window");
        QTest::newRow("one frame") << 100 << 10 << 1 << "1" << QSize();
        QTest::newRow("fewer frames than columns") << 1000 << 0 << 200 << "1" << QSize();
        QTest::newRow("one second") << 50000 << 3 << 44100 << "1" << QSize();
        QTest::newRow("one second x10") << 50000 << 0 << 44100 << "10" << QSize();
        QTest::newRow("odd width x2") << 20000 << 77 << 12345 << "2" << QSize(913, 533);
        QTest::newRow("x5 wide window") << 20000 << 0 << 20000 << "5" << QSize(1201, 640);
        QTest::newRow("runs past the end") << 3000 << 2500 << 1000 << "1" << QSize();
    }
    void wdrawMatchesOneStrokePerFrame()
    {
        QFETCH(int, frames);
        QFETCH(int, start);
        QFETCH(int, scale);
        QFETCH(QString, mag);
        QFETCH(QSize, window);
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        if (window.isValid()) w.resize(window);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTemporaryDir files;
        QVERIFY(test::loadFrames(w, files.path(), noisyFrames(size_t(frames), uint32_t(frames)),
                                 uint32_t(std::min(frames, 44100))));
        test::ui(w).Combo1->setCurrentText(mag);
        w.Combo1_Click();
        w.editor().setView({0, 0, start, scale}, ViewBoxes::All);
        QCOMPARE(test::ui(w).Picture1->image(), test::oneStrokePerFrame(w));
    }

    void timetableDrawsTicksAndMinutes()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.show();
        QTemporaryDir files;
        QVERIFY(test::loadFrames(w, files.path(), FrameArray(205 * 100), 100)); // 3 min 25 s
        w.editor().setView({0, 0, 0, 0}, ViewBoxes::None);
        test::ui(w).Picture2->clear();
        const QImage blank = test::ui(w).Picture2->image().copy();
        w.timetable();
        QCOMPARE(test::ui(w).Picture2->image(), blank); // scale 0: untouched
        w.editor().setView({0, 0, 0, 44100}, ViewBoxes::None);
        const QImage img = test::ui(w).Picture2->image();
        const int c = 7095 / 205;
        const QColor grey(128, 128, 128);
        QCOMPARE(img.pixelColor(display::pixelOf(10 * c), 0), grey);
        QCOMPARE(img.pixelColor(display::pixelOf(10 * c), display::pixelOf(127)), grey);
        // A short tick ends at half height; a long one runs to the bottom.
        QVERIFY(img.pixelColor(display::pixelOf(10 * c), img.height() - 1) != grey);
        QCOMPARE(img.pixelColor(display::pixelOf(30 * c), img.height() - 1), grey);
        // The minute's text in cyan, its edges smoothed into the black.
        bool cyan = false;
        for (int y = 0; y < img.height() && !cyan; ++y)
            for (int x = display::pixelOf(60 * c - 90); x < display::pixelOf(60 * c + 200) && !cyan; ++x) {
                const QColor p = img.pixelColor(x, y);
                cyan = p.red() == 0 && p.green() == p.blue() && p.green() >= 160;
            }
        QVERIFY(cyan);
    }

    void readviewRefusesUnreadableText()
    {
        test::FakePlatform fake;
        Form4 w(fake);
        w.editor().setView({1, 2, 3, 4}, ViewBoxes::All);
        QCOMPARE(test::ui(w).Text5->text(), QStringLiteral("4"));
        test::ui(w).Text4->setText(QStringLiteral("abc"));
        test::ui(w).rewave->trigger();
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].title, QStringLiteral("Hushpad"));
        QCOMPARE(w.editor().state().view, (View{1, 2, 3, 4}));
        test::ui(w).Text4->setText(QStringLiteral("7"));
        test::ui(w).Text5->setText(QStringLiteral("3.5"));
        test::ui(w).rewave->trigger();
        QCOMPARE(w.editor().state().view, (View{1, 2, 7, 4}));
        QCOMPARE(test::ui(w).Text5->text(), QStringLiteral("3.5")); // the boxes keep what was typed
    }

    // The window paints what the editor announces, whoever gave the command:
    // an erase and an Undo given to the editor directly switch Undo and its
    // audition and, at the end of the pass of the event loop, redraw the
    // waveform; a view set there fills the boxes.
    void followsTheEditor()
    {
        test::FakePlatform fake;
        QTemporaryDir files;
        fake.exeFolder = files.path();
        Form4 w(fake);
        w.show();
        QVERIFY(test::loadFrames(w, files.path(), noisyFrames(20000, 7), 10000));
        const test::Controls c = test::ui(w);
        w.editor().setView({0, 0, 100, 500}, ViewBoxes::All);
        QCOMPARE(c.Text4->text(), QStringLiteral("100"));
        QCOMPARE(c.Text5->text(), QStringLiteral("500"));
        const QImage before = c.Picture1->image().copy();
        QCOMPARE(w.editor().erase(Channel::Left, EraseChoice{edit::Method::Hold, QString()}), EraseResult::Erased);
        QVERIFY(c.Undo->isEnabled() && c.auditionbefore->isEnabled());
        QVERIFY(c.Text1->toPlainText().contains(QStringLiteral("直前サンプルで消去しました")));
        QTRY_VERIFY(c.Picture1->image() != before);
        QCOMPARE(c.Picture1->image(), test::oneStrokePerFrame(w));
        QCOMPARE(w.editor().undo(), UndoResult::Undone);
        QVERIFY(!c.Undo->isEnabled() && !c.auditionbefore->isEnabled());
        QTRY_COMPARE(c.Picture1->image(), before);
    }

    // Open, save and undo answer the platform's standard keys, which their
    // menus show; a disabled Undo takes no key.
    void standardKeysTriggerTheirItems()
    {
        test::FakePlatform fake;
        QTemporaryDir files;
        fake.exeFolder = files.path();
        Form4 w(fake);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const test::Controls c = test::ui(w);
        const struct {
            QAction* item;
            QKeySequence::StandardKey key;
            Qt::Key letter;
        } items[] = {{c.WREAD, QKeySequence::Open, Qt::Key_O},
                     {c.WSAVE, QKeySequence::Save, Qt::Key_S},
                     {c.Undo, QKeySequence::Undo, Qt::Key_Z}};
        for (const auto& it : items) {
            QCOMPARE(it.item->shortcuts(), QKeySequence::keyBindings(it.key));
            QVERIFY(it.item->shortcuts().contains(QKeySequence(Qt::ControlModifier | it.letter)));
            QVERIFY(!it.item->shortcut().toString(QKeySequence::NativeText).isEmpty());
        }

        QSignalSpy opened(c.WREAD, &QAction::triggered);
        QSignalSpy saved(c.WSAVE, &QAction::triggered);
        QSignalSpy undone(c.Undo, &QAction::triggered);
        QTest::keyClick(c.Picture1, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(fake.dialogs.size(), 1);
        QVERIFY(!fake.dialogs[0].save);
        QTest::keyClick(c.Picture1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 0);

        const FrameArray frames = noisyFrames(20000, 3);
        QVERIFY(test::loadFrames(w, files.path(), frames, 10000));
        QTest::keyClick(c.Picture1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(saved.size(), 1);
        QVERIFY(fake.dialogs.last().save);
        c.leftch->trigger();
        QVERIFY(w.editor().recording().wavdata() != frames);
        QTest::keyClick(c.Picture1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 1);
        QVERIFY(w.editor().recording().wavdata() == frames);
        QVERIFY(!c.Undo->isEnabled());
    }
};

QTEST_MAIN(TestForm4)
#include "tst_form4.moc"
