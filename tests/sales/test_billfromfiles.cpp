// A sale bill filled from the frame's own commands: 批量选择产品 (F2) with ticked goods and 文件开单
// with chosen files, each modal window driven as the clerk does, the lines landing in the frame
// priced by the customer picked in that frame.
#include "SaleFrameFixture.h"
#include "goods/GoodsUi.h"

#include "billframe/Clt_GoodsSel1.h"
#include "sales/SS_FileInfo1.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace sfx;

class TestBillFromFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
        standardSettings();
        addMasterData();
        RegisterSaleBillFrame();
        TBillFrameBase::InfoHook = [](const QString &) {};
    }
    void cleanup()
    {
        TBillFrameBase::InfoHook = nullptr;
        WaitForAllWorkers();
        m_dir.reset();
    }

    void goodsPickerFillsTheFrame()
    {
        FrameHost h;
        pickCustomer(h.frame, kCustomer, QStringLiteral("O'Neil图文"), PartnerPricing{2, 0.9});
        GoodsUi ui;
        bool picked = false;
        ui.onDialog = [&picked](QWidget *d) {
            auto *picker = qobject_cast<TFrm_Clt_GoodsSel1 *>(d);
            if (!picker)
                return;
            QVERIFY(QTest::qWaitFor([picker]() { return !picker->IsBusy() && picker->FDM_Master1.find(QStringLiteral("tablecode"), QStringLiteral("CP0001")) >= 0; }, 10000));
            picker->cxGrid1->setAllChecked(false);
            picker->cxGrid1->setRowChecked(picker->FDM_Master1.find(QStringLiteral("tablecode"), QStringLiteral("CP0001")),
                                           true);
            picked = true;
            picker->ToolButton1->click();
        };
        h.frame->OpenGoodsPicker();
        QVERIFY(picked);
        const vdb::MemTable &lines = h.frame->DetailTable();
        QCOMPARE(lines.rowCount(), 1);
        QCOMPARE(lines.value(0, QStringLiteral("name")).toString(), QStringLiteral("名片"));
        QCOMPARE(lines.value(0, QStringLiteral("price")).toDouble(), 8.0);   // 单价3 of the customer's mode
        QCOMPARE(lines.value(0, QStringLiteral("disc")).toDouble(), 0.9);
        QCOMPARE(lines.value(0, QStringLiteral("amt")).toDouble(), 7.2);
    }

    void fileLinesFillTheFrame()
    {
        FrameHost h;
        pickCustomer(h.frame, kCustomer, QStringLiteral("O'Neil图文"), PartnerPricing{0, 1.0});
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("灯箱-1.5-2-3.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        GoodsUi ui;
        bool saved = false;
        ui.onDialog = [&saved, path](QWidget *d) {
            auto *dlg = qobject_cast<TFrm_SS_FileInfo1 *>(d);
            if (!dlg)
                return;
            dlg->ChooseFilesHook = [path]() { return QStringList{path}; };
            dlg->SpeedButton1->click();
            QVERIFY(QTest::qWaitFor([dlg]() { return dlg->Rows().size() == 1 && !dlg->IsRecognising(); }, 10000));
            dlg->Box_Goods->setText(QStringLiteral("喷绘"));
            dlg->Box_Goods->setTag(kAreaGoods);
            saved = true;
            dlg->BitBtn1->click();
        };
        h.frame->FilesToLines();
        QVERIFY(saved);
        const vdb::MemTable &lines = h.frame->DetailTable();
        QCOMPARE(lines.rowCount(), 1);
        QCOMPARE(lines.value(0, QStringLiteral("workcontent")).toString(), QStringLiteral("灯箱-1.5-2-3"));
        QCOMPARE(lines.value(0, QStringLiteral("qty")).toDouble(), 3.0);
        // 宽*高*数量*单价 of the unit: 1.5 x 2 x 3 x 25.
        QCOMPARE(lines.value(0, QStringLiteral("amt")).toDouble(), 225.0);
    }
};

QTEST_MAIN(TestBillFromFiles)
#include "test_billfromfiles.moc"
