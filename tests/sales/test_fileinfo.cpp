// 文件开单 on real data files: files and a folder recognised into the list (whole names, picture
// sizes, the separator box), the sort toggle, deleting rows, and 保存 making one priced line per
// recognised row with the unit conversion, the material and the work content; a row that gives
// no line is shown in the failed-records dialog.
#include "TestSupport.h"
#include "bills/BillFixture.h"
#include "goods/GoodsUi.h"

#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/Formula.h"
#include "core/Globals.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/ui/PopupEdit.h"
#include "sales/SS_FileInfo1.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace fx;

namespace {

QStringList listColumn(QTreeWidget *list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

} // namespace

class TestFileInfo : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<TFrm_SS_FileInfo1> w;
    vdb::MemTable lines;

    QString file(const QString &name, const QByteArray &content = "artwork")
    {
        const QString path = files->filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QString picture(const QString &name, int w, int h, double dpi)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
        const QString path = files->filePath(name);
        img.save(path, "JPG");
        return path;
    }
    void open()
    {
        lines = frameLines();
        w = std::make_unique<TFrm_SS_FileInfo1>();
        w->PartnerId = 901;
        w->Pricing = PartnerPricing{1, 0.8};
        w->DetailData = &lines;
        w->show();
    }
    void recogniseFiles(const QStringList &paths)
    {
        QSignalSpy done(w.get(), &TFrm_SS_FileInfo1::recognised);
        w->ChooseFilesHook = [paths]() { return paths; };
        w->SpeedButton1->click();
        QVERIFY(done.wait(10000));
    }
    void chooseGoods()
    {
        w->Box_Goods->setText(QStringLiteral("喷绘布"));
        w->Box_Goods->setTag(501);
    }

private slots:
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("张三");
        sOperRole = QStringLiteral("管理员权限");
        iMAreaPoint = 2;
        iMainClientWidth = 1200;
        iMainClientHeight = 760;
        dTaxRate = 0;
        addPartner(901, QStringLiteral("星光广告"), true);
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,texture_name,price,price2,useflag) "
                            "values(501,'P001','喷绘布',4,'外光布',30,25,0)"));
    }
    void init()
    {
        files = std::make_unique<QTemporaryDir>();
        QVERIFY(files->isValid());
    }
    void cleanup()
    {
        w.reset();
        WaitForAllWorkers();
    }
    void cleanupTestCase() { dir.reset(); }

    // Each chosen file is a row: its whole name, the sizes from the name or the picture, and the
    // quantity; a picture that cannot be read is 识别失败. An emptied separator box becomes "-".
    void filesBecomeRows()
    {
        open();
        w->Edit1->setText(QStringLiteral("  "));
        recogniseFiles({file(QStringLiteral("条幅-2.1-3.6-10.pdf")), picture(QStringLiteral("海报-2.jpg"), 1063, 1772, 300),
                        file(QStringLiteral("坏图.png"), "no picture"), file(QStringLiteral("说明.pdf"))});
        QCOMPARE(w->Edit1->text(), QStringLiteral("-"));
        QTreeWidget *list = w->ListView1;
        QCOMPARE(listColumn(list, 0), QStringList({"识别成功", "识别成功", "识别失败", "识别成功"}));
        QCOMPARE(listColumn(list, 2), QStringList({"条幅-2.1-3.6-10", "海报-2", "坏图", "说明"}));
        QCOMPARE(listColumn(list, 3), QStringList({"2.1", "9", "0", "0"}));
        QCOMPARE(listColumn(list, 4), QStringList({"3.6", "15", "0", "0"}));
        QCOMPARE(listColumn(list, 5), QStringList({"10", "2", "1", "1"}));
        QCOMPARE(list->topLevelItem(0)->text(1), files->filePath(QStringLiteral("条幅-2.1-3.6-10.pdf")));

        // The first click on 数量 sorts the largest first, the next click reverses; a first click on
        // 文件名称 sorts A to Z (by character code beyond ASCII letters).
        w->SortBy(5);
        QCOMPARE(listColumn(list, 5), QStringList({"10", "2", "1", "1"}));
        w->SortBy(5);
        QCOMPARE(listColumn(list, 5), QStringList({"1", "1", "2", "10"}));
        w->SortToggle = 0;
        w->SortBy(2);
        QCOMPARE(listColumn(list, 2), QStringList({"坏图", "条幅-2.1-3.6-10", "海报-2", "说明"}));

        GoodsUi ui;
        list->setCurrentItem(list->topLevelItem(0));
        w->N2->trigger();
        QCOMPARE(ui.texts, QStringList({"是否确定删除？"}));
        QCOMPARE(w->Rows().size(), 3);
        QCOMPARE(list->topLevelItemCount(), 3);
        SaveShot(w.get(), QStringLiteral("fileinfo"));
    }

    // Esc, 退出 and the window's close ask before two thousand recognised rows are dropped, as an
    // unsaved bill asks: No keeps the dialog and its rows, Yes closes it. Without rows it closes
    // at once.
    void closingAsksBeforeTheRowsGo_data()
    {
        QTest::addColumn<int>("way");   // 0 Esc, 1 退出, 2 the window's close
        QTest::newRow("Esc") << 0;
        QTest::newRow("退出") << 1;
        QTest::newRow("window close") << 2;
    }
    void closingAsksBeforeTheRowsGo()
    {
        QFETCH(int, way);
        auto close = [this, way]() {
            if (way == 0)
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else if (way == 1)
                w->BitBtn3->click();
            else
                w->close();
        };
        open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVector<FileRowKey> rows(2000);
        for (int i = 0; i < rows.size(); ++i) {
            rows[i].recognised = true;
            rows[i].info.name = QStringLiteral("海报%1").arg(i);
            rows[i].info.recognised = true;
        }
        w->ListRows(rows);
        GoodsUi ui;
        ui.answer = [](const QString &) { return QMessageBox::No; };
        close();
        QTRY_COMPARE(ui.texts, QStringList{QStringLiteral("单据尚未保存，是否放弃修改？")});
        QVERIFY(w->isVisible());
        QCOMPARE(w->Rows().size(), 2000);
        ui.answer = [](const QString &) { return QMessageBox::Yes; };
        close();
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(ui.texts.size(), 2);
        QCOMPARE(w->result(), int(QDialog::Rejected));
        // an empty list closes unasked
        open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        close();
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(ui.texts.size(), 2);
    }

    // A folder is scanned with its sub-folders; rows accumulate over several choices.
    void folderAddsRows()
    {
        open();
        file(QStringLiteral("a-1-2-3.pdf"));
        file(QStringLiteral("sub/b-4-5-6.pdf"));
        QSignalSpy done(w.get(), &TFrm_SS_FileInfo1::recognised);
        w->ChooseFolderHook = [this]() { return files->path(); };
        w->SpeedButton2->click();
        QVERIFY(done.wait(10000));
        QStringList names = listColumn(w->ListView1, 2);
        names.sort();
        QCOMPARE(names, QStringList({"a-1-2-3", "b-4-5-6"}));
        recogniseFiles({file(QStringLiteral("c.pdf"))});
        QCOMPARE(w->ListView1->topLevelItemCount(), 3);

        GoodsUi ui;
        w->ChooseFolderHook = []() { return QString(""); };
        w->SpeedButton2->click();
        QCOMPARE(ui.texts, QStringList({"文件夹路径不能为空，请重新选择！"}));
    }

    // A large folder goes to the list in batches while the bar counts the files; 停止 ends the
    // run with the rows listed so far, each row its file's. Closing the dialog during a run ends
    // it too: no batch and no end of the run reaches the dialog afterwards, and the wait window
    // is gone.
    void folderListingStops()
    {
        open();
        const int total = 5000;
        for (int i = 0; i < total; ++i)
            file(QStringLiteral("d%1/条幅-%2-1-1.pdf").arg(i / 1000).arg(i + 1));
        w->ChooseFolderHook = [this]() { return files->path(); };
        QSignalSpy done(w.get(), &TFrm_SS_FileInfo1::recognised);
        int listed = 0;
        bool busyWhileListing = false;
        auto stopAtFirstBatch = connect(w.get(), &TFrm_SS_FileInfo1::rowsListed, this, [&](int count) {
            if (listed)
                return;
            listed = count;
            busyWhileListing = w->IsRecognising() && w->SpeedButton3->isVisible() && w->ProgressBar1->isVisible()
                               && w->ProgressBar1->maximum() == total && w->ProgressBar1->value() == count
                               && !w->BitBtn1->isEnabled() && !w->GridPanel1->isEnabled();
            SaveShot(w.get(), QStringLiteral("fileinfo_listing"));
            w->SpeedButton3->click();
        });
        w->SpeedButton2->click();
        QVERIFY(done.wait(20000));
        disconnect(stopAtFirstBatch);
        QVERIFY(busyWhileListing);
        QVERIFY(listed > 0 && listed < total);
        QCOMPARE(int(w->Rows().size()), listed);
        QCOMPARE(w->ListView1->topLevelItemCount(), listed);
        for (int i = 0; i < listed; i += 97) {
            const QTreeWidgetItem *item = w->ListView1->topLevelItem(i);
            QCOMPARE(QFileInfo(item->text(1)).completeBaseName(), item->text(2));
            QCOMPARE(item->text(3), item->text(2).section(QLatin1Char('-'), 1, 1));
            QCOMPARE(item->text(0), QStringLiteral("识别成功"));
        }
        QVERIFY(!w->IsRecognising());
        QVERIFY(!w->SpeedButton3->isVisible());
        QVERIFY(!w->ProgressBar1->isVisible());
        QVERIFY(w->BitBtn1->isEnabled() && w->GridPanel1->isEnabled() && w->ListView1->isEnabled());
        QVERIFY(!Frm_WaitLoading1->isVisible());
        SaveShot(w.get(), QStringLiteral("fileinfo_stopped"));

        // Closed at the first batch of the next run (the operator confirms dropping the rows).
        GoodsUi ui;
        int atClose = -1, batchesAfterClose = 0;
        connect(w.get(), &TFrm_SS_FileInfo1::rowsListed, this, [&](int count) {
            if (atClose >= 0) {
                ++batchesAfterClose;
                return;
            }
            atClose = count;
            w->reject();
        });
        w->SpeedButton2->click();
        QVERIFY(QTest::qWaitFor([&atClose]() { return atClose >= 0; }, 20000));
        QVERIFY(!w->isVisible());
        QVERIFY(!w->IsRecognising());
        QVERIFY(!Frm_WaitLoading1->isVisible());
        QVERIFY(WaitForAllWorkers());
        QTest::qWait(50);
        QCOMPARE(batchesAfterClose, 0);
        QCOMPARE(done.count(), 1);
        QCOMPARE(ui.texts, QStringList{QStringLiteral("单据尚未保存，是否放弃修改？")});
        QCOMPARE(int(w->Rows().size()), atClose);
        QVERIFY(atClose < listed + total);
    }

    // Without a goods item nothing is added and the rows stay.
    void saveNeedsGoods()
    {
        open();
        recogniseFiles({file(QStringLiteral("条幅-2-3-1.pdf"))});
        GoodsUi ui;
        w->BitBtn1->click();
        QCOMPARE(ui.texts, QStringList({"产品名称不能为空，请重新选择！"}));
        QVERIFY(w->isVisible());
        QCOMPARE(w->ListView1->topLevelItemCount(), 1);
        QVERIFY(lines.isEmpty());
    }

    // One line per recognised row, in the list's order: the goods, the chosen material, the
    // whole file name as work content, sizes through the conversion, the bill's price rules.
    void linesFromRows()
    {
        open();
        recogniseFiles({file(QStringLiteral("条幅-45.72-30-2.pdf")), file(QStringLiteral("坏图.psd"), "x"),
                        file(QStringLiteral("横幅-100-50.pdf"))});
        chooseGoods();
        w->Box_Texture->setText(QStringLiteral("灯布"));
        w->Box_Unit->setCurrentIndex(1);   // /100
        w->BitBtn1->click();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(lines.rowCount(), 2);
        QCOMPARE(lines.value(0, QStringLiteral("workcontent")).toString(), QStringLiteral("条幅-45.72-30-2"));
        QCOMPARE(lines.value(0, QStringLiteral("d_width")).toDouble(), 0.46);
        QCOMPARE(lines.value(0, QStringLiteral("d_height")).toDouble(), 0.3);
        QCOMPARE(lines.value(0, QStringLiteral("qty")).toDouble(), 2.0);
        QCOMPARE(lines.value(0, QStringLiteral("texture_name")).toString(), QStringLiteral("灯布"));
        QCOMPARE(lines.value(0, QStringLiteral("tablecode")).toString(), QStringLiteral("P001"));
        QCOMPARE(lines.value(0, QStringLiteral("price")).toDouble(), 25.0);
        QCOMPARE(lines.value(0, QStringLiteral("disc")).toDouble(), 0.8);
        QCOMPARE(lines.value(1, QStringLiteral("workcontent")).toString(), QStringLiteral("横幅-100-50"));
        QCOMPARE(lines.value(1, QStringLiteral("qty")).toDouble(), 1.0);
        QCOMPARE(lines.value(1, QStringLiteral("d_width")).toDouble(), 1.0);
    }

    // Many rows, posted in batches: the same lines, in the same order and with the same change
    // log, as one append and post per row through the table's own hook.
    void manyRowsGiveTheLinesOfOnePostEach()
    {
        open();
        QStringList paths;
        for (int i = 0; i < 4500; ++i)
            paths << file(QStringLiteral("f%1/条幅%2-%3-%4-%5.pdf")
                              .arg(i / 1000)
                              .arg(i)
                              .arg(0.5 + (i % 37) * 1.25)
                              .arg(10 + i % 11)
                              .arg(1 + i % 4));
        paths << file(QStringLiteral("坏图.psd"), "x");
        recogniseFiles(paths);
        QCOMPARE(int(w->Rows().size()), paths.size());
        chooseGoods();
        w->Box_Texture->setText(QStringLiteral("灯布"));
        w->Box_Unit->setCurrentIndex(2);   // /1000
        vdb::MemTable ref = lines;
        ref.beforePost = lines.beforePost;
        for (vdb::MemTable *t : {&lines, &ref}) {   // a line being typed is posted first
            t->append();
            t->setFieldValue(QStringLiteral("workcontent"), QStringLiteral("手填"));
        }
        w->BitBtn1->click();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(w->ProgressBar1->isHidden());

        // Today's way: every row appended, filled and posted on its own.
        vdb::MemTable goods;
        RunQuery(goods, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("goodsid asc"), 0, QStringLiteral("goodsid"),
                 1, QStringLiteral("a.goodsid=?"), {501});
        QCOMPARE(goods.rowCount(), 1);
        auto convert = [](double v) { return AreaRounded(EvalFormulaValue(PlainNumberText(v) + QStringLiteral("/1000"), 0)); };
        for (const FileRowKey &row : w->Rows()) {
            if (!row.recognised)
                continue;
            ref.append();
            FillGoodsLine(goods, 0, ref, kSaleSide, 901, PartnerPricing{1, 0.8});
            ref.setFieldValue(QStringLiteral("texture_name"), QStringLiteral("灯布"));
            ref.setFieldValue(QStringLiteral("workcontent"), row.info.name);
            ref.setFieldValue(QStringLiteral("qty"), row.info.qty);
            ref.setFieldValue(QStringLiteral("d_width"), convert(row.info.width));
            ref.setFieldValue(QStringLiteral("d_height"), convert(row.info.height));
            ref.post();
        }
        QCOMPARE(lines.rowCount(), 1 + 4500);
        QCOMPARE(lines.rowCount(), ref.rowCount());
        for (int r = 0; r < ref.rowCount(); ++r) {
            QCOMPARE(lines.rowId(r), ref.rowId(r));
            for (int c = 0; c < ref.fieldCount(); ++c)
                if (lines.value(r, c) != ref.value(r, c) || lines.value(r, c).isNull() != ref.value(r, c).isNull())
                    QFAIL(qPrintable(QStringLiteral("line %1 %2: %3 / %4")
                                         .arg(r)
                                         .arg(ref.field(c).name, lines.value(r, c).toString(), ref.value(r, c).toString())));
        }
        QCOMPARE(lines.value(4500, QStringLiteral("workcontent")).toString(), QStringLiteral("条幅4499-28-10-4"));
        QVERIFY(lines.value(4500, QStringLiteral("amt")).toDouble() > 0);
        const QVector<vdb::MemTable::Change> got = lines.changes(), want = ref.changes();
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].kind, want[i].kind);
            QCOMPARE(got[i].rowId, want[i].rowId);
        }
        QCOMPARE(lines.recNo(), lines.rowCount() - 1);
    }

    // A row whose line cannot be made is listed; the other rows still become lines.
    void failedRowIsShown()
    {
        open();
        lines.beforePost = [](vdb::MemTable &l) {
            if (l.fieldValue(QStringLiteral("workcontent")).toString() == QLatin1String("b-2-2-2"))
                throw std::runtime_error("面积超出范围");
        };
        recogniseFiles({file(QStringLiteral("a-1-1-1.pdf")), file(QStringLiteral("b-2-2-2.pdf")),
                        file(QStringLiteral("c-3-3-3.pdf"))});
        chooseGoods();
        GoodsUi ui;
        QString shown;
        ui.onDialog = ReadAndClose(&shown);
        w->BitBtn1->click();
        QCOMPARE(shown.trimmed(), QStringLiteral("序号2：面积超出范围"));
        QCOMPARE(lines.rowCount(), 2);
        QCOMPARE(lines.value(1, QStringLiteral("workcontent")).toString(), QStringLiteral("c-3-3-3"));
        QCOMPARE(lines.state(), vdb::MemTable::State::Browse);
    }
};

QTEST_MAIN(TestFileInfo)
#include "test_fileinfo.moc"
