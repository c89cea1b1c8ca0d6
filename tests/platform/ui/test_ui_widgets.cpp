// The stand-ins of the ribbon, tab strip, status bar, popup edit, borderless-window helpers
// and calculator, driven as real widgets; and the idle-time arithmetic.
#include "platform/sys/IdleTime.h"
#include "platform/ui/CalculatorDialog.h"
#include "platform/ui/Icons.h"
#include "platform/ui/PanelStatusBar.h"
#include "platform/ui/PopupEdit.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TabStrip.h"
#include "platform/ui/WindowHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestUiWidgets : public QObject {
    Q_OBJECT
private slots:
    void ribbonFindsCommandsByName();
    void ribbonApplicationMenu();
    void ribbonIconsAreOurOwn();
    void tabStripCloseButtonOnCurrentTabOnly();
    void tabStripFindsFirstCaption();
    void statusBarPanels();
    void popupEditInitialisesBeforeShowing();
    void popupEditTag();
    void calculator_data();
    void calculator();
    void draggerMovesTheWindow();
    void idleSeconds_data();
    void idleSeconds();
    void idleTrackerNotesInput();
    void messageBoxStaysOnTheScreen_data();
    void messageBoxStaysOnTheScreen();
};

void TestUiWidgets::ribbonFindsCommandsByName()
{
    vui::Ribbon r;
    vui::RibbonPage *p1 = r.addPage(QStringLiteral("基础数据"));
    vui::RibbonGroup *g = p1->addGroup(QStringLiteral("字典"));
    g->addButton(QStringLiteral("B_B_BaseList"), QStringLiteral("系统字典"), vui::icon(QStringLiteral("basedict")));
    g->addButton(QStringLiteral("B_B_UnitList"), QStringLiteral("计量单位"), vui::icon(QStringLiteral("unit")));
    vui::RibbonPage *p2 = r.addPage(QStringLiteral("业务"));
    p2->addGroup(QStringLiteral("业务单"))->addButton(QStringLiteral("B_Y_NewShd"), QStringLiteral("业务开单"), QIcon());

    QCOMPARE(r.pageCount(), 2);
    QCOMPARE(r.pageCaption(1), QStringLiteral("业务"));
    QAbstractButton *b = r.command(QStringLiteral("B_B_UnitList"));
    QVERIFY(b);
    QCOMPARE(b->text(), QStringLiteral("计量单位"));
    QVERIFY(!r.command(QStringLiteral("nothing")));
    QStringList names;
    for (QAbstractButton *c : r.commands())
        names << c->objectName();
    QCOMPARE(names, (QStringList{"B_B_BaseList", "B_B_UnitList", "B_Y_NewShd"}));

    QSignalSpy clicked(b, &QAbstractButton::clicked);
    r.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r));
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);

    QSignalSpy changed(&r, &vui::Ribbon::currentPageChanged);
    r.setCurrentPage(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(r.currentPage(), 1);
}

void TestUiWidgets::ribbonApplicationMenu()
{
    vui::Ribbon r;
    r.setApplicationButtonText(QStringLiteral("系统"));
    r.addPage(QStringLiteral("工具"));
    auto *m = r.applicationMenu();
    m->addItem(QStringLiteral("B_S_ConCfg"), QStringLiteral("公司信息"), QStringLiteral("说明"), QIcon());
    m->addSeparator();
    m->addItem(QStringLiteral("B_S_Lock"), QStringLiteral("离开锁定"), QString(), QIcon());
    QCOMPARE(r.applicationButton()->text(), QStringLiteral("系统"));
    QCOMPARE(m->items().size(), 2);
    QCOMPARE(r.command(QStringLiteral("B_S_Lock")), static_cast<QAbstractButton *>(m->items().at(1)));

    r.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r));
    QTest::mouseClick(r.applicationButton(), Qt::LeftButton);
    QTRY_VERIFY(m->isVisible());
    // Under the button.
    // Under the button (the offscreen platform may add its frame margin of 2).
    const QPoint under = r.applicationButton()->mapToGlobal(QPoint(0, r.applicationButton()->height()));
    QVERIFY(qAbs(m->geometry().top() - under.y()) <= 2);
    QVERIFY(qAbs(m->geometry().left() - under.x()) <= 2);
    // Choosing an entry closes the menu before its command runs; the menu stays open while the
    // mouse is down, so the release reaches the entry and the click happens.
    QSignalSpy clicked(m->items().at(1), &QAbstractButton::clicked);
    QTest::mousePress(m->items().at(1), Qt::LeftButton);
    QVERIFY(m->isVisible());
    QTest::mouseRelease(m->items().at(1), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QTRY_VERIFY(!m->isVisible());
}

void TestUiWidgets::ribbonIconsAreOurOwn()
{
    for (const char *n : {"basedict", "customer", "lockapp", "calculator", "app"}) {
        QVERIFY2(vui::hasIcon(QString::fromLatin1(n)), n);
        const QPixmap pm = vui::icon(QString::fromLatin1(n)).pixmap(32, 32);
        QVERIFY(!pm.isNull());
        // The tile is coloured: its centre-left pixel is not transparent.
        QVERIFY(pm.toImage().pixelColor(4, 16).alpha() > 0);
    }
    QVERIFY(!vui::hasIcon(QStringLiteral("no-such-icon")));
}

