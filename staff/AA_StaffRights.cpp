#include "AA_StaffRights.h"

#include "core/DataAccess.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

using vdb::MemTable;

namespace {
const QString kMark = QStringLiteral("√");
}

const QStringList &RightModuleNames()
{
    static const QStringList names = {
        QStringLiteral("系统字典"), QStringLiteral("计量单位"), QStringLiteral("部门目录"), QStringLiteral("员工目录"),
        QStringLiteral("产品分类"), QStringLiteral("产品目录"), QStringLiteral("导入产品"), QStringLiteral("客户分类"),
        QStringLiteral("客户目录"), QStringLiteral("导入客户"), QStringLiteral("外协分类"), QStringLiteral("外协目录"),
        QStringLiteral("导入外协"), QStringLiteral("业务开单"), QStringLiteral("业务查询"), QStringLiteral("外协开单"),
        QStringLiteral("外协查询"), QStringLiteral("业务收款"), QStringLiteral("业务付款"), QStringLiteral("收入单"),
        QStringLiteral("开支单"), QStringLiteral("收付款查询"), QStringLiteral("业务对账明细"), QStringLiteral("业务汇总统计"),
        QStringLiteral("员工业务统计"), QStringLiteral("外协对账明细"), QStringLiteral("外协汇总统计"), QStringLiteral("员工外协统计"),
        QStringLiteral("财务收支明细"), QStringLiteral("月度汇总统计"), QStringLiteral("打印配置"), QStringLiteral("备份数据"),
        QStringLiteral("恢复数据"), QStringLiteral("压缩数据"), QStringLiteral("表格列配置"), QStringLiteral("权限设置")};
    return names;
}

const QStringList &RightActionNames()
{
    static const QStringList names = {QStringLiteral("浏览"), QStringLiteral("新增"), QStringLiteral("修改"),
                                      QStringLiteral("删除"), QStringLiteral("导出"), QStringLiteral("打印"),
                                      QStringLiteral("审核"), QStringLiteral("反审核"), QStringLiteral("作废"),
                                      QStringLiteral("反作废")};
    return names;
}

