/*
 * Loads grid and label layouts into a memory table the caller owns. It reads the operator's rows
 * from aa_stafflvcfg through RunQuery first, and when that yields no row it reads the shipped rows
 * from xt_gridcfg over the sConDefGrid connection. It also re-captions an edit form's labels from
 * a loaded layout, and copies the default columns of xt_gridcfg over its current ones. Two helpers
 * build the operator filter and the ordering, so operator and default rows come back in the same
 * order.
 */
#include "GridLayouts.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QLabel>
#include <QWidget>

namespace {

// The staff id goes into the text as a number, while the layout name stays a bound parameter (the
// "?"). For example, staff 7 with visibleOnly 1 gives "staffid=7 and gridname=? and m_showflag=1".
QString operatorCondition(int visibleOnly)
{
    QString cond = QStringLiteral("staffid=") + QString::number(iOperStaffId) + QStringLiteral(" and gridname=?");
    if (visibleOnly)
        cond += QStringLiteral(" and m_showflag=1");
    return cond;
}

// Ascending m_showflag puts hidden rows (0) before shown rows (1) when every row is wanted. A
// shown-only load needs just the column number.
QString orderFor(int visibleOnly)
{
    return visibleOnly ? QStringLiteral("m_colno asc") : QStringLiteral("m_showflag asc,m_colno asc");
}

// Closing first means a failed connection or select leaves the target closed and empty, never
// holding the rows of an earlier layout. The layout name is bound as the one parameter.
void loadDefaults(const QString &sql, const QString &name, vdb::MemTable &target)
{
    target.close();
    try {
        vdb::Connection con(sConDefGrid);
        con.select(sql, target, {name});
    } catch (...) {
        // A layout that cannot be read leaves the grid without columns; nothing to tell.
        target.close();
    }
}

} // namespace

// The default load closes the target before it reads, so a fallback never mixes operator and
// default rows.
void LoadGridCfg(const QString &name, int visibleOnly, vdb::MemTable &target)
{
    RunQuery(target, qmOrdered, QStringLiteral("aa_stafflvcfg"), QStringLiteral("*"), orderFor(visibleOnly), 0,
             QString(), 1, operatorCondition(visibleOnly), {name});
    if (target.isEmpty())
        LoadDefaultGridCfg(name, visibleOnly, target);
}

void LoadDefaultGridCfg(const QString &name, int visibleOnly, vdb::MemTable &target)
{
    // The same filter as the operator query, without the staff id, with the same order. Defaults
    // and operator copies therefore list their columns alike.
    QString sql = QStringLiteral("select * from xt_gridcfg where gridname=?");
    if (visibleOnly)
        sql += QStringLiteral(" and m_showflag=1");
    sql += QStringLiteral(" order by ") + orderFor(visibleOnly);
    loadDefaults(sql, name, target);
}

void LoadLabelCfg(const QString &name, vdb::MemTable &target)
{
    // Only the operator's shown rows count, but the default fallback takes every row, hidden ones
    // first. A default row that is hidden can therefore still give a label its caption.
    RunQuery(target, qmOrdered, QStringLiteral("aa_stafflvcfg"), QStringLiteral("*"), orderFor(1), 0, QString(), 1,
             operatorCondition(1), {name});
    if (target.isEmpty())
        LoadDefaultLabelCfg(name, target);
}

void LoadDefaultLabelCfg(const QString &name, vdb::MemTable &target)
{
    loadDefaults(QStringLiteral("select * from xt_gridcfg where gridname=? order by ") + orderFor(0), name, target);
}

QString LabelCaptionFor(const QString &caption, const vdb::MemTable &labelCfg)
{
    // A table without these columns, such as one closed after a failed load, matches nothing, so
    // every label keeps its text.
    const int dcol = labelCfg.fieldIndex(QStringLiteral("d_colcaption"));
    const int mcol = labelCfg.fieldIndex(QStringLiteral("m_colcaption"));
    if (dcol < 0 || mcol < 0)
        return QString();
    const QString colon = QStringLiteral("：");
    for (int r = 0; r < labelCfg.rowCount(); ++r) {
        // The whole label text must equal the default caption plus the fullwidth colon. A label
        // "编号：" matches a row with d_colcaption "编号" and gets that row's m_colcaption plus "：".
        // With duplicate captions the earliest row wins.
        if (labelCfg.value(r, dcol).toString() + colon == caption)
            return labelCfg.value(r, mcol).toString() + colon;
    }
    return QString();
}

void ApplyLabelCfg(QWidget *container, const vdb::MemTable &labelCfg)
{
    if (!container)
        return;
    const QList<QLabel *> labels = container->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel *lb : labels) {
        if (lb->metaObject() != &QLabel::staticMetaObject)
            continue;   // only plain labels
        if (lb->isHidden())
            continue;
        const QString n = lb->objectName();
        if (n == QLatin1String("LB_UpdateLog") || n == QLatin1String("LB_GoodsItem")
            || n == QLatin1String("LB_BillTitle") || n == QLatin1String("LB_RightMsg")
            || n.contains(QLatin1String("LB_Fixed")))
            continue;
        // A caption without a shown row (a column the operator hid, a layout that failed to
        // load) keeps the caption the form was built with.
        const QString caption = LabelCaptionFor(lb->text(), labelCfg);
        if (!caption.isEmpty())
            lb->setText(caption);
    }
}

void ResetGridCfg()
{
    try {
        vdb::Connection con(sConDefGrid);
        // One update without a where clause covers every row of xt_gridcfg. The operator copies in
        // aa_stafflvcfg live in another table and stay as they are.
        con.exec(QStringLiteral("update xt_gridcfg set m_colcaption=d_colcaption,m_colwidth=d_colwidth,"
                                "m_colno=d_colno,m_showflag=d_showflag"));
    } catch (...) {
        // A failed reset changes nothing and is not reported.
    }
}
