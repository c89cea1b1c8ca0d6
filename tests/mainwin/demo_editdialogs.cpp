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

#include <functional>
#include <memory>

namespace {

// Builds one text line per widget: class, object name, rectangle in the dialog's coordinates,
// hidden/disabled flags, and label, button, line-edit or tab texts. Tooltip, style sheet, minimum
// size and focus policy follow, so two runs can be compared line by line with diff.
QString describe(QWidget *w, QWidget *top)
{
    // Mapping to the dialog instead of the screen keeps positions independent of where the window
    // is placed.
    const QRect g(w->mapTo(top, QPoint(0, 0)), w->size());
    QString s = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
                + QStringLiteral(" [%1,%2 %3x%4]").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    // isVisibleTo judges visibility relative to the dialog, so a widget counts as shown if it
    // would appear whenever the dialog does.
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

// Shows the dialog and waits up to 20 s for its workers plus 300 ms to settle. It then writes
// name.txt and name.png into out and hides the dialog again.
void outline(QDialog *d, const QString &name, const QString &out)
{
    d->show();
    WaitForWorkers(d, 20000);
    QTest::qWait(300);
    QFile f(out + QLatin1Char('/') + name + QStringLiteral(".txt"));
    // Truncate makes a rerun into the same folder replace the old outline instead of appending to
    // it.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream ts(&f);
    ts << describe(d, d) << " title=" << d->windowTitle() << " flags=" << int(d->windowFlags()) << "\n";
    // Widgets whose window() is another top-level, such as popups, are left out so that only the
    // dialog's own contents are listed.
    for (QWidget *w : d->findChildren<QWidget *>())
        if (w->window() == d)
            ts << describe(w, d) << "\n";
    ts << "-- tab order\n";
    // Walks the focus chain from the dialog until it wraps back to it, listing only widgets that
    // accept Tab focus and would be visible, in the order Tab visits them.
    for (QWidget *w = d->nextInFocusChain(); w && w != d; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(d))
            ts << describe(w, d) << "\n";
    // The line stays empty after "-- focus" when no widget holds focus.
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

    // name becomes the file stem of the outline and picture; make builds a fresh dialog for each
    // entry.
    struct Shot {
        const char *name;
        std::function<QDialog *()> make;
    };
    const Shot shots[] = {
        {"goodsedit", [] { return new TFrm_AA_GoodsEdit1; }},
        {"staffedit", [] { return new TFrm_AA_StaffEdit1; }},
        {"customeredit", [] { return new TPartnerEdit(true, nullptr); }},
        {"provideredit", [] { return new TPartnerEdit(false, nullptr); }},
        {"baseedit",
         [] {
             // The generic edit dialog gets the colour dictionary's caption, label, table and key
             // column before outline shows it.
             auto *d = new TFrm_AA_BaseEdit1;
             d->DictCaption = QStringLiteral("颜色列表");
             d->ItemLabel = QStringLiteral("颜色");
             d->TableName = QStringLiteral("aa_color");
             d->KeyColumn = QStringLiteral("colorid");
             return d;
         }},
        {"departmentedit", [] { return new TFrm_Clt_DepartmentEdit1; }},
        {"unitedit", [] { return new TFrm_AA_UnitEdit1; }},
        {"treeedit",
         [] {
             auto *d = new TFrm_Clt_TreeEdit1;
             d->TableName = QStringLiteral("aa_goodstype");
             d->KeyField = QStringLiteral("goodstypeid");
             return d;
         }},
        {"userinfo", [] { return new TFrm_Clt_UserInfo; }},
        {"userinfo_prompt",
         [] {
             auto *d = new TFrm_Clt_UserInfo;
             d->SetFirstRunPrompt();
             return d;
         }},
        {"mycfg", [] { return new TFrm_Clt_MyCfg; }},
        {"changepwd", [] { return new TFrm_Clt_UserChangePWD; }},
    };
    for (const Shot &shot : shots) {
        // unique_ptr deletes each dialog after outline has hidden it, so only one dialog exists at
        // a time.
        std::unique_ptr<QDialog> d(shot.make());
        outline(d.get(), QString::fromLatin1(shot.name), out);
    }
    // Waits for any worker still running before main returns and the application object goes.
    WaitForAllWorkers();
    return 0;
}
