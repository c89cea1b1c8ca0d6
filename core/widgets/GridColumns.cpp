/*
 * Turns layout rows, one MemTable row per column definition, into vgrid::GridColumn values and
 * installs them on a DataGrid. GridColumnsFromLayout reads each row through LayoutCols, so absent
 * fields fall back to defaults. It sets the editor, read-only state, summaries and an optional SQL
 * field list, then lets an optional decorate callback adjust the column. The other helpers apply
 * the shared grid look, image-combo items for price modes and bill states, and busy nesting.
 * SetGridBusy and EndGridBusy keep beginUpdate and endUpdate balanced through a depth counter the
 * caller owns.
 */
#include "GridColumns.h"

#include "core/Globals.h"
#include "WaitLoading1.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using vgrid::EditorKind;
using vgrid::GridColumn;
using vgrid::SummaryItem;
using vgrid::SummaryKind;

namespace {

// Every field index is looked up once per layout. Absent fields get a negative index, which cell
// turns into a null value.
struct LayoutCols {
    int truecol, bycol, caption, width, colno, show, props, readonly, decimals, format;
    int footer, footerKind, footerPos, group, groupKind, groupPos, popupFlag;
    explicit LayoutCols(const vdb::MemTable &t)
        : truecol(t.fieldIndex(QStringLiteral("s_truecolname"))), bycol(t.fieldIndex(QStringLiteral("s_bycolname"))),
          caption(t.fieldIndex(QStringLiteral("m_colcaption"))), width(t.fieldIndex(QStringLiteral("m_colwidth"))),
          colno(t.fieldIndex(QStringLiteral("m_colno"))), show(t.fieldIndex(QStringLiteral("m_showflag"))),
          props(t.fieldIndex(QStringLiteral("d_colproperties"))), readonly(t.fieldIndex(QStringLiteral("d_readonly"))),
          decimals(t.fieldIndex(QStringLiteral("d_decimalplaces"))),
          format(t.fieldIndex(QStringLiteral("d_coldisplayformat"))), footer(t.fieldIndex(QStringLiteral("d_footer"))),
          footerKind(t.fieldIndex(QStringLiteral("d_totalfooterkind"))),
          footerPos(t.fieldIndex(QStringLiteral("d_totalfooterposition"))),
          group(t.fieldIndex(QStringLiteral("d_groupfooter"))), groupKind(t.fieldIndex(QStringLiteral("d_groupfooterkind"))),
          groupPos(t.fieldIndex(QStringLiteral("d_groupfooterposition"))),
          popupFlag(t.fieldIndex(QStringLiteral("d_popupcontrolflag")))
    {
    }
};

QVariant cell(const vdb::MemTable &t, int row, int col)
{
    return col >= 0 ? t.value(row, col) : QVariant();
}
// Null or unconvertible cells give dflt. A null width becomes 100, for example.
int cellInt(const vdb::MemTable &t, int row, int col, int dflt = 0)
{
    const QVariant v = cell(t, row, col);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : dflt;
}
// A bool cell is used as it is. Otherwise "true" in any case is true, and any other text is true
// when it reads as a non-zero number: "1" is true, while "false", "" and "yes" are false.
bool cellFlag(const vdb::MemTable &t, int row, int col)
{
    const QVariant v = cell(t, row, col);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return s.toDouble() != 0;
}

// Draws a 16×16 outlined disc, with a white bold glyph centred on it when one is given.
QIcon dotIcon(const QColor &fill, const QColor &edge, QChar glyph = QChar())
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    if (!glyph.isNull()) {
        QFont f;
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(glyph));
    }
    return QIcon(pm);
}

} // namespace

QString EditorPropertiesClass(int code)
{
    return vgrid::editorPropertiesClass(code);
}

vgrid::SummaryKind FooterSummaryKind(int code)
{
    return vgrid::summaryKindFromCode(code);
}

vgrid::SummaryPosition FooterSummaryPosition(int code)
{
    return vgrid::summaryPositionFromCode(code);
}

