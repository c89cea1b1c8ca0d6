#pragma once
// Helpers of the printing tests: a program folder with the shipped print styles and
// templates, a fixed sale bill, outsourcing order and vouchers, a closer for the modal windows
// that printing opens, and readers of PDF text.

#include "bills/PrintEngine.h"
#include "core/Globals.h"
#include "data/DataFiles.h"
#include "platform/db/Database.h"
#include "platform/report/Fonts.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Printing.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <functional>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace pfx {

inline vdb::MemTable select(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection con(sConDefData);
    return con.select(sql, p);
}
inline QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection con(sConDefData);
    return con.scalar(sql, p);
}
inline void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection con(sConDefData);
    con.exec(sql, p);
}

// The fixed records every printing test uses.
enum : int { kCustomer = 801, kSupplier = 802, kUnit = 901, kSale = 7001, kOut = 7101,
             kChargeIn = 7201, kChargeOut = 7202, kCashIn = 7203, kCashOut = 7204 };

inline void addSale(int id, const QString &code, int firstLine)
{
    exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,op_name,companyid,linkman,phone,adr,jhfs_name,jhfs_date,"
                        "ywy_name,sjy_name,skfs_name,m_remark,totalqty,totalmarea,totalamt,discamt,factamt,payamt,balance,printqty)"
                        "values(?,?,'2021-07-23','张会计',?,'王经理','13800138000','北京市朝阳区建国路88号','送货上门','2021-07-25',"
                        "'李业务','赵设计','现金','加急，周五前送到',13,17.4,1234.5,0,1234.5,0,1234.5,0)"),
         {id, code, int(kCustomer)});
    const struct { const char *name, *modal; double w, h, marea, qty, tarea, price, amt; const char *remark; } lines[] = {
        {"户外喷绘布", "440g灯布", 3, 2, 6, 2, 12, 25, 300, "含打孔"},
        {"写真海报", "PP背胶", 0.6, 0.9, 0.54, 10, 5.4, 35, 189, ""},
        {"亚克力发光字", "", 0, 0, 0, 1, 0, 745.5, 745.5, "门头安装"}};
    int n = firstLine;
    for (const auto &l : lines)
        exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,tablecode,name,goodsmodal,unitid,d_width,d_height,d_marea,qty,"
                            "t_marea,price,disc,newprice,amt,d_remark)values(?,?,?,?,?,?,?,?,?,?,?,?,1,?,?,?)"),
             {n++, id, QStringLiteral("SP%1").arg(n), QString::fromUtf8(l.name), QString::fromUtf8(l.modal), int(kUnit), l.w, l.h,
              l.marea, l.qty, l.tarea, l.price, l.price, l.amt, QString::fromUtf8(l.remark)});
}

inline void addFixedRecords()
{
    exec(QStringLiteral("insert into aa_unit(unitid,name) values(?, '平方米')"), {int(kUnit)});
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,linkman,phone,customerflag) values(?,'KH001','栖墨传媒有限公司','王经理','13800138000',1)"),
         {int(kCustomer)});
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,linkman,phone,providerflag) values(?,'WX001','恒达标识工厂','陈师傅','13900139000',1)"),
         {int(kSupplier)});
    addSale(kSale, QStringLiteral("XS20210723-0001"), 9001);
    exec(QStringLiteral("insert into ot_out(outid,billcode,billdate,op_name,companyid,linkman,phone,adr,totalqty,totalamt,discamt,factamt,payamt,balance,m_remark)"
                        "values(?,'WX20210723-0001','2021-07-23','张会计',?,'陈师傅','13900139000','河北省廊坊市',5,860,10,850,0,850,'按图纸制作')"),
         {int(kOut), int(kSupplier)});
    exec(QStringLiteral("insert into ot_outdetail(outdetailid,outid,tablecode,name,goodsmodal,unitid,qty,price,disc,newprice,amt,d_width,d_height,d_marea,t_marea)"
                        "values(9101,?,'SP9','不锈钢字','1.0mm',?,5,172,1,172,860,0.5,0.5,0.25,1.25)"),
         {int(kOut), int(kUnit)});
    const QString charge = QStringLiteral(
        "insert into ac_charge(chargeid,billcode,billdate,op_name,billtype,referbilltype,referbillid,companyid,jskm_name,skr_name,skfs_name,"
        "fplb_name,fplb_no,m_remark,s_amt,f_amt)values(?,?,'2021-07-24','张会计',?,?,?,?,?,?,'银行转账','增值税普通发票','No.00012345',?,?,?)");
    exec(charge, {int(kChargeIn), QStringLiteral("SK20210724-0001"), 0, 2, int(kSale), int(kCustomer), QStringLiteral("业务收款"),
                  QStringLiteral("刘出纳"), QStringLiteral("首付款"), 1000.0, 0.0});
    exec(charge, {int(kChargeOut), QStringLiteral("FK20210724-0001"), 1, 3, int(kOut), int(kSupplier), QStringLiteral("外协付款"),
                  QStringLiteral("刘出纳"), QStringLiteral("预付材料款"), 0.0, 500.0});
    exec(charge, {int(kCashIn), QStringLiteral("SR20210724-0001"), 0, 0, QVariant(), QVariant(), QStringLiteral("废品回收"),
                  QStringLiteral("刘出纳"), QStringLiteral("纸皮"), 88.8, 0.0});
    exec(charge, {int(kCashOut), QStringLiteral("KZ20210724-0001"), 1, 1, QVariant(), QVariant(), QStringLiteral("快递费"),
                  QStringLiteral("刘出纳"), QStringLiteral("顺丰"), 0.0, 12.05});
}