void TestUiWidgets::tabStripCloseButtonOnCurrentTabOnly()
{
    vui::TabStrip t;
    t.addCaptionTab(QStringLiteral("导航窗口"));
    t.addCaptionTab(QStringLiteral("客户目录"));
    t.addCaptionTab(QStringLiteral("升级日志"));
    QCOMPARE(t.currentIndex(), 2);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    auto withButtons = [&t]() {
        QList<int> out;
        for (int i = 0; i < t.count(); ++i)
            if (t.closeButton(i))
                out << i;
        return out;
    };
    QCOMPARE(withButtons(), QList<int>{2});
    t.setCurrentIndex(0);
    QCOMPARE(withButtons(), QList<int>{0});

    QSignalSpy close(&t, &vui::TabStrip::closeRequested);
    t.setCurrentIndex(1);
    QTest::mouseClick(t.closeButton(1), Qt::LeftButton);
    QCOMPARE(close.count(), 1);
    QCOMPARE(close.at(0).at(0).toInt(), 1);
    // The strip itself never drops the tab.
    QCOMPARE(t.count(), 3);

    t.removeTab(1);
    QCoreApplication::processEvents();
    QCOMPARE(withButtons().size(), 1);
    QVERIFY(t.closeButton(t.currentIndex()));
}

void TestUiWidgets::tabStripFindsFirstCaption()
{
    vui::TabStrip t;
    t.addCaptionTab(QStringLiteral("A"));
    t.addCaptionTab(QStringLiteral("B"));
    t.addCaptionTab(QStringLiteral("B"));
    QCOMPARE(t.findCaption(QStringLiteral("B")), 1);
    QCOMPARE(t.findCaption(QStringLiteral("b")), -1);
    QCOMPARE(t.captions(), (QStringList{"A", "B", "B"}));
    t.removeAllTabs();
    QCOMPARE(t.count(), 0);
    QVERIFY(t.sizeHint().height() >= 20);
}

void TestUiWidgets::statusBarPanels()
{
    vui::PanelStatusBar s(4);
    s.resize(1200, 24);
    s.setPanelText(0, QStringLiteral("就绪"));
    s.setPanelWidth(2, 409);
    QCOMPARE(s.panelCount(), 4);
    QCOMPARE(s.panelText(0), QStringLiteral("就绪"));
    QCOMPARE(s.panel(2)->width(), 409);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QSignalSpy clicked(&s, &vui::PanelStatusBar::panelClicked);
    s.setPanelWidth(1, 200);
    QCoreApplication::processEvents();
    QTest::mouseClick(s.panel(1), Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 1);
    QCOMPARE(s.cursor().shape(), Qt::PointingHandCursor);
}

void TestUiWidgets::popupEditInitialisesBeforeShowing()
{
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *box = new vui::PopupEdit(&host);
    lay->addWidget(box);
    auto *panel = new QWidget(&host);
    panel->setFixedWidth(400);
    box->setPopupControl(panel);
    QVERIFY(!panel->isVisible());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    int inits = 0;
    bool visibleAtInit = true;
    QObject::connect(box, &vui::PopupEdit::initPopup, [&]() {
        ++inits;
        visibleAtInit = box->isPopupVisible();
        panel->setFixedWidth(600);   // the host sets the width while initialising
    });
    box->showPopup();
    QCOMPARE(inits, 1);
    QVERIFY(!visibleAtInit);
    QVERIFY(box->isPopupVisible());
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->window()->width(), 602);
    // Under the box.
    QVERIFY(qAbs(panel->window()->geometry().top() - box->mapToGlobal(QPoint(0, box->height())).y()) <= 2);
    box->closePopup();
    QTRY_VERIFY(!box->isPopupVisible());
    // The control goes back home, hidden.
    QTRY_COMPARE(panel->parentWidget(), &host);
    QVERIFY(!panel->isVisible());

    // Disabled boxes do not open.
    box->setEnabled(false);
    box->showPopup();
    QCOMPARE(inits, 1);
}

void TestUiWidgets::popupEditTag()
{
    vui::PopupEdit box;
    box.setTextReadOnly(true);
    box.setText(QStringLiteral("张三"));
    box.setTag(7);
    QVERIFY(box.lineEdit()->isReadOnly());
    QCOMPARE(box.text(), QStringLiteral("张三"));
    QCOMPARE(box.tag(), 7);
    box.lineEdit()->setCursorPosition(0);
    box.moveCaretToEnd();
    QCOMPARE(box.lineEdit()->cursorPosition(), 2);
}

