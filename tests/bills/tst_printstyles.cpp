// The print style list and the print style editor: kinds and their styles, numbering of new
// template files, the editor's messages and writes, the list's commands with their rights
// and messages, deleting with failures listed, and designing a template from the list with the
// change showing in the next preview.
#include "ErrorLogText.h"
#include "PrintFixture.h"

#include "bills/PR_PrintCfgEdit1.h"
#include "bills/PR_PrintCfgList.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/report/Designer.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace pfx;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void addStyle(int id, const QString &name, int kind, int curno, const QString &file)
{
    exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,remark,PrintFile,curno,flag,defaultstyle)"
                        "values(?,?,?,?,'',?,?,?,0)"),
         {id, name, PrintKindName(kind), PrintKindName(kind), file, curno, kind});
    exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename='pr_printcfg' and maxkey<?"), {id, id});
    if (!file.isEmpty()) QFile::copy(PrintKindSamplePath(kind), PrintTemplatePath(file));
}

void saveShot(QWidget *w, const QString &name)
{
    const QByteArray dir = qgetenv("VEL_SHOTS");
    if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

void waitIdle(QObject *owner)
{
    QVERIFY(WaitForWorkers(owner, 30000));
    QCoreApplication::processEvents();
}

// The style editor the list opens, saved once it has loaded (its preset name into *name) and
// closed after when close is set: for ModalCloser::onDialog.
std::function<bool(QDialog *)> saveEditorOnce(bool *saved, bool close, QString *name = nullptr)
{
    return [saved, close, name](QDialog *d) {
        auto *e = qobject_cast<TFrm_PR_PrintCfgEdit1 *>(d);
        if (!e) return false;
        // wait for the dialog's own load: its busy state only shows once the worker has reported
        if (e->busy() || RunningWorkers(e) > 0) return true;
        if (!*saved) {
            *saved = true;
            if (name) *name = e->Edit1->text();
            // outside this poll, so that the closer can answer the message box it opens
            QTimer::singleShot(0, e, [e, close] {
                e->BitBtn2Click();
                if (close) e->done(QDialog::Rejected);
            });
        }
        return true;
    };
}

} // namespace

class TestPrintStyles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listShowsKindsAndStyles();
    void newStyleNumbering();
    void newStyleOfEmptyKindAndQuote();
    void editorRefusals();
    void importPresetsNameAndCopies();
    void importedStyleWithHugeNumbersPreviews();
    void editStyleRecord();
    void listCommands();
    void rightsAreTested();
    void deleteListsFailures();
    void designFromListShowsInPreview();
    void importAndPreviewTellProblems();

private:
    std::unique_ptr<PrintProgram> m_prog;
    std::unique_ptr<TFrm_PR_PrintCfgList> m_list;
    TFrm_PR_PrintCfgList *openList(int kind = 0);
};

void TestPrintStyles::init()
{
    m_prog = std::make_unique<PrintProgram>();
    QVERIFY(m_prog->dir.ok());
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    iMainClientWidth = 1400;
    iMainClientHeight = 900;
}

void TestPrintStyles::cleanup()
{
    m_list.reset();
    m_prog.reset();
}

TFrm_PR_PrintCfgList *TestPrintStyles::openList(int kind)
{
    m_list = std::make_unique<TFrm_PR_PrintCfgList>();
    m_list->show();
    waitIdle(m_list.get());
    if (kind != 0) {
        m_list->TreeView1->setCurrentItem(m_list->TreeView1->topLevelItem(kind));
        m_list->ChooseKind(kind);
        waitIdle(m_list.get());
    }
    return m_list.get();
}