QVector<GridColumn> GridColumnsFromLayout(const vdb::MemTable &layout, const GridBuildOptions &options)
{
    QVector<GridColumn> out;
    const LayoutCols c(layout);
    // The field list starts as fieldListStart. For start "a" and one column x with byField y it
    // ends as "a,x,y".
    if (options.fieldList)
        *options.fieldList = options.fieldListStart;
    for (int r = 0; r < layout.rowCount(); ++r) {
        bool summarySet = false;
        int code = cellInt(layout, r, c.props, 0);
        // With comboAsText, editor code 8 is treated as code 0.
        if (options.comboAsText && code == 8)
            code = 0;

        GridColumn col;
        col.field = cell(layout, r, c.truecol).toString();
        col.byField = cell(layout, r, c.bycol).toString();
        col.caption = cell(layout, r, c.caption).toString();
        col.width = cellInt(layout, r, c.width, 100);
        col.order = r;   // the rows stand in m_colno order already
        col.visible = true;
        col.headerCentered = true;
        col.editor = vgrid::editorKindFromCode(code);
        // A code outside the editor table has no editor: the column only shows its text.
        col.readOnly = col.editor == EditorKind::None ? true : cellFlag(layout, r, c.readonly);
        col.popupControlFlag = cellInt(layout, r, c.popupFlag, 0);

        if (col.editor == EditorKind::ImageCombo)
            col.showDescriptions = true;
        if (col.editor == EditorKind::Currency) {
            col.decimals = cellInt(layout, r, c.decimals, 2);
            col.displayFormat = cell(layout, r, c.format).toString();
        }

        // The group summary and the footer share one display format.
        const QString fmt = cell(layout, r, c.format).toString();
        if (options.groupSummaries && cellFlag(layout, r, c.group)) {
            col.groupSummary.kind = FooterSummaryKind(cellInt(layout, r, c.groupKind, 4));
            col.groupSummary.position = FooterSummaryPosition(cellInt(layout, r, c.groupPos, 1));
            col.groupSummary.format = fmt;
            summarySet = true;
        }
        if (options.footers && cellFlag(layout, r, c.footer)) {
            col.footer.kind = FooterSummaryKind(cellInt(layout, r, c.footerKind, 4));
            col.footer.position = FooterSummaryPosition(cellInt(layout, r, c.footerPos, 0));
            col.footer.format = fmt;
            summarySet = true;
        }
        // A default count label is given only to row 0, and only when that row flagged no summary
        // of its own.
        if (!summarySet && r == 0 && (options.footers || options.groupSummaries)) {
            // The first column names the footer row: a count shown as "合计" (and "小计" per group).
            if (options.footers)
                col.footer = SummaryItem{SummaryKind::Count, vgrid::SummaryPosition::Footer, QStringLiteral("合计")};
            if (options.groupSummaries)
                col.groupSummary =
                    SummaryItem{SummaryKind::Count, vgrid::SummaryPosition::Footer, QStringLiteral("小计")};
        }

        // decorate runs last, so it can override anything set above.
        if (options.decorate)
            options.decorate(col, layout, r);

        if (options.fieldList) {
            *options.fieldList += QLatin1Char(',') + col.field;
            if (!col.byField.isEmpty())
                *options.fieldList += QLatin1Char(',') + col.byField;
        }
        out.append(col);
    }
    return out;
}

void BuildGridColumns(vgrid::DataGrid *grid, vdb::MemTable *dataSet, const vdb::MemTable &layout,
                      const GridBuildOptions &options)
{
    if (!grid)
        return;
    // The data set is closed before the columns are replaced.
    if (dataSet)
        dataSet->close();
    // The new set replaces every column with its summaries and grouping (groupIndex).
    grid->setColumns(GridColumnsFromLayout(layout, options));
}

void AddReadOnlyTextColumn(vgrid::DataGrid *grid, const QString &field, const QString &caption, int width)
{
    if (grid)
        grid->addReadOnlyTextColumn(field, caption, width);
}

void ApplyGridStyles(vgrid::DataGrid *grid)
{
    if (!grid)
        return;
    vgrid::applyGridStyles(grid);
    // An empty sNoDataText falls back to the built-in text.
    grid->setEmptyText(sNoDataText.isEmpty() ? QStringLiteral("提示：当前没有可显示的数据！") : sNoDataText);
    grid->setIndicatorVisible(true);
    grid->setIndicatorWidth(35);
}

