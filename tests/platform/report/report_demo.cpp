// Shows the preview or the designer on the shipped sale sample with a filled-in bill, for
// looking at them on a real screen: report_demo preview|designer [seconds]
// (with seconds the program closes by itself).
#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "platform/report/Designer.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportHost.h"

#include <QApplication>
#include <QDate>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The mode defaults to preview. Any argument other than "designer" also shows the preview.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("preview");
    // The environment variable overrides the built-in default source directory, which locates the
    // sample template.
    const QString src = qEnvironmentVariable("VEL_SOURCE_DIR", QStringLiteral(VEL_SOURCE_DIR_DEFAULT));

    vrep::ReportHost host;
    // Each name is captured by value, so each registered function forwards its own name to
    // frxReport1UserFunction.
    for (const char *n : {"AmtToCN", "NumToCN", "AmtToNum"}) {
        const QString name = QString::fromLatin1(n);
        host.functions().add(name, [name](const QVariantList &a) { return TClt_DM1::frxReport1UserFunction(name, a); });
    }
    QString err;
    if (!host.loadFromFile(src + QStringLiteral("/Print_bak/Sample_Sale.fr3"), &err)) {
        qWarning("%s", qPrintable(err));
        return 1;
    }
    vdb::MemTable head, lines;
    using vdb::FieldType;
    for (const char *f : {"单据编号", "客户名称", "联系人", "联系电话", "地址", "备注", "开单人", "业务员", "设计员", "收款方式"})
        head.addField(QString::fromUtf8(f), FieldType::Text);
    head.addField(QStringLiteral("开单日期"), FieldType::Date);
    head.addField(QStringLiteral("交货日期"), FieldType::Date);
    head.addField(QStringLiteral("实际金额"), FieldType::Number);
    head.addField(QStringLiteral("优惠金额"), FieldType::Number);
    // Values follow the order of the fields: ten texts, two dates, then two numbers.
    head.appendRaw({QStringLiteral("XS20210723-0001"), QStringLiteral("栖墨传媒有限公司"), QStringLiteral("王经理"),
                    QStringLiteral("13800138000"), QStringLiteral("北京市朝阳区建国路88号"), QStringLiteral("加急，周五前送到"),
                    QStringLiteral("张会计"), QStringLiteral("李业务"), QStringLiteral("赵设计"), QStringLiteral("现金"),
                    QDate(2021, 7, 23), QDate(2021, 7, 25), 2414.5, 20.0});
    for (const char *f : {"名称", "规格型号", "单位", "说明"}) lines.addField(QString::fromUtf8(f), FieldType::Text);
    for (const char *f : {"宽", "高", "总面积", "数量", "单价", "金额"}) lines.addField(QString::fromUtf8(f), FieldType::Number);
    // Per row: name, spec, unit, remark, width, height, area, quantity, unit price.
    const struct { const char *n, *m, *u, *r; double w, h, a, q, p; } rows[] = {
        {"户外喷绘布", "440g灯布", "平方米", "含打孔", 3, 2, 12, 2, 25},
        {"写真海报", "PP背胶", "张", "", 0.6, 0.9, 5.4, 10, 35},
        {"亚克力发光字", "", "套", "门头安装", 0, 0, 0, 1, 745.5},
        {"易拉宝", "80×200cm", "个", "含架子", 0.8, 2, 4.8, 3, 120},
        {"名片", "300g铜版纸", "盒", "双面彩印", 0, 0, 0, 20, 25},
        {"不干胶标签", "", "张", "模切", 0, 0, 0, 500, 0.16}};
    double total = 0;
    for (const auto &r : rows) {
        // The amount is quantity × price; the rows give 50, 350, 745.5, 360, 500 and 80, so total
        // is 2085.5.
        const double amt = r.q * r.p;
        total += amt;
        lines.appendRaw({QString::fromUtf8(r.n), QString::fromUtf8(r.m), QString::fromUtf8(r.u), QString::fromUtf8(r.r), r.w, r.h,
                         r.a, r.q, r.p, amt});
    }
    // This overwrites the placeholder 2414.5 with 2085.5 − 20 = 2065.5, the total less the 20 in
    // the discount field.
    head.setValue(0, head.fieldIndex(QStringLiteral("实际金额")), total - 20);
    // The host gets pointers to these local tables. They stay alive until main returns, after
    // app.exec.
    host.datasets().set(QStringLiteral("frxDBDataset1"), &head);
    host.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
    if (vrep::ReportObject *t = host.findObject(QStringLiteral("Title"))) t->text = QStringLiteral("栖墨广告公司业务单");

    const QRect screen = app.primaryScreen()->availableGeometry();
    // The seconds argument may be fractional and becomes milliseconds. When the timer fires, every
    // top-level window is closed and the program exits with 0.
    if (argc > 2) QTimer::singleShot(int(QString::fromLocal8Bit(argv[2]).toDouble() * 1000), &app, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) w->close();
        QApplication::exit(0);
    });
    if (mode == QLatin1String("designer")) {
        vrep::DesignerWindow w(host);
        w.setGeometry(screen);
        w.show();
        // the bill code selected, as an operator would have it
        for (int b = 0; b < w.report().bands.size(); ++b)
            for (int o = 0; o < w.report().bands[b].objects.size(); ++o)
                if (w.report().bands[b].objects[o].text.startsWith(QStringLiteral("单据编号"))) w.select({{b, o}}, b);
        return app.exec();
    }
    // Only the preview path prepares the report; on failure it prints the error and exits with 1.
    if (!host.prepare(true, &err)) {
        qWarning("%s", qPrintable(err));
        return 1;
    }
    vrep::PreviewOptions o;
    o.title = QStringLiteral("标准业务单-XS20210723-0001");
    vrep::PreviewWindow w(host.prepared(), o);
    w.setGeometry(screen);
    w.show();
    return app.exec();
}
