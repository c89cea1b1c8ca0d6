// Pictures and a text outline of the master-data edit dialogs, each opened for a new record over
// a fresh data file: every widget with its name, place, texts and styles, then the Tab order.
// Two runs (before and after a change of how the dialogs are built) compare with diff:
//   QT_QPA_PLATFORM=offscreen build/tests/demo_editdialogs <folder>
#include "MasterDataTestData.h"
#include "TestSupport.h"

#include "billframe/Clt_TreeEdit1.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "goods/AA_GoodsEdit1.h"
#include "goods/AA_UnitEdit1.h"
#include "mainwin/Clt_MyCfg.h"
#include "mainwin/Clt_UserChangePWD.h"
#include "mainwin/Clt_UserInfo.h"
#include "partners/PartnerEdit.h"
#include "staff/AA_BaseEdit1.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/Clt_DepartmentEdit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>

namespace {

QString describe(QWidget *w, QWidget *top)
{
    const QRect g(w->mapTo(top, QPoint(0, 0)), w->size());
    QString s = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
                + QStringLiteral(" [%1,%2 %3x%4]").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    if (!w->isVisibleTo(top))
        s += QStringLiteral(" hidden");
    if (!w->isEnabled())
        s += QStringLiteral(" disabled");
    if (auto *l = qobject_cast<QLabel *>(w))
        s += QStringLiteral(" text=") + l->text() + QStringLiteral(" align=") + QString::number(int(l->alignment()));
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        s += QStringLiteral(" text=") + b->text() + QStringLiteral(" icon=") + QString::number(!b->icon().isNull());
    if (auto *e = qobject_cast<QLineEdit *>(w))
        s += QStringLiteral(" max=") + QString::number(e->maxLength()) + QStringLiteral(" ro=")
             + QString::number(e->isReadOnly()) + QStringLiteral(" ph=") + e->placeholderText()
             + QStringLiteral(" text=") + e->text();
    if (auto *t = qobject_cast<QTabWidget *>(w))
        for (int i = 0; i < t->count(); ++i)
            s += QStringLiteral(" tab=") + t->tabText(i);
    if (!w->toolTip().isEmpty())
        s += QStringLiteral(" tip=") + w->toolTip();
    if (!w->styleSheet().isEmpty())
        s += QStringLiteral(" style=") + w->styleSheet();
    s += QStringLiteral(" min=") + QString::number(w->minimumWidth()) + QLatin1Char('x')
         + QString::number(w->minimumHeight()) + QStringLiteral(" focus=") + QString::number(int(w->focusPolicy()));
    return s;
}

void outline(QDialog *d, const QString &name, const QString &out)
{
    d->show();
    WaitForWorkers(d, 20000);
    QTest::qWait(300);
    QFile f(out + QLatin1Char('/') + name + QStringLiteral(".txt"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream ts(&f);
    ts << describe(d, d) << " title=" << d->windowTitle() << " flags=" << int(d->windowFlags()) << "\n";
    for (QWidget *w : d->findChildren<QWidget *>())
        if (w->window() == d)
            ts << describe(w, d) << "\n";
    ts << "-- tab order\n";
    for (QWidget *w = d->nextInFocusChain(); w && w != d; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(d))
            ts << describe(w, d) << "\n";
    ts << "-- focus " << (QApplication::focusWidget() ? describe(QApplication::focusWidget(), d) : QString()) << "\n";
    d->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    d->hide();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    TestProgramDir dir;
    if (!dir.ok())
        return 1;
    operatorIsAdmin();
    EnsureWaitWindow();

    TFrm_AA_GoodsEdit1 goods;
    outline(&goods, QStringLiteral("goodsedit"), out);
    TFrm_AA_StaffEdit1 staff;
    outline(&staff, QStringLiteral("staffedit"), out);
    TPartnerEdit customer(true, nullptr);
    outline(&customer, QStringLiteral("customeredit"), out);
    TPartnerEdit provider(false, nullptr);
    outline(&provider, QStringLiteral("provideredit"), out);
    TFrm_AA_BaseEdit1 item;
    item.DictCaption = QStringLiteral("颜色列表");
    item.ItemLabel = QStringLiteral("颜色");
    item.TableName = QStringLiteral("aa_color");
    item.KeyColumn = QStringLiteral("colorid");
    outline(&item, QStringLiteral("baseedit"), out);
    TFrm_Clt_DepartmentEdit1 department;
    outline(&department, QStringLiteral("departmentedit"), out);
    TFrm_AA_UnitEdit1 unit;
    outline(&unit, QStringLiteral("unitedit"), out);
    TFrm_Clt_TreeEdit1 node;
    node.TableName = QStringLiteral("aa_goodstype");
    node.KeyField = QStringLiteral("goodstypeid");
    outline(&node, QStringLiteral("treeedit"), out);
    TFrm_Clt_UserInfo info;
    outline(&info, QStringLiteral("userinfo"), out);
    TFrm_Clt_UserInfo prompt;
    prompt.SetFirstRunPrompt();
    outline(&prompt, QStringLiteral("userinfo_prompt"), out);
    TFrm_Clt_MyCfg mycfg;
    outline(&mycfg, QStringLiteral("mycfg"), out);
    TFrm_Clt_UserChangePWD pwd;
    outline(&pwd, QStringLiteral("changepwd"), out);
    WaitForAllWorkers();
    return 0;
}