void TestPrintStyles::listShowsKindsAndStyles()
{
    addStyle(20, QStringLiteral("彩色业务单"), 0, 2, QStringLiteral("ss_sale2.fr3"));
    TFrm_PR_PrintCfgList *l = openList();
    QCOMPARE(l->windowTitle(), QStringLiteral("打印配置"));
    QCOMPARE(l->TreeView1->topLevelItemCount(), 8);
    const QStringList kinds{"业务单", "外协单", "收款单", "付款单", "收入单", "开支单", "业务对账单", "外协对账单"};
    for (int k = 0; k < 8; ++k) QCOMPARE(l->TreeView1->topLevelItem(k)->text(0), kinds[k]);
    QCOMPARE(l->iPrintFlag, 0);
    QCOMPARE(l->sFullFilter, QStringLiteral(" 1=1 and flag=0"));
    QCOMPARE(l->FDM_Master1.rowCount(), 2);
    QCOMPARE(l->cxGDBTV_M->column(0).caption, QStringLiteral("样式名称"));
    QCOMPARE(l->cxGDBTV_M->column(4).caption, QStringLiteral("打印文件名称"));
    QVERIFY(l->width() >= 835 && l->height() >= 500);
    saveShot(l, QStringLiteral("printcfglist.png"));
    l->ChooseKind(6);
    waitIdle(l);
    QCOMPARE(l->FDM_Master1.rowCount(), 1);
    QCOMPARE(l->FDM_Master1.value(0, QStringLiteral("stylename")).toString(), QStringLiteral("标准业务对账单"));
}

void TestPrintStyles::newStyleNumbering()
{
    addStyle(20, QStringLiteral("二号"), 0, 2, QString());
    addStyle(21, QStringLiteral("五号"), 0, 5, QString());
    TFrm_PR_PrintCfgList *l = openList();
    QCOMPARE(l->FDM_Master1.rowCount(), 3);
    TFrm_PR_PrintCfgEdit1 d(l);
    d.iMode = 0;
    d.iPrintFlag = 0;
    d.ListView = l->cxGDBTV_M;
    d.show();
    waitIdle(&d);
    QCOMPARE(d.iCurNo, 6);
    QCOMPARE(d.Edit3->text(), QStringLiteral("ss_sale6.fr3"));
    QCOMPARE(d.Edit2->text(), QStringLiteral("业务单"));
    QVERIFY(!d.ComboBox1->isEnabled());
    QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("业务单"));
    saveShot(&d, QStringLiteral("printcfgedit.png"));
    d.Edit1->setText(QStringLiteral("大幅面业务单"));
    d.Edit4->setText(QStringLiteral("A4纵向"));
    d.CheckBox1->setChecked(true);
    ModalCloser closer;
    d.BitBtn2Click();
    waitIdle(&d);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(closer.messages.isEmpty());
    const vdb::MemTable row = select(QStringLiteral("select * from pr_printcfg where stylename='大幅面业务单'"));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.value(0, QStringLiteral("curno")).toInt(), 6);
    QCOMPARE(row.value(0, QStringLiteral("PrintFile")).toString(), QStringLiteral("ss_sale6.fr3"));
    QCOMPARE(row.value(0, QStringLiteral("DefaultName")).toString(), QStringLiteral("业务单"));
    QCOMPARE(row.value(0, QStringLiteral("defaultstyle")).toInt(), 1);
    QCOMPARE(readAll(PrintTemplatePath(QStringLiteral("ss_sale6.fr3"))), readAll(PrintKindSamplePath(0)));
    // the list shows the new row without a reload
    QCOMPARE(l->FDM_Master1.rowCount(), 4);
    QCOMPARE(l->FDM_Master1.value(3, QStringLiteral("stylename")).toString(), QStringLiteral("大幅面业务单"));
    QCOMPARE(l->FDM_Master1.value(3, QStringLiteral("PrintFile")).toString(), QStringLiteral("ss_sale6.fr3"));
}

void TestPrintStyles::newStyleOfEmptyKindAndQuote()
{
    exec(QStringLiteral("delete from pr_printcfg where flag=4"));
    TFrm_PR_PrintCfgList *l = openList(4);
    QCOMPARE(l->FDM_Master1.rowCount(), 0);
    TFrm_PR_PrintCfgEdit1 d(l);
    d.iMode = 0;
    d.iPrintFlag = 4;
    d.ListView = l->cxGDBTV_M;
    d.show();
    waitIdle(&d);
    QCOMPARE(d.Edit3->text(), QStringLiteral("ac_cashin1.fr3"));
    d.Edit1->setText(QStringLiteral("老王's 收入单"));
    d.Edit2->setText(QStringLiteral("O'Brien收入单"));
    d.BitBtn2Click();
    waitIdle(&d);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(scalar(QStringLiteral("select MydefineName from pr_printcfg where stylename=?"), {QStringLiteral("老王's 收入单")}).toString(),
             QStringLiteral("O'Brien收入单"));
    QCOMPARE(l->FDM_Master1.rowCount(), 1);
}

