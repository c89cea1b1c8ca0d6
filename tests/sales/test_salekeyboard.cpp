// A counter clerk's sale bill entered from the keyboard alone: the customer from its list
// (Down, search, Ctrl+Enter), twenty lines each added with Ctrl+A, the goods picked by code in
// the code cell's list (F4, search, Ctrl+Enter), sizes and quantity typed cell by cell with
// Enter, then 保存 with Alt+S. With VEL_SHOT_DIR set the window is saved as a picture before the
// save.

#include "SaleFrameFixture.h"

#include "core/AmountFormat.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScreen>
#include <QTableView>
#include <QtTest>

using namespace sfx;

namespace {
QWidget *focus()
{
    return QApplication::focusWidget();
}
void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget *w = focus();
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key(k), m);
}
void type(const QString &text)
{
    QWidget *w = focus();
    QVERIFY(w);
    QTest::keyClicks(w, text);
}
template <class T>
T *openPicker()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto *f = w->findChild<T *>())
                if (f->isVisible())
                    return f;
    return nullptr;
}
} // namespace

class TestSaleKeyboard : public QObject {
    Q_OBJECT
private slots:
    void twentyLinesFromTheKeyboard()
    {
        TestProgramDir dir;
        QVERIFY(dir.ok());
        standardSettings();
        addMasterData();
        QStringList infos;
        TBillFrameBase::InfoHook = [&infos](const QString &t) { infos << t; };
        FrameHost h;
        TBillFrameBase *f = h.frame;
        h.host.resize(1280, 760);
        QTRY_COMPARE(focus(), static_cast<QWidget *>(f->Box_Company->lineEdit()));

        // The customer: Down opens the list, type to search, Ctrl+Enter picks.
        key(Qt::Key_Down);
        TFrm_AA_TwoQuery *partners = nullptr;
        QTRY_VERIFY((partners = openPicker<TFrm_AA_TwoQuery>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!partners->IsBusy(), 10000);
        QTRY_COMPARE(focus(), static_cast<QWidget *>(partners->Edit1));
        type(QStringLiteral("Neil"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!partners->IsBusy() && partners->FDM_Pop.rowCount() == 1, 10000);
        key(Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(f->Box_Company->tag(), int(kCustomer));
        QCOMPARE(f->Edit5->text(), QStringLiteral("王五"));
        // Enter on through the contacts.
        QTRY_COMPARE(focus(), static_cast<QWidget *>(f->Box_Company->lineEdit()));
        key(Qt::Key_Return);
        QCOMPARE(focus(), static_cast<QWidget *>(f->Edit5));

        const int qtyCol = f->cxGrid2->columnIndex(QStringLiteral("qty"));
        const int wCol = f->cxGrid2->columnIndex(QStringLiteral("d_width"));
        QVERIFY(qtyCol > wCol && wCol > 0);
        for (int i = 0; i < 20; ++i) {
            const bool area = i % 2 == 1;
            key(Qt::Key_A, Qt::ControlModifier);
            QTRY_COMPARE(f->DetailTable().rowCount(), i + 1);
            // The code cell's editor is open: F4 drops the goods list down.
            QTRY_VERIFY(focus() && focus() != f->cxGrid2->view());
            key(Qt::Key_F4);
            TFrm_AA_TwoQuery *goods = nullptr;
            QTRY_VERIFY((goods = openPicker<TFrm_AA_TwoQuery>()) != nullptr && goods->GridMode == 1);
            QTRY_VERIFY_WITH_TIMEOUT(!goods->IsBusy(), 10000);
            QTRY_COMPARE(focus(), static_cast<QWidget *>(goods->Edit1));
            type(area ? QStringLiteral("CP0002") : QStringLiteral("CP0001"));
            key(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!goods->IsBusy() && goods->FDM_Pop.rowCount() == 1, 10000);
            key(Qt::Key_Return, Qt::ControlModifier);
            QTRY_COMPARE(f->DetailTable().value(i, QStringLiteral("goodsid")).toInt(), area ? int(kAreaGoods) : int(kGoods));
            // The next cell's editor is open; Enter walks on to the width.
            QTRY_COMPARE(f->cxGrid2->currentColumn(), f->cxGrid2->columnIndex(QStringLiteral("name")));
            while (f->cxGrid2->currentColumn() < wCol)
                key(Qt::Key_Return);
            if (area) {
                type(QStringLiteral("2"));
                key(Qt::Key_Return);
                type(QStringLiteral("1.5"));
                key(Qt::Key_Return);
            } else {
                key(Qt::Key_Return);
                key(Qt::Key_Return);
            }
            QTRY_COMPARE(f->cxGrid2->currentColumn(), qtyCol);
            type(QString::number(i + 1));
            key(Qt::Key_Return);
            QTRY_COMPARE(f->DetailTable().value(i, QStringLiteral("qty")).toDouble(), double(i + 1));
        }
        // The customer's price mode 单价3 and discount 0.9: 名片 8 x 0.9 per piece, 喷绘 23 x 0.9
        // per m2 on 3 m2 pieces.
        double expected = 0;
        for (int i = 0; i < 20; ++i)
            expected += i % 2 == 1 ? (i + 1) * 3 * 20.7 : (i + 1) * 7.2;
        QCOMPARE(f->Edit6->text(), FormatAmount(expected));
        if (!shotDir().isEmpty()) {
            QTest::qWait(200);
            h.host.grab().save(shotDir() + QStringLiteral("/salebill_keyboard.png"));
        }
        // 保存 by its mnemonic.
        key(Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(f->DetailTable().isEmpty(), 20000);
        h.settle();
        QVERIFY2(infos.isEmpty(), qPrintable(infos.join(QLatin1Char('|'))));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from ss_saledetail")).toInt(), 20);
        QCOMPARE(scalarSql(QStringLiteral("select factamt from ss_sale")).toDouble(), expected);
        QCOMPARE(scalarSql(QStringLiteral("select totalmarea from ss_sale")).toDouble(), 3.0 * (2 + 4 + 6 + 8 + 10 + 12 + 14 + 16 + 18 + 20));
        TBillFrameBase::InfoHook = nullptr;
    }
};

QTEST_MAIN(TestSaleKeyboard)
#include "test_salekeyboard.moc"
