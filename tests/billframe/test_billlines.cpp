// A bill line names its goods item, in the sale bill and in the outsourcing order, on real data
// files offscreen: a code typed into a line's code cell fills the line from the goods item of
// that code (case aside); a code of no goods item is answered at once and leaves the line
// unfilled with the cell's editor open again; a line without a goods item is refused at 保存,
// named by its row, and the bill saves once the line is gone. Nothing reaches the error log.
#include "BillFrameHost.h"
#include "ErrorLogText.h"
#include "MasterDataTestData.h"
#include "TestSupport.h"
#include "sales/SaleFrameFixture.h"

#include "billframe/BillFrameBase.h"
#include "core/Globals.h"
#include "outsourcing/OT_OutInfo1.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "sales/SS_SaleInfo1.h"

#include <QApplication>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

enum : int { kCustomer = 21, kSupplier = 22, kGoods = 31 };

// The frame of a kind (0 sale bill, 1 outsourcing order) in its host, its partner picked.
struct AnyFrame {
    std::unique_ptr<BillFrameHost<TFrm_SS_SaleInfo1>> sale;
    std::unique_ptr<BillFrameHost<TFrm_OT_OutInfo1>> out;
    TBillFrameBase *f = nullptr;
    explicit AnyFrame(int kind)
    {
        if (kind == 0) {
            sale = std::make_unique<BillFrameHost<TFrm_SS_SaleInfo1>>();
            f = sale->frame;
        } else {
            out = std::make_unique<BillFrameHost<TFrm_OT_OutInfo1>>();
            f = out->frame;
        }
        f->Box_Company->setTag(kind == 0 ? int(kCustomer) : int(kSupplier));
        f->Box_Company->setText(kind == 0 ? QStringLiteral("东方广告") : QStringLiteral("快印坊"));
    }
};

// Whether a cell editor of the line grid is open and has the focus.
bool editorOpen(TBillFrameBase *f)
{
    QWidget *w = QApplication::focusWidget();
    return w && f->cxGrid2->view()->viewport()->isAncestorOf(w);
}

// Types text into the open cell editor of the line grid and ends it with Enter.
void typeIntoCell(TBillFrameBase *f, const QString &text)
{
    QTRY_VERIFY(editorOpen(f));
    QWidget *editor = QApplication::focusWidget();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

class TestBillLines : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> m_dir;
    QStringList m_infos;

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
        sfx::standardSettings();
        RegisterSaleBillFrame();
        RegisterOutsourcingBillFrame();
        execSql(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag,disc,useprice,useflag)"
                               "values(?,'KH21','东方广告',1,0,1,0,0),(?,'WX22','快印坊',0,1,1,0,0)"),
                {int(kCustomer), int(kSupplier)});
        execSql(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,price,useflag) values(?,'CP0001','名片',10,0)"),
                {int(kGoods)});
        m_infos.clear();
        TBillFrameBase::InfoHook = [this](const QString &t) { m_infos << t; };
        TBillFrameBase::QuestionHook = [](const QString &) { return true; };
    }
    void cleanup()
    {
        TBillFrameBase::InfoHook = nullptr;
        TBillFrameBase::QuestionHook = nullptr;
        m_dir.reset();
    }

    void typedCodeInTheCodeCell_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("answer");   // the message; empty when the line is filled
        const QString unknown = QStringLiteral("产品编号【ZZZ9】不存在，请重新输入或选择产品！");
        QTest::newRow("sale, no such code") << 0 << QStringLiteral("ZZZ9") << unknown;
        QTest::newRow("sale, a goods code in small letters") << 0 << QStringLiteral("cp0001") << QString();
        QTest::newRow("outsourcing, no such code") << 1 << QStringLiteral("ZZZ9") << unknown;
        QTest::newRow("outsourcing, a goods code") << 1 << QStringLiteral("CP0001") << QString();
    }
    void typedCodeInTheCodeCell()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        AnyFrame a(kind);
        TBillFrameBase *f = a.f;
        vdb::MemTable &lines = f->DetailTable();
        f->AppendLine();
        const int codeColumn = f->cxGrid2->columnIndex(QStringLiteral("tablecode"));
        QVERIFY(codeColumn >= 0);
        typeIntoCell(f, typed);
        if (answer.isEmpty()) {
            QTRY_COMPARE(lines.value(0, QStringLiteral("goodsid")).toInt(), int(kGoods));
            QCOMPARE(lines.value(0, QStringLiteral("name")).toString(), QStringLiteral("名片"));
            QCOMPARE(lines.value(0, QStringLiteral("tablecode")).toString(), QStringLiteral("CP0001"));
            if (kind == 0)   // the sale side's price (the supply side's is the supplier's)
                QCOMPARE(lines.value(0, QStringLiteral("price")).toDouble(), 10.0);
            QCOMPARE(m_infos, QStringList());
        } else {
            QTRY_COMPARE(m_infos, QStringList{answer});
            QCOMPARE(lines.rowCount(), 1);
            QVERIFY(lines.value(0, QStringLiteral("goodsid")).toInt() <= 0);
            QCOMPARE(lines.value(0, QStringLiteral("name")).toString(), QString());
            QCOMPARE(lines.value(0, QStringLiteral("tablecode")).toString(), QString());
            // the operator types again in the same cell
            QCOMPARE(f->cxGrid2->currentRow(), 0);
            QCOMPARE(f->cxGrid2->currentColumn(), codeColumn);
            QTRY_VERIFY(editorOpen(f));
            typeIntoCell(f, QStringLiteral("CP0001"));
            QTRY_COMPARE(lines.value(0, QStringLiteral("name")).toString(), QStringLiteral("名片"));
            QCOMPARE(m_infos.size(), 1);
        }
        VERIFY_ERROR_LOG_EMPTY();
    }

    void lineWithoutGoodsIsRefusedAtSave_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("sale bill") << 0;
        QTest::newRow("outsourcing order") << 1;
    }
    void lineWithoutGoodsIsRefusedAtSave()
    {
        QFETCH(int, kind);
        const QString head = kind == 0 ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
        AnyFrame a(kind);
        TBillFrameBase *f = a.f;
        vdb::MemTable &lines = f->DetailTable();
        f->AppendLine();
        typeIntoCell(f, QStringLiteral("CP0001"));
        QTRY_COMPARE(lines.value(0, QStringLiteral("goodsid")).toInt(), int(kGoods));
        // a second line left without a goods item (a name typed, no code)
        f->AppendLine();
        lines.setFieldValue(QStringLiteral("workcontent"), QStringLiteral("手写的内容"));
        lines.post();
        QCOMPARE(lines.rowCount(), 2);
        f->BitBtn1Click();
        QCOMPARE(m_infos, QStringList{QStringLiteral("第2行没有选择产品，请选择产品或删除该行！")});
        QCOMPARE(f->cxGrid2->currentRow(), 1);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from ") + head).toInt(), 0);
        // without the line the bill saves
        f->DeleteLine();
        QCOMPARE(lines.rowCount(), 1);
        QSignalSpy done(f, &TBillFrameBase::saveFinished);
        f->BitBtn1Click();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
        QCOMPARE(m_infos.size(), 1);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from ") + head).toInt(), 1);
        VERIFY_ERROR_LOG_EMPTY();
    }
};

QTEST_MAIN(TestBillLines)
#include "test_billlines.moc"