void TestPrintStyles::editorRefusals()
{
    TFrm_PR_PrintCfgList *l = openList();
    ModalCloser closer;
    {
        TFrm_PR_PrintCfgEdit1 d(l);
        d.iPrintFlag = 0;
        d.ListView = l->cxGDBTV_M;
        d.show();
        waitIdle(&d);
        d.BitBtn2Click();   // no name
        QCOMPARE(closer.messages.last(), QStringLiteral("样式名称不能为空，请重新输入！"));
        d.Edit1->setText(QStringLiteral("标准业务单"));   // the shipped style's name
        d.BitBtn2Click();
        waitIdle(&d);
        QCOMPARE(closer.messages.last(), QStringLiteral("样式名称重复！"));
        QVERIFY(d.isVisible());
        // the template was copied before the insert was refused; the next try copies over it
        QVERIFY(QFile::exists(PrintTemplatePath(QStringLiteral("ss_sale2.fr3"))));
        d.Edit1->setText(QStringLiteral("另一业务单"));
        d.BitBtn2Click();
        waitIdle(&d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // the same name in another kind is accepted
    {
        TFrm_PR_PrintCfgEdit1 d(l);
        d.iPrintFlag = 1;
        d.show();
        waitIdle(&d);
        d.Edit1->setText(QStringLiteral("标准业务单"));
        d.BitBtn2Click();
        waitIdle(&d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // a kind whose sample is gone writes nothing
    QVERIFY(QFile::remove(PrintKindSamplePath(2)));
    const int before = scalar(QStringLiteral("select count(*) from pr_printcfg")).toInt();
    {
        TFrm_PR_PrintCfgEdit1 d(l);
        d.iPrintFlag = 2;
        d.show();
        waitIdle(&d);
        d.Edit1->setText(QStringLiteral("新收款单"));
        d.BitBtn2Click();
        QCOMPARE(closer.messages.last(), QStringLiteral("模板报表文件不存在或丢失！"));
        QVERIFY(!QFile::exists(PrintTemplatePath(QStringLiteral("ac_chargein2.fr3"))));
    }
    QCOMPARE(scalar(QStringLiteral("select count(*) from pr_printcfg")).toInt(), before);
}

void TestPrintStyles::importPresetsNameAndCopies()
{
    TFrm_PR_PrintCfgList *l = openList();
    QTemporaryDir outside;
    const QString src = outside.filePath(QStringLiteral("销售单.FR3"));
    QVERIFY(QFile::copy(PrintKindSamplePath(0), src));
    QString presetName;
    bool saved = false;
    ModalCloser closer;
    closer.onDialog = saveEditorOnce(&saved, false, &presetName);
    l->ImportStyleFile(src);
    QCOMPARE(presetName, QStringLiteral("销售单"));
    // stored under the generated name, not its own
    const vdb::MemTable row = select(QStringLiteral("select PrintFile,curno from pr_printcfg where stylename='销售单'"));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.value(0, QStringLiteral("PrintFile")).toString(), QStringLiteral("ss_sale2.fr3"));
    QVERIFY(!QFile::exists(PrintTemplatePath(QStringLiteral("销售单.FR3"))));
    QCOMPARE(readAll(PrintTemplatePath(QStringLiteral("ss_sale2.fr3"))), readAll(src));
    QCOMPARE(l->FDM_Master1.rowCount(), 2);

    // a file of another report program is refused before anything is copied
    const QString foreign = outside.filePath(QStringLiteral("旧样式.fr3"));
    writeAll(foreign, "<?xml version=\"1.0\"?><TfrxReport Version=\"6.8.6\"></TfrxReport>");
    saved = false;
    closer.onDialog = saveEditorOnce(&saved, true);
    l->ImportStyleFile(foreign);
    QVERIFY(!closer.messages.isEmpty());
    QVERIFY(closer.messages.last().startsWith(QStringLiteral("模板报表文件格式不正确，不能导入！")));
    QVERIFY(!QFile::exists(PrintTemplatePath(QStringLiteral("ss_sale3.fr3"))));
}

// A template whose expressions divide numbers beyond the 64-bit range (from the bill's data
// and as constants) is taken by the import; its preview shows the rest of the bill and names
// the expressions' fault instead of ending the program.
void TestPrintStyles::importedStyleWithHugeNumbersPreviews()
{
    TFrm_PR_PrintCfgList *l = openList();
    QTemporaryDir outside;
    vrep::Report r;
    QVERIFY(vrep::loadTemplateFile(PrintKindSamplePath(0), r));
    vrep::Band *title = nullptr;
    for (vrep::Band &b : r.bands)
        if (b.type == vrep::BandType::ReportTitle) title = &b;
    QVERIFY(title);
    vrep::ReportObject huge;
    huge.name = QStringLiteral("Huge");
    huge.geom = QRectF(0, 0, 100, 6);
    huge.text = QStringLiteral("大数[(<frxDBDataset1.\"实际金额\"> - 1e19) div -1][-9223372036854775808 div -1]"
                               "[5 mod 5e30][IntToStr(1e300)]完");
    title->objects << huge;
    const QString src = outside.filePath(QStringLiteral("大数.fr3"));
    QVERIFY(vrep::saveTemplateFile(src, r));
    bool saved = false;
    ModalCloser closer;
    closer.onDialog = saveEditorOnce(&saved, false);
    l->ImportStyleFile(src);
    QVERIFY(saved);
    QCOMPARE(l->FDM_Master1.rowCount(), 2);
    int row = -1;
    for (int i = 0; i < l->FDM_Master1.rowCount(); ++i)
        if (l->FDM_Master1.value(i, QStringLiteral("stylename")).toString() == QStringLiteral("大数")) row = i;
    QVERIFY(row >= 0);
    l->cxGDBTV_M->setCurrentRow(row);

    QStringList problems;
    QString text;
    closer.onDialog = [&](QDialog *d) {
        auto *pv = qobject_cast<vrep::PreviewWindow *>(d);
        if (!pv) return false;
        problems = pv->report().problems;
        text = pv->report().allText();
        pv->done(QDialog::Rejected);
        return true;
    };
    l->PreviewStyleClick();
    QVERIFY2(text.contains(QStringLiteral("大数完")), qPrintable(text));
    QVERIFY2(problems.contains(QStringLiteral("div 的数值不是整数范围内的数")), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(problems.contains(QStringLiteral("mod 的数值不是整数范围内的数")));
    QVERIFY(problems.contains(QStringLiteral("IntToStr 的数值不是整数范围内的数")));
}

void TestPrintStyles::editStyleRecord()
{
    addStyle(20, QStringLiteral("彩色业务单"), 0, 2, QStringLiteral("ss_sale2.fr3"));
    TFrm_PR_PrintCfgList *l = openList();
    const int row = l->FDM_Master1.find(QStringLiteral("printcfgid"), 20);
    QVERIFY(row >= 0);
    l->cxGDBTV_M->setCurrentRow(row);
    const int id = 20;
    ModalCloser closer;
    {
        TFrm_PR_PrintCfgEdit1 d(l);
        d.iMode = 1;
        d.iPrintFlag = 0;
        d.ListView = l->cxGDBTV_M;
        d.show();
        waitIdle(&d);
        QCOMPARE(d.iPrintCfgId, id);
        QCOMPARE(d.Edit1->text(), QStringLiteral("彩色业务单"));
        QCOMPARE(d.Edit3->text(), QStringLiteral("ss_sale2.fr3"));
        // nothing changed: closes and writes nothing
        d.BitBtn2Click();
        waitIdle(&d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    {
        TFrm_PR_PrintCfgEdit1 d(l);
        d.iMode = 1;
        d.iPrintFlag = 0;
        d.ListView = l->cxGDBTV_M;
        d.show();
        waitIdle(&d);
        d.Edit1->setText(QStringLiteral("标准业务单"));   // another style's name
        d.BitBtn2Click();
        waitIdle(&d);
        QCOMPARE(closer.messages.value(0), QStringLiteral("保存失败！样式名称重复！"));
        d.Edit1->setText(QStringLiteral("彩色业务单（新）"));
        d.Edit2->setText(QStringLiteral("销售清单"));
        d.CheckBox1->setChecked(true);
        d.BitBtn2Click();
        waitIdle(&d);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    const vdb::MemTable saved = select(QStringLiteral("select * from pr_printcfg where printcfgid=?"), {id});
    QCOMPARE(saved.value(0, QStringLiteral("stylename")).toString(), QStringLiteral("彩色业务单（新）"));
    QCOMPARE(saved.value(0, QStringLiteral("MydefineName")).toString(), QStringLiteral("销售清单"));
    QCOMPARE(saved.value(0, QStringLiteral("defaultstyle")).toInt(), 1);
    QCOMPARE(saved.value(0, QStringLiteral("PrintFile")).toString(), QStringLiteral("ss_sale2.fr3"));
    QCOMPARE(saved.value(0, QStringLiteral("curno")).toInt(), 2);
    // the other style keeps its default flag; the list row shows the change
    QCOMPARE(scalar(QStringLiteral("select defaultstyle from pr_printcfg where printcfgid=1")).toInt(), 1);
    QCOMPARE(l->FDM_Master1.value(row, QStringLiteral("MydefineName")).toString(), QStringLiteral("销售清单"));
}

void TestPrintStyles::listCommands()
{
    TFrm_PR_PrintCfgList *l = openList();
    ModalCloser closer;
    // preview: the template with empty data, nothing counted
    l->PreviewStyleClick();
    QCOMPARE(closer.previews.size(), 1);
    QVERIFY(closer.previewTexts.first().contains(QStringLiteral("栖墨广告公司业务单")));
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0);

    // export replaces an existing file without asking
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("标准业务单.fr3"));
    writeAll(target, "old");
    l->ExportStyleFile(target);
    QCOMPARE(closer.messages.last(), QStringLiteral("导出成功！"));
    QCOMPARE(readAll(target), readAll(PrintTemplatePath(QStringLiteral("ss_sale1.fr3"))));

    // restore puts the sample back over a changed template
    writeAll(PrintTemplatePath(QStringLiteral("ss_sale1.fr3")), "changed");
    l->RestoreStyleClick();
    QCOMPARE(closer.questions.last(), QStringLiteral("是否确定恢复默认样式？"));
    QCOMPARE(closer.messages.last(), QStringLiteral("恢复成功！"));
    QCOMPARE(readAll(PrintTemplatePath(QStringLiteral("ss_sale1.fr3"))), readAll(PrintKindSamplePath(0)));

    // a missing template: design, preview and export stop with the message
    QVERIFY(QFile::remove(PrintTemplatePath(QStringLiteral("ss_sale1.fr3"))));
    closer.messages.clear();
    l->EditStyleClick();
    l->PreviewStyleClick();
    l->ExportStyleFile(target);
    QCOMPARE(closer.messages, QStringList(3, QStringLiteral("样式文件不存在或丢失！")));
    QCOMPARE(closer.previews.size(), 1);

    // kind 5 whose sample is missing: the template stays as it is
    QVERIFY(QFile::remove(PrintKindSamplePath(5)));
    l->ChooseKind(5);
    waitIdle(l);
    writeAll(PrintTemplatePath(QStringLiteral("ac_cashout1.fr3")), "mine");
    l->RestoreStyleClick();
    QCOMPARE(closer.messages.last(), QStringLiteral("样式文件不存在或丢失！"));
    QCOMPARE(readAll(PrintTemplatePath(QStringLiteral("ac_cashout1.fr3"))), QByteArray("mine"));

    // an empty kind: the commands that need a row do nothing beyond their right test
    exec(QStringLiteral("delete from pr_printcfg where flag=3"));
    l->ChooseKind(3);
    waitIdle(l);
    closer.messages.clear();
    closer.questions.clear();
    l->EditStyleClick();
    l->PreviewStyleClick();
    l->RestoreStyleClick();
    l->DeleteStyleClick();
    l->EditTitleClick();
    QVERIFY(closer.messages.isEmpty());
    QVERIFY(closer.questions.isEmpty());
}

void TestPrintStyles::rightsAreTested()
{
    sOperRole = QStringLiteral("其他权限");
    sOperRights = QStringLiteral("0103102-0103104");
    TFrm_PR_PrintCfgList *l = openList();
    ModalCloser closer;
    l->NewStyleClick();
    l->ImportStyleClick();
    l->DeleteStyleClick();
    l->ExportStyleClick();
    const QString base = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->打印配置中添加【%1】权限！");
    QCOMPARE(closer.messages, QStringList({base.arg(QStringLiteral("新增")), base.arg(QStringLiteral("新增")),
                                           base.arg(QStringLiteral("删除")), base.arg(QStringLiteral("导出"))}));
    QCOMPARE(scalar(QStringLiteral("select count(*) from pr_printcfg where flag=0")).toInt(), 1);
}

void TestPrintStyles::deleteListsFailures()
{
    addStyle(20, QStringLiteral("二号"), 0, 2, QStringLiteral("ss_sale2.fr3"));
    addStyle(21, QStringLiteral("三号"), 0, 3, QStringLiteral("ss_sale3.fr3"));
    addStyle(22, QStringLiteral("四号"), 0, 4, QStringLiteral("ss_sale4.fr3"));
    // the second ticked row cannot be deleted
    exec(QStringLiteral("create trigger keep_style before delete on pr_printcfg when old.printcfgid=21 "
                        "begin select raise(abort, 'locked'); end"));
    TFrm_PR_PrintCfgList *l = openList();
    QCOMPARE(l->FDM_Master1.rowCount(), 4);
    l->cxGDBTV_M->setAllChecked(false);
    ModalCloser closer;
    l->DeleteStyleClick();   // nothing ticked: nothing deleted, nothing shown after the question
    waitIdle(l);
    QCOMPARE(closer.questions.size(), 1);
    QVERIFY(closer.dialogTexts.isEmpty());
    QCOMPARE(l->FDM_Master1.rowCount(), 4);

    for (int r = 0; r < 3; ++r) l->cxGDBTV_M->setRowChecked(r, true);
    l->DeleteStyleClick();
    waitIdle(l);
    QTRY_COMPARE(closer.dialogTexts.size(), 1);
    QCOMPARE(closer.dialogTexts.first(), QStringLiteral("序号2：删除失败！"));
    QCOMPARE(l->FDM_Master1.rowCount(), 2);
    QCOMPARE(scalar(QStringLiteral("select count(*) from pr_printcfg where flag=0")).toInt(), 2);
    // the rows stand by defaultstyle, curno: 二号, 三号, 四号, then the shipped default style
    QVERIFY(!QFile::exists(PrintTemplatePath(QStringLiteral("ss_sale2.fr3"))));
    QVERIFY(QFile::exists(PrintTemplatePath(QStringLiteral("ss_sale3.fr3"))));
    QVERIFY(!QFile::exists(PrintTemplatePath(QStringLiteral("ss_sale4.fr3"))));
    QVERIFY(QFile::exists(PrintTemplatePath(QStringLiteral("ss_sale1.fr3"))));
    QCOMPARE(l->FDM_Master1.value(0, QStringLiteral("stylename")).toString(), QStringLiteral("三号"));
}

void TestPrintStyles::designFromListShowsInPreview()
{
    TFrm_PR_PrintCfgList *l = openList();
    bool designed = false;
    ModalCloser closer;
    closer.onDialog = [&](QDialog *d) {
        auto *w = qobject_cast<vrep::DesignerWindow *>(d);
        if (!w) return false;
        if (designed) return true;
        designed = true;
        vrep::DesignCanvas *c = w->canvas();
        c->relayout();
        // move the bill code 10 mm down-left by dragging it
        vrep::ObjRef code{-1, -1};
        for (int b = 0; b < w->report().bands.size(); ++b)
            for (int o = 0; o < w->report().bands[b].objects.size(); ++o)
                if (w->report().bands[b].objects[o].text.startsWith(QStringLiteral("单据编号："))) code = {b, o};
        const QRectF r = c->objectRect(code);
        const QPointF from = r.center();
        const QPointF to = from + QPointF(-10 * c->pixelsPerMm(), 0);
        auto send = [c](QEvent::Type t, const QPointF &p, Qt::MouseButtons b) {
            QMouseEvent e(t, p, c->mapToGlobal(p), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, b, Qt::NoModifier);
            QApplication::sendEvent(c, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        // a new text dropped into the summary band
        int summary = -1;
        for (int b = 0; b < w->report().bands.size(); ++b)
            if (w->report().bands[b].type == vrep::BandType::Summary) summary = b;
        const vrep::ObjRef added = c->dropText(QStringLiteral("谢谢惠顾，欢迎再来！"), c->bandArea(summary).topLeft() + QPointF(5, 5));
        w->object(added)->geom.setWidth(80);
        saveShot(w, QStringLiteral("designer_sale.png"));
        w->save();
        w->done(QDialog::Accepted);
        return true;
    };
    l->EditStyleClick();
    QVERIFY(designed);
    vrep::Report saved;
    QVERIFY(vrep::loadTemplateFile(PrintTemplatePath(QStringLiteral("ss_sale1.fr3")), saved));
    const vrep::ReportObject *moved = nullptr;
    for (const vrep::Band &b : saved.bands)
        for (const vrep::ReportObject &o : b.objects)
            if (o.text.startsWith(QStringLiteral("单据编号："))) moved = &o;
    QVERIFY(moved);
    QCOMPARE(moved->geom.left(), 112.0);   // 122 before the drag

    closer.onDialog = nullptr;
    l->PreviewStyleClick();
    QCOMPARE(closer.previews.size(), 1);
    QVERIFY(closer.previewTexts.last().contains(QStringLiteral("谢谢惠顾，欢迎再来！")));
}

// The import and 预览样式 tell what a template will print without (here a stored picture past
// the pictures' budget, which the load leaves out); a sound template tells nothing.
void TestPrintStyles::importAndPreviewTellProblems()
{
    TFrm_PR_PrintCfgList *l = openList();
    ModalCloser closer;
    l->PreviewStyleClick();
    QCOMPARE(closer.previews.size(), 1);
    QCOMPARE(closer.messages, QStringList());

    // a picture whose header states 90 million pixels
    QImage huge(9000, 10000, QImage::Format_Mono);
    huge.fill(1);
    QByteArray png;
    QBuffer buf(&png);
    QVERIFY(buf.open(QIODevice::WriteOnly) && huge.save(&buf, "PNG"));
    QByteArray xml = readAll(PrintKindSamplePath(0));
    const int at = xml.indexOf(" </band>");
    QVERIFY(at > 0);
    xml.insert(at, "  <picture name=\"Logo\" left=\"0\" top=\"0\" width=\"20\" height=\"10\"><data encoding=\"base64\" format=\"png\">"
                       + png.toBase64() + "</data></picture>\n");
    QTemporaryDir outside;
    const QString src = outside.filePath(QStringLiteral("带标志.fr3"));
    writeAll(src, xml);
    const QString told = QStringLiteral("报表有以下问题，打印出的内容可能不完整：\r\n1. 图片 Logo 未载入：模板中的图片超过 6400 万像素");

    bool saved = false;
    closer.onDialog = saveEditorOnce(&saved, false);
    l->ImportStyleFile(src);
    QCOMPARE(closer.messages, QStringList{told});
    // the import went on
    QCOMPARE(select(QStringLiteral("select printcfgid from pr_printcfg where stylename='带标志'")).rowCount(), 1);

    closer.messages.clear();
    writeAll(PrintTemplatePath(QStringLiteral("ss_sale1.fr3")), xml);
    l->PreviewStyleClick();
    QCOMPARE(closer.previews.size(), 2);
    QCOMPARE(closer.messages, QStringList{told});
    VERIFY_ERROR_LOG_EMPTY();
}

QTEST_MAIN(TestPrintStyles)
#include "tst_printstyles.moc"