void FocusFirstRow(vgrid::DataGrid *grid)
{
    if (grid)
        grid->focusFirstRow();
}

int ClearGridSort(vgrid::DataGrid *grid)
{
    return grid ? grid->clearSort() : 0;
}

QVector<vgrid::ImageComboItem> PriceModeItems()
{
    static const char *const texts[] = {"单价1", "单价2", "单价3", "单价4", "单价5", "单价6",
                                        "最新历史价", "客户产品价格", "客户最新历史价"};
    QVector<vgrid::ImageComboItem> items;
    // Values run from 0 to 8, each without an image (index -1).
    for (int i = 0; i < 9; ++i)
        items.append({QVariant(i), QString::fromUtf8(texts[i]), -1});
    return items;
}

void DecoratePriceModes(vgrid::GridColumn &column, const vdb::MemTable &, int)
{
    if (column.editor == EditorKind::ImageCombo) {
        column.imageItems = PriceModeItems();
        column.images.clear();
    }
}

QList<QIcon> BillStatusImages()
{
    // The list is built once. Its position is the image index, so the six empty icons at 3 to 8
    // keep the last two icons at 9 and 10.
    static const QList<QIcon> images = []() {
        QList<QIcon> l;
        l << dotIcon(QColor(255, 153, 0), QColor(191, 102, 0), QChar(0x5F85))    // 0 待审核
          << dotIcon(QColor(46, 160, 67), QColor(25, 110, 40), QChar(0x5BA1))     // 1 已审核
          << dotIcon(QColor(160, 160, 160), QColor(110, 110, 110), QChar(0x5E9F)); // 2 已作废
        for (int i = 3; i < 9; ++i)
            l << QIcon();
        l << dotIcon(QColor(33, 118, 210), QColor(15, 80, 160), QChar(0x6536))    // 9 收款
          << dotIcon(QColor(211, 47, 47), QColor(150, 25, 25), QChar(0x4ED8));    // 10 付款
        return l;
    }();
    return images;
}

QList<QIcon> PrintStatusImages()
{
    static const QList<QIcon> images = {dotIcon(QColor(230, 70, 70), QColor(160, 30, 30), QChar(0x5370))};
    return images;
}

void DecorateBillStates(vgrid::GridColumn &column)
{
    if (column.editor != EditorKind::ImageCombo)
        return;
    const QString f = column.field.toLower();
    if (f == QLatin1String("billstate")) {
        column.images = BillStatusImages();
        // The third member of each item is the image index into images.
        column.imageItems = {{0, QStringLiteral("待审核"), 0}, {1, QStringLiteral("已审核"), 1},
                             {2, QStringLiteral("已作废"), 2}};
    } else if (f == QLatin1String("printqty")) {
        column.images = PrintStatusImages();
        column.imageItems = {{0, QStringLiteral("待打印"), 0}};
    } else if (f == QLatin1String("billtype")) {
        column.images = BillStatusImages();
        // Value 0 shows image 9 and value 1 shows image 10.
        column.imageItems = {{0, QStringLiteral("收款"), 9}, {1, QStringLiteral("付款"), 10}};
    }
}

// depth counts open updates. Two busy calls and one end leave depth at 1, with the grid still
// updating. An end at depth 0 calls no endUpdate, yet with mode 0 it still focuses the first row.
void SetGridBusy(QWidget *window, vgrid::DataGrid *grid, int &depth, bool busy, const QString &text, int mode)
{
    if (busy) {
        ++depth;
        grid->beginUpdate();
        SetBusyDeferred(window, true, text);
    } else {
        if (depth > 0) {
            --depth;
            grid->endUpdate();
            SetBusyDeferred(window, false, QString());
        }
        if (mode == 0 && grid->rowCount() > 0)
            FocusFirstRow(grid);
    }
}

void EndGridBusy(QWidget *window, vgrid::DataGrid *grid, int &depth)
{
    // Closes every level still open. Depth 3 gives three endUpdate calls and leaves depth at 0,
    // then the deferred busy state and the shared wait are dropped.
    if (depth <= 0)
        return;
    for (; depth > 0; --depth)
        grid->endUpdate();
    DropBusyDeferred(window);
    HideSharedWait();
}
