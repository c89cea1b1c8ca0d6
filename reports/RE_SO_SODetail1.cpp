/*
 * Sets up the statement-detail window for the sale or outsourcing side chosen by iStatementKind,
 * and gives the base report frame its partner condition, grouping column, query and partner
 * picker. The print button first checks the side's print right, then rebuilds a menu of print
 * styles whose flag is Mode+6. Choosing a style prints the statement over QueryWhere, but only
 * when the master table holds rows.
 */
#include "RE_SO_SODetail1.h"

#include "ReportQueries.h"
#include "bills/PrintEngine.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "platform/ui/PopupEdit.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

TFrm_RE_SO_SODetail1::TFrm_RE_SO_SODetail1(QWidget *owner) : TRE_ReportFrame(owner)
{
    // Any iStatementKind other than 1 falls back to the sale side, 0.
    Mode = iStatementKind == 1 ? 1 : 0;
    SetupSide(StatementSide(Mode), QStringLiteral("Box_Company"), QStringLiteral("分组类型"), 7);
    Box_Company = FilterBox;
    SpeedButton1->show();
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this]() { SpeedButton1Click(); });
}

QString TFrm_RE_SO_SODetail1::SecondCondition()
{
    // A tag below 1 means no partner is chosen, which adds no condition, so every partner is
    // listed.
    return StatementPartnerCondition(Box_Company->tag());
}

GridBuildOptions TFrm_RE_SO_SODetail1::BuildOptionsFor(int choice) const
{
    return GroupedBy({StatementGroupColumn(choice)});
}

TRE_ReportFrame::QueryFn TFrm_RE_SO_SODetail1::QueryFunction() const
{
    return [](vdb::MemTable &rows, const ReportRun &run) { return RunStatementQuery(rows, run.mode, run.whereText); };
}

void TFrm_RE_SO_SODetail1::FilterBoxInitPopup()
{
    InitFilterPicker(QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"),
                     StatementSide(Mode).pickerCondition);
}

void TFrm_RE_SO_SODetail1::SpeedButton1Click()
{
    if (!HasRight(StatementSide(Mode).printRight)) {
        ShowInfo(DeniedText(QStringLiteral("打印")), this);
        return;
    }
    // The menu is cleared first so that repeated clicks do not stack duplicate style entries.
    PM_Print->clear();
    vdb::MemTable styles;
    RunQuery(styles, qmOrdered, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
             QStringLiteral("defaultstyle,curno asc"), 0, QString(), 1, QStringLiteral("flag=") + QString::number(Mode + 6));
    for (int r = 0; r < styles.rowCount(); ++r) {
        const int id = int(styles.value(r, 0).toLongLong());
        QAction *a = PM_Print->addAction(styles.value(r, 1).toString());
        a->setObjectName(QStringLiteral("DefaultName_") + QString::number(id));
        a->setData(id);
        // The id is captured by value, so each action prints its own style.
        connect(a, &QAction::triggered, this, [this, id]() { PrintStatementStyle(id); });
    }
    PopupUnder(SpeedButton1, PM_Print);
}

void TFrm_RE_SO_SODetail1::PrintStatementStyle(int styleId)
{
    if (FDM_Master1.rowCount() < 1)
        return;
    // the lines are read and the pages made on a worker; the preview follows
    PrintStatement(this, QueryWhere, styleId);
}