// A program folder with data files, the shipped templates and the fixed records.
struct PrintProgram {
    TestProgramDir dir;
    PrintProgram()
    {
        vdata::installShippedFolders(sourceDir(), dir.path());
        sCompanyName = QStringLiteral("栖墨广告公司");
        sOperName = QStringLiteral("admin");
        bPrintPreview = true;
        addFixedRecords();
    }
};

// A record (or the lines a statement's condition selects) prepared through a style into pages,
// with a report object and tables of its own, as the print engine prepares them; error is
// empty on success.
struct PreparedPrint {
    vrep::ReportHost host;
    vdb::MemTable style, head, lines;
    QString error;
    PreparedPrint(int styleId, int record, const QString &where)
    {
        RegisterReportFunctions();
        host.functions() = vrep::FunctionRegistry::global();   // the host was made before they were registered
        host.datasets().set(QStringLiteral("frxDBDataset1"), &head);
        host.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
        int kind = -1;
        QString name, code;
        error = LoadPrintJob(host, style, head, lines, record, where, styleId, &kind, &name, &code, true);
        if (error.isEmpty() && !host.prepare(true, &error) && error.isEmpty()) error = QStringLiteral("prepare failed");
    }
};

// Closes the modal windows that printing opens, noting what they showed.
class ModalCloser : public QObject {
public:
    QStringList messages;
    QStringList questions;
    QStringList dialogTexts;       // the text boxes of other dialogs (failed records)
    bool answerYes = true;
    // A test's own handling of a dialog; true when it took care of it.
    std::function<bool(QDialog *)> onDialog;
    QStringList previews;          // window titles
    QVector<int> previewPages;
    QStringList previewTexts;      // all text of each preview
    ModalCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                questions << box->text();
                (answerYes ? yes : box->button(QMessageBox::No))->click();
            } else {
                messages << box->text();
                box->done(QMessageBox::Ok);
            }
        } else if (onDialog && qobject_cast<QDialog *>(w) && onDialog(qobject_cast<QDialog *>(w))) {
            // handled by the test
        } else if (auto *pv = qobject_cast<vrep::PreviewWindow *>(w)) {
            previews << pv->windowTitle();
            previewPages << pv->report().pageCount();
            previewTexts << pv->report().allText();
            pv->done(QDialog::Rejected);
        } else if (auto *d = qobject_cast<QDialog *>(w)) {
            for (QPlainTextEdit *e : d->findChildren<QPlainTextEdit *>()) dialogTexts << e->toPlainText();
            d->done(QDialog::Rejected);
        }
    }
    QTimer m_timer;
};

// Every font name the templates may give drawn with one installed family (before anything
// is drawn): for output that depends on a font's metrics.
inline void drawEveryFamilyWith(const QString &family)
{
    vrep::installFontSubstitutions();
    for (const char *name : {"宋体", "新宋体", "SimSun", "NSimSun", "黑体", "SimHei", "楷体", "KaiTi", "仿宋", "FangSong", "微软雅黑",
                             "Microsoft YaHei", "隶书", "幼圆"}) {
        QFont::removeSubstitutions(QString::fromUtf8(name));
        QFont::insertSubstitution(QString::fromUtf8(name), family);
    }
}

inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A printer system with one default printer that records the jobs.
struct FakePrinter {
    int jobs = 0;
    bool installed = true;
    FakePrinter()
    {
        vrep::PrintBackend b;
        b.printers = [this] {
            return installed ? QVector<vrep::PrinterInfo>{{QStringLiteral("Counter"), QStringLiteral("前台"), true}}
                             : QVector<vrep::PrinterInfo>();
        };
        b.submit = [this](const QString &, const QString &, const vrep::PrintOptions &) {
            ++jobs;
            return QString();
        };
        vrep::setPrintBackend(b);
    }
    ~FakePrinter() { vrep::setPrintBackend(vrep::PrintBackend()); }
};

} // namespace pfx