QString RightCode(int module, int column)
{
    return QStringLiteral("01") + QStringLiteral("%1").arg(module, 3, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(column, 2, 10, QLatin1Char('0'));
}

TStaffRightsGrid::TStaffRightsGrid(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("StringGrid1"));
    setToolTip(QStringLiteral("单击右键批量处理"));
    setColumnCount(kLastOp + 1);
    setRowCount(kModules);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setMinimumSectionSize(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(20);
    QStringList headers{QStringLiteral("序"), QStringLiteral("模块名称")};
    headers += RightActionNames();
    setHorizontalHeaderLabels(headers);
    setColumnWidth(0, 25);
    // Every operation column fits the editor's tab without a horizontal scroll bar.
    setColumnWidth(1, 130);
    for (int c = kFirstOp; c <= kLastOp; ++c)
        setColumnWidth(c, 50);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A selected cell keeps the window colour: the red mark stays readable.
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: #c8d0d8; }"
                                 "QTableWidget::item:selected { background: palette(base); color: red; }"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N4 = PopupMenu2->addAction(QStringLiteral("添加所有权限"));
    N5 = PopupMenu2->addAction(QStringLiteral("清除所有权限"));
    PopupMenu2->addSeparator();
    N7 = PopupMenu2->addAction(QStringLiteral("添加本行所有权限"));
    N8 = PopupMenu2->addAction(QStringLiteral("清除本行所有权限"));
    PopupMenu2->addSeparator();
    N10 = PopupMenu2->addAction(QStringLiteral("添加本列所有权限"));
    N11 = PopupMenu2->addAction(QStringLiteral("清除本列所有权限"));
    connect(N4, &QAction::triggered, this, [this]() { SetAllRights(kMark); });
    connect(N5, &QAction::triggered, this, [this]() { SetAllRights(QString()); });
    connect(N7, &QAction::triggered, this, [this]() { SetRowRights(kMark); });
    connect(N8, &QAction::triggered, this, [this]() { SetRowRights(QString()); });
    connect(N10, &QAction::triggered, this, [this]() { SetColumnRights(kMark); });
    connect(N11, &QAction::triggered, this, [this]() { SetColumnRights(QString()); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->popup(viewport()->mapToGlobal(p)); });

    InitRightGrid();
}

void TStaffRightsGrid::InitRightGrid()
{
    const QColor nameBack(238, 248, 248);
    for (int m = 1; m <= kModules; ++m) {
        auto *no = new QTableWidgetItem(QString::number(m));
        no->setTextAlignment(Qt::AlignCenter);
        no->setFlags(Qt::ItemIsEnabled);
        no->setBackground(palette().button());
        setItem(m - 1, 0, no);
        auto *name = new QTableWidgetItem(RightModuleNames().at(m - 1));
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setFlags(Qt::ItemIsEnabled);
        name->setBackground(nameBack);
        setItem(m - 1, 1, name);
        for (int c = kFirstOp; c <= kLastOp; ++c) {
            m_marks[m][c].clear();
            m_loaded[m][c].clear();
            m_changed[m][c] = false;
            showCell(m, c);
        }
    }
}

bool TStaffRightsGrid::LoadRightMarks(int staffId, MemTable &rights)
{
    RunQuery(rights, qmOrdered, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"),
             QStringLiteral("tablecode asc"), 0, QString(), 1, QStringLiteral("staffid=?"), {staffId});
    if (!rights.active())
        return false;
    for (int r = 0; r < rights.rowCount(); ++r) {
        const QString code = rights.value(r, QStringLiteral("tablecode")).toString();
        bool ok = code.size() == 7;
        for (const QChar ch : code)
            ok = ok && ch.isDigit();
        if (!ok)
            return false;
    }
    return true;
}

void TStaffRightsGrid::FillRightGrid(const MemTable &rights)
{
    for (int r = 0; r < rights.rowCount(); ++r) {
        const QString code = rights.value(r, QStringLiteral("tablecode")).toString();
        const int g = code.mid(0, 2).toInt();
        const int m = code.mid(2, 3).toInt();
        const int o = code.mid(5, 2).toInt();
        // Codes of other groups, modules or operations have no cell: their rows stay as they are.
        if (g != 1 || m < 1 || m > kModules || o < kFirstOp || o > kLastOp)
            continue;
        m_marks[m][o] = kMark;
        m_loaded[m][o] = kMark;
        m_changed[m][o] = false;
    }
    for (int m = 1; m <= kModules; ++m)
        for (int c = kFirstOp; c <= kLastOp; ++c)
            showCell(m, c);
}

void TStaffRightsGrid::showCell(int module, int column)
{
    QTableWidgetItem *it = item(module - 1, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setTextAlignment(Qt::AlignCenter);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        it->setForeground(QColor(Qt::red));
        QFont f = font();
        f.setBold(true);
        it->setFont(f);
        setItem(module - 1, column, it);
    }
    it->setText(m_marks[module][column]);
}

void TStaffRightsGrid::SetMark(int module, int column, const QString &mark)
{
    if (module < 1 || module > kModules || column < kFirstOp || column > kLastOp)
        return;
    m_marks[module][column] = mark;
    m_changed[module][column] = m_loaded[module][column] != mark;
    showCell(module, column);
}

void TStaffRightsGrid::ToggleRightCell(int module, int column)
{
    if (module < 1 || module > kModules || column < kFirstOp || column > kLastOp)
        return;
    SetMark(module, column, m_marks[module][column] == kMark ? QString() : kMark);
}

void TStaffRightsGrid::SetAllRights(const QString &mark)
{
    for (int m = 1; m <= kModules; ++m)
        for (int c = kFirstOp; c <= kLastOp; ++c)
            SetMark(m, c, mark);
}

void TStaffRightsGrid::SetRowRights(const QString &mark)
{
    const int row = currentRow();
    if (row < 0)
        return;
    for (int c = kFirstOp; c <= kLastOp; ++c)
        SetMark(row + 1, c, mark);
}

void TStaffRightsGrid::SetColumnRights(const QString &mark)
{
    const int column = currentColumn();
    if (column < kFirstOp || column > kLastOp)
        return;
    for (int m = 1; m <= kModules; ++m)
        SetMark(m, column, mark);
}

bool TStaffRightsGrid::HasRightChanges() const
{
    for (int m = 1; m <= kModules; ++m)
        for (int c = kFirstOp; c <= kLastOp; ++c)
            if (m_changed[m][c])
                return true;
    return false;
}

bool TStaffRightsGrid::ApplyRightChanges(MemTable &rights)
{
    if (!rights.active() || rights.fieldIndex(QStringLiteral("tablecode")) < 0)
        return false;
    for (int m = 1; m <= kModules; ++m) {
        for (int c = kFirstOp; c <= kLastOp; ++c) {
            if (!m_changed[m][c])
                continue;
            const QString code = RightCode(m, c);
            const int row = rights.find(QStringLiteral("tablecode"), code);
            if (!m_marks[m][c].isEmpty()) {
                if (row < 0) {
                    rights.append();
                    rights.setFieldValue(QStringLiteral("tablecode"), code);
                    rights.post();
                }
                m_marks[m][c] = kMark;
                m_loaded[m][c] = kMark;
            } else {
                if (row >= 0) {
                    rights.moveTo(row);
                    rights.remove();
                }
                m_marks[m][c].clear();
                m_loaded[m][c].clear();
            }
            m_changed[m][c] = false;
        }
    }
    return true;
}

void TStaffRightsGrid::mousePressEvent(QMouseEvent *e)
{
    QTableWidget::mousePressEvent(e);
    // A left press on an operation cell toggles that cell; other presses only select.
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid() || idx.column() < kFirstOp)
        return;
    ToggleRightCell(idx.row() + 1, idx.column());
}