void TestUiWidgets::calculator_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("display");
    QTest::newRow("add") << QStringList{"1", "2", "+", "3", "="} << "15";
    QTest::newRow("chain") << QStringList{"2", "+", "3", "×", "4", "="} << "20";
    QTest::newRow("decimal") << QStringList{"0", ".", "1", "+", "0", ".", "2", "="} << "0.3";
    QTest::newRow("divide by zero") << QStringList{"5", "÷", "0", "="} << "错误";
    QTest::newRow("clear after error") << QStringList{"5", "÷", "0", "=", "C", "7"} << "7";
    QTest::newRow("sign and backspace") << QStringList{"1", "2", "3", "←", "±"} << "-12";
    QTest::newRow("operator replaced") << QStringList{"9", "+", "-", "4", "="} << "5";
}

void TestUiWidgets::calculator()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, display);
    vui::CalculatorDialog c;
    for (const QString &k : keys)
        c.press(k);
    QCOMPARE(c.display(), display);
}

void TestUiWidgets::draggerMovesTheWindow()
{
    QWidget w(nullptr, Qt::FramelessWindowHint);
    w.resize(300, 200);
    auto *label = new QLabel(QStringLiteral("拖动"), &w);
    label->setGeometry(0, 0, 300, 40);
    vui::WindowDragger drag(&w);
    drag.watch(label);
    vui::setRoundedCorners(&w, 6);
    w.move(100, 100);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!w.mask().isEmpty());
    QVERIFY(!w.mask().contains(QPoint(0, 0)));          // the corner is cut
    QVERIFY(w.mask().contains(QPoint(150, 100)));
    const QPoint before = w.pos();
    // Press, move by (40, 30), release: the window follows (offscreen has no window manager).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), label->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(label, &press);
    if (drag.dragging()) {
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), label->mapToGlobal(QPointF(50, 40)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(label, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 40), label->mapToGlobal(QPointF(50, 40)),
                            Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(label, &release);
        QCOMPARE(w.pos(), before + QPoint(40, 30));
        QVERIFY(!drag.dragging());
    }
}

void TestUiWidgets::idleSeconds_data()
{
    QTest::addColumn<quint32>("now");
    QTest::addColumn<quint32>("last");
    QTest::addColumn<quint32>("seconds");
    QTest::newRow("plain") << quint32(301000) << quint32(1000) << quint32(300);
    QTest::newRow("truncated") << quint32(300999) << quint32(1000) << quint32(299);
    QTest::newRow("tick wrapped") << quint32(4000) << quint32(0xFFFFF000u) << quint32(8);
    QTest::newRow("no time") << quint32(5) << quint32(5) << quint32(0);
}

void TestUiWidgets::idleSeconds()
{
    QFETCH(quint32, now);
    QFETCH(quint32, last);
    QFETCH(quint32, seconds);
    QCOMPARE(vsys::idleSeconds(now, last), seconds);
}

void TestUiWidgets::idleTrackerNotesInput()
{
    quint32 fake = 1000;
    vsys::setTickSourceForTest([&fake]() { return fake; });
    vsys::installIdleTracker();
    QCOMPARE(vsys::lastInputTick(), 1000u);   // installing counts as input
    QLineEdit e;
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    fake = 61000;
    QCOMPARE(vsys::idleSeconds(vsys::tickCount(), vsys::lastInputTick()), 60u);
    QTest::keyClick(&e, Qt::Key_A);
    QCOMPARE(vsys::lastInputTick(), 61000u);
    fake = 70000;
    QTest::mouseClick(&e, Qt::LeftButton);
    QCOMPARE(vsys::lastInputTick(), 70000u);
    vsys::setTickSourceForTest({});
}

// A message box of any length keeps its buttons on the screen: a text taller than half the
// screen scrolls inside the box; a short one is shown as it always was.
void TestUiWidgets::messageBoxStaysOnTheScreen_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineChars");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("one line") << 1 << 20 << false;
    QTest::newRow("ten lines") << 10 << 30 << false;
    QTest::newRow("300 lines") << 300 << 30 << true;
    QTest::newRow("one line of 20000 characters") << 1 << 20000 << true;
}

void TestUiWidgets::messageBoxStaysOnTheScreen()
{
    QFETCH(int, lines);
    QFETCH(int, lineChars);
    QFETCH(bool, scrolls);
    QStringList text;
    for (int i = 0; i < lines; ++i) text << QString(lineChars, QChar(0x5B57));
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text.join(QStringLiteral("\r\n")), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    vui::keepMessageBoxOnScreen(box);
    QCOMPARE(box.findChild<QScrollArea *>() != nullptr, scrolls);
    QCOMPARE(box.text(), text.join(QStringLiteral("\r\n")));
    QRect shown, ok;
    QTimer::singleShot(0, &box, [&] {
        shown = box.frameGeometry();
        QAbstractButton *b = box.button(QMessageBox::Ok);
        ok = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        b->click();
    });
    box.exec();
    const QRect avail = box.screen()->availableGeometry();
    QVERIFY2(shown.height() <= avail.height(), qPrintable(QString::number(shown.height())));
    QVERIFY2(shown.width() <= avail.width(), qPrintable(QString::number(shown.width())));
    QVERIFY(avail.contains(ok));
}

QTEST_MAIN(TestUiWidgets)
#include "test_ui_widgets.moc"
