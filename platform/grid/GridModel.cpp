#include "platform/grid/GridModel.h"
#include "platform/grid/GridFormat.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <algorithm>
#include <numeric>

namespace vgrid {

// Sort keys of one column, taken once per sort so that comparisons are cheap.
struct GridModel::KeyColumn {
    bool text = false;
    std::vector<double> num;
    std::vector<QCollatorSortKey> keys;
    std::vector<quint8> null;
    int cmp(int a, int b) const
    {
        const bool na = null[size_t(a)], nb = null[size_t(b)];
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        if (text)
            return keys[size_t(a)].compare(keys[size_t(b)]);
        const double x = num[size_t(a)], y = num[size_t(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

static QCollator &collator()
{
    static QCollator c(QLocale(QLocale::Chinese, QLocale::China));
    return c;
}

GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent) {}

GridModel::~GridModel()
{
    if (m_table)
        m_table->removeObserver(this);
}

// ---------------------------------------------------------------------------
// source

void GridModel::setTable(vdb::MemTable *table)
{
    if (table == m_table)
        return;
    if (m_table)
        m_table->removeObserver(this);
    m_table = table;
    if (m_table)
        m_table->addObserver(this);
    resetAll();
}

void GridModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    m_cols = columns;
    ++m_lookGeneration;   // other columns may show the same values otherwise
    std::stable_sort(m_cols.begin(), m_cols.end(),
                     [](const GridColumn &a, const GridColumn &b) { return a.order < b.order; });
    m_sortCol = -1;
    m_groupCols.clear();
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].groupIndex >= 0)
            m_groupCols << i;
    std::stable_sort(m_groupCols.begin(), m_groupCols.end(),
                     [this](int a, int b) { return m_cols[a].groupIndex < m_cols[b].groupIndex; });
    while (m_groupCols.size() > 2)
        m_groupCols.removeLast();
    m_collapsed.clear();
    updateFieldMap();
    rebuild();
    endResetModel();
    emit linesRebuilt();
    emit summariesChanged();
}

void GridModel::addColumn(const GridColumn &column)
{
    QVector<GridColumn> cols = m_cols;
    GridColumn c = column;
    c.order = cols.isEmpty() ? 0 : std::max(c.order, cols.last().order);
    cols << c;
    const int sc = m_sortCol;
    const Qt::SortOrder so = m_sortOrder;
    setColumns(cols);
    if (sc >= 0)
        sortBy(sc, so);
}

void GridModel::updateFieldMap()
{
    QVector<int> fields(m_cols.size());
    QVector<vdb::FieldType> types(m_cols.size(), vdb::FieldType::Text);
    for (int i = 0; i < m_cols.size(); ++i) {
        fields[i] = m_table ? m_table->fieldIndex(m_cols[i].field) : -1;
        if (fields[i] >= 0)
            types[i] = m_table->field(fields[i]).type;
    }
    // The same fields of the same types (new rows of the same query) show the same values alike.
    if (fields != m_fieldCol || types != m_fieldType)
        ++m_lookGeneration;
    m_fieldCol = fields;
    m_fieldType = types;
    m_footerValid = false;
}

vdb::FieldType GridModel::typeOf(int c) const
{
    const int f = fieldOf(c);
    return f >= 0 && m_table ? m_table->field(f).type : vdb::FieldType::Text;
}

Qt::Alignment GridModel::alignmentOf(int c) const
{
    if (c < 0 || c >= m_cols.size())
        return Qt::AlignLeft;
    const GridColumn &col = m_cols[c];
    const Qt::Alignment a = col.alignment & Qt::AlignHorizontal_Mask;
    if (a)
        return a;
    if (col.editor == EditorKind::CheckBox || col.editor == EditorKind::Image)
        return Qt::AlignHCenter;
    if (isNumericType(typeOf(c)) && col.editor != EditorKind::ImageCombo)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

bool GridModel::isEditable(int line, int col) const
{
    if (m_readOnly || col < 0 || col >= m_cols.size() || lineKind(line) != DataLine)
        return false;
    const GridColumn &c = m_cols[col];
    if (c.readOnly || fieldOf(col) < 0)
        return false;
    return c.editor != EditorKind::None && c.editor != EditorKind::Image;
}

// ---------------------------------------------------------------------------
// Qt model

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_lineCount;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols.size();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lineCount || index.column() >= m_cols.size())
        return QVariant();
    const int line = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(line, col);
    case Qt::EditRole:
        return rawValue(tableRow(line), col);
    case Qt::CheckStateRole:
        if (m_cols[col].editor == EditorKind::CheckBox && lineKind(line) == DataLine) {
            const QVariant v = rawValue(tableRow(line), col);
            return vdb::coerce(v, vdb::FieldType::Bool).toBool() ? Qt::Checked : Qt::Unchecked;
        }
        return QVariant();
    case Qt::DecorationRole:
        if (m_cols[col].editor == EditorKind::ImageCombo && lineKind(line) == DataLine) {
            const QVariant v = rawValue(tableRow(line), col);
            for (const ImageComboItem &it : m_cols[col].imageItems)
                if (!v.isNull() && (it.value == v || it.value.toString() == v.toString()))
                    return it.imageIndex >= 0 ? QVariant(m_cols[col].images.value(it.imageIndex)) : QVariant();
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(int(alignmentOf(col) | Qt::AlignVCenter));
    case LineKindRole:
        return int(lineKind(line));
    case TableRowRole:
        return tableRow(line);
    case LevelRole:
        return lineLevel(line);
    default:
        return QVariant();
    }
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_table)
        return false;
    const int line = index.row(), col = index.column();
    if (!isEditable(line, col))
        return false;
    const int row = tableRow(line);
    const int f = fieldOf(col);
    if (row < 0 || row >= m_table->rowCount() || f < 0)
        return false;
    QVariant v = value;
    if (role == Qt::CheckStateRole)
        v = QVariant(value.toInt() == Qt::Checked);
    else if (role != Qt::EditRole)
        return false;
    if (m_table->state() != vdb::MemTable::State::Browse)
        m_table->post();
    const QVariant previous = m_table->value(row, f);
    m_table->setValue(row, f, v);
    emit cellEdited(row, col, m_table->value(row, f), previous);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_cols.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_cols[section].caption;
        if (role == Qt::TextAlignmentRole)
            return QVariant(int(m_cols[section].headerCentered ? Qt::AlignCenter
                                                               : (Qt::AlignLeft | Qt::AlignVCenter)));
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        const int o = dataOrdinal(section);
        return o >= 0 ? QVariant(o + 1) : QVariant();
    }
    return QVariant();
}

// ---------------------------------------------------------------------------
// lines

GridModel::LineKind GridModel::lineKind(int line) const
{
    if (isGrouped()) {
        if (line < 0 || size_t(line) >= m_lines.size())
            return DataLine;
        return LineKind(m_lines[size_t(line)].kind);
    }
    return DataLine;
}

int GridModel::tableRow(int line) const
{
    if (line < 0 || !m_table)
        return -1;
    int row;
    if (isGrouped()) {
        if (size_t(line) >= m_lines.size() || m_lines[size_t(line)].kind != DataLine)
            return -1;
        row = m_lines[size_t(line)].index;
    } else if (m_sortCol >= 0) {
        if (size_t(line) >= m_order.size())
            return -1;
        row = m_order[size_t(line)];
    } else {
        row = line;
    }
    return row < m_table->rowCount() ? row : -1;
}

void GridModel::ensurePositions() const
{
    if (m_posValid)
        return;
    m_pos.assign(m_order.size(), -1);
    for (size_t i = 0; i < m_order.size(); ++i)
        if (m_order[i] >= 0 && size_t(m_order[i]) < m_pos.size())
            m_pos[size_t(m_order[i])] = int(i);
    m_posValid = true;
}

int GridModel::lineOfRow(int row) const
{
    if (!m_table || row < 0 || row >= m_table->rowCount())
        return -1;
    if (isGrouped())
        return size_t(row) < m_lineOfRow.size() ? m_lineOfRow[size_t(row)] : -1;
    if (m_sortCol >= 0) {
        ensurePositions();
        return size_t(row) < m_pos.size() ? m_pos[size_t(row)] : -1;
    }
    return row < m_lineCount ? row : -1;
}

int GridModel::dataOrdinal(int line) const
{
    if (line < 0 || line >= m_lineCount)
        return -1;
    if (isGrouped()) {
        if (size_t(line) >= m_lines.size() || m_lines[size_t(line)].kind != DataLine)
            return -1;
        return m_lines[size_t(line)].ordinal;
    }
    return line;
}

int GridModel::lineLevel(int line) const
{
    if (!isGrouped() || line < 0 || size_t(line) >= m_lines.size())
        return 0;
    const Line &l = m_lines[size_t(line)];
    if (l.kind == DataLine)
        return m_groupCols.size();
    return m_groups[size_t(l.index)].level;
}

int GridModel::groupOfLine(int line) const
{
    if (!isGrouped() || line < 0 || size_t(line) >= m_lines.size())
        return -1;
    const Line &l = m_lines[size_t(line)];
    return l.kind == DataLine ? -1 : l.index;
}

bool GridModel::isGroupExpanded(int group) const
{
    return group >= 0 && size_t(group) < m_groups.size() && m_groups[size_t(group)].expanded;
}

QString GridModel::groupText(int group) const
{
    if (group < 0 || size_t(group) >= m_groups.size())
        return QString();
    const Group &g = m_groups[size_t(group)];
    QString text = g.text;
    // Summaries that stand in the group row itself.
    QStringList inRow;
    for (int c = 0; c < m_cols.size(); ++c) {
        const SummaryItem &s = m_cols[c].groupSummary;
        if (s.isSet() && s.position == SummaryPosition::Group) {
            const QString t = summaryText(s, groupValue(group, c), typeOf(c), m_cols[c]);
            if (!t.isEmpty())
                inRow << (s.kind == SummaryKind::Count || m_cols[c].caption.isEmpty()
                              ? t
                              : m_cols[c].caption + QStringLiteral("：") + t);
        }
    }
    if (!inRow.isEmpty())
        text += QStringLiteral("  (") + inRow.join(QStringLiteral("，")) + QLatin1Char(')');
    return text;
}

int GridModel::groupRowCount(int group) const
{
    if (group < 0 || size_t(group) >= m_groups.size())
        return 0;
    return m_groups[size_t(group)].end - m_groups[size_t(group)].begin;
}

int GridModel::groupLevel(int group) const
{
    if (group < 0 || size_t(group) >= m_groups.size())
        return 0;
    return m_groups[size_t(group)].level;
}

int GridModel::groupParent(int group) const
{
    if (group < 0 || size_t(group) >= m_groups.size())
        return -1;
    return m_groups[size_t(group)].parent;
}

int GridModel::groupOfRow(int row) const
{
    if (!isGrouped() || row < 0 || size_t(row) >= m_rowGroup.size())
        return -1;
    return m_rowGroup[size_t(row)];
}

QVariant GridModel::rawValue(int row, int col) const
{
    const QVariant *v = rawValueAt(row, col);
    return v ? *v : QVariant();
}

const QVariant *GridModel::rawValueAt(int row, int col) const
{
    const int f = fieldOf(col);
    if (!m_table || row < 0 || row >= m_table->rowCount() || f < 0)
        return nullptr;
    return &m_table->value(row, f);
}

QString GridModel::rowText(int row, int col) const
{
    if (col < 0 || col >= m_cols.size())
        return QString();
    return vgrid::cellText(m_cols[col], rawValue(row, col), typeOf(col));
}

QString GridModel::cellText(int line, int col) const
{
    switch (lineKind(line)) {
    case DataLine:
        return rowText(tableRow(line), col);
    case GroupLine:
        return col == 0 ? groupText(groupOfLine(line)) : QString();
    case GroupFooterLine:
        return groupSummaryText(groupOfLine(line), col);
    }
    return QString();
}

std::vector<int> GridModel::rowsInViewOrder() const
{
    std::vector<int> out;
    if (!m_table)
        return out;
    const int n = m_table->rowCount();
    if (sortedOrGrouped() && !m_dirty && int(m_order.size()) == n) {
        out = m_order;
    } else {
        out.resize(size_t(n));
        std::iota(out.begin(), out.end(), 0);
    }
    return out;
}

std::vector<std::pair<GridModel::LineKind, int>> GridModel::expandedLines() const
{
    std::vector<std::pair<LineKind, int>> out;
    if (!isGrouped() || m_dirty) {
        for (int r : rowsInViewOrder())
            out.emplace_back(DataLine, r);
        return out;
    }
    const bool footers = hasGroupFooters();
    std::function<void(int)> walk = [&](int g) {
        const Group &gr = m_groups[size_t(g)];
        out.emplace_back(GroupLine, g);
        if (!gr.children.empty()) {
            for (int c : gr.children)
                walk(c);
        } else {
            for (int i = gr.begin; i < gr.end; ++i)
                out.emplace_back(DataLine, m_order[size_t(i)]);
        }
        if (footers)
            out.emplace_back(GroupFooterLine, g);
    };
    for (int g : m_topGroups)
        walk(g);
    return out;
}

// ---------------------------------------------------------------------------
// sorting and grouping

std::unique_ptr<GridModel::KeyColumn> GridModel::makeKeys(int col) const
{
    auto k = std::make_unique<KeyColumn>();
    const int n = m_table ? m_table->rowCount() : 0;
    const int f = fieldOf(col);
    k->null.assign(size_t(n), 1);
    if (f < 0)
        return k;
    const vdb::FieldType t = m_table->field(f).type;
    k->text = (t == vdb::FieldType::Text || t == vdb::FieldType::Memo);
    if (k->text) {
        k->keys.reserve(size_t(n));
        const QString empty;
        for (int r = 0; r < n; ++r) {
            const QVariant &v = m_table->value(r, f);
            k->null[size_t(r)] = v.isNull() ? 1 : 0;
            k->keys.push_back(collator().sortKey(v.isNull() ? empty : v.toString()));
        }
    } else {
        k->num.resize(size_t(n));
        for (int r = 0; r < n; ++r) {
            const QVariant &v = m_table->value(r, f);
            if (v.isNull())
                continue;
            k->null[size_t(r)] = 0;
            double d;
            switch (v.typeId()) {
            case QMetaType::QDate: d = double(v.toDate().toJulianDay()); break;
            case QMetaType::QDateTime: d = double(v.toDateTime().toMSecsSinceEpoch()); break;
            case QMetaType::Bool: d = v.toBool() ? 1 : 0; break;
            default: d = v.toDouble(); break;
            }
            k->num[size_t(r)] = d;
        }
    }
    return k;
}

void GridModel::sortBy(int col, Qt::SortOrder order)
{
    if (col < 0 || col >= m_cols.size())
        return;
    beginResetModel();
    m_sortCol = col;
    m_sortOrder = order;
    rebuild();
    endResetModel();
    emit linesRebuilt();
}

void GridModel::clearSort()
{
    if (m_sortCol < 0)
        return;
    beginResetModel();
    m_sortCol = -1;
    rebuild();
    endResetModel();
    emit linesRebuilt();
}

void GridModel::setGroupColumns(const QVector<int> &cols)
{
    beginResetModel();
    m_groupCols.clear();
    for (int c : cols)
        if (c >= 0 && c < m_cols.size() && !m_groupCols.contains(c) && m_groupCols.size() < 2)
            m_groupCols << c;
    for (int i = 0; i < m_cols.size(); ++i)
        m_cols[i].groupIndex = m_groupCols.indexOf(i);
    m_collapsed.clear();
    rebuild();
    endResetModel();
    emit linesRebuilt();
}

void GridModel::rebuild()
{
    m_dirty = false;
    m_order.clear();
    m_pos.clear();
    m_posValid = false;
    m_groups.clear();
    m_topGroups.clear();
    m_lines.clear();
    m_lineOfRow.clear();
    m_rowGroup.clear();
    m_footerValid = false;
    const int n = m_table ? m_table->rowCount() : 0;
    if (m_checked.size() != size_t(n)) {
        m_checked.assign(size_t(n), 0);
        m_checkedCount = 0;
    }
    if (!sortedOrGrouped()) {
        m_lineCount = n;
        return;
    }
    m_order.resize(size_t(n));
    std::iota(m_order.begin(), m_order.end(), 0);
    std::vector<std::unique_ptr<KeyColumn>> keys;
    for (int c : m_groupCols)
        keys.push_back(makeKeys(c));
    std::unique_ptr<KeyColumn> sortKeys;
    if (m_sortCol >= 0)
        sortKeys = makeKeys(m_sortCol);
    const bool desc = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        for (const auto &k : keys) {
            const int c = k->cmp(a, b);
            if (c)
                return c < 0;
        }
        if (sortKeys) {
            const int c = sortKeys->cmp(a, b);
            return desc ? c > 0 : c < 0;
        }
        return false;
    });
    if (!isGrouped()) {
        m_lineCount = n;
        return;
    }
    // Groups: runs of equal keys, outer level first.
    m_rowGroup.assign(size_t(n), -1);
    std::function<void(int, int, int, int, const QString &)> build =
        [&](int level, int begin, int end, int parent, const QString &parentPath) {
            const KeyColumn &k = *keys[size_t(level)];
            const int col = m_groupCols[level];
            int i = begin;
            while (i < end) {
                int j = i + 1;
                while (j < end && k.cmp(m_order[size_t(i)], m_order[size_t(j)]) == 0)
                    ++j;
                Group g;
                g.parent = parent;
                g.level = level;
                g.begin = i;
                g.end = j;
                const QString valueText = rowText(m_order[size_t(i)], col);
                g.valueText = valueText;
                g.path = parentPath + QChar(0x1F) + valueText;
                g.text = m_cols[col].caption + QStringLiteral(" : ") + valueText;
                g.expanded = !m_collapsed.contains(g.path);
                const int id = int(m_groups.size());
                m_groups.push_back(std::move(g));
                if (parent >= 0)
                    m_groups[size_t(parent)].children.push_back(id);
                else
                    m_topGroups.push_back(id);
                if (level + 1 < int(keys.size())) {
                    // A copy: the inner groups' push_back may move m_groups.
                    const QString path = m_groups[size_t(id)].path;
                    build(level + 1, i, j, id, path);
                } else {
                    for (int x = i; x < j; ++x)
                        m_rowGroup[size_t(m_order[size_t(x)])] = id;
                }
                i = j;
            }
        };
    if (n > 0)
        build(0, 0, n, -1, QString());
    rebuildLines();
}

void GridModel::rebuildLines()
{
    m_lines.clear();
    const int n = m_table ? m_table->rowCount() : 0;
    m_lineOfRow.assign(size_t(n), -1);
    const bool footers = hasGroupFooters();
    int ordinal = 0;
    std::function<void(int)> walk = [&](int g) {
        const Group &gr = m_groups[size_t(g)];
        m_lines.push_back(Line{GroupLine, g, -1});
        if (!gr.expanded)
            return;
        if (!gr.children.empty()) {
            for (int c : gr.children)
                walk(c);
        } else {
            for (int i = gr.begin; i < gr.end; ++i) {
                const int row = m_order[size_t(i)];
                m_lineOfRow[size_t(row)] = int(m_lines.size());
                m_lines.push_back(Line{DataLine, row, ordinal++});
            }
        }
        if (footers)
            m_lines.push_back(Line{GroupFooterLine, g, -1});
    };
    for (int g : m_topGroups)
        walk(g);
    m_lineCount = int(m_lines.size());
}

void GridModel::setGroupExpanded(int group, bool expanded)
{
    if (group < 0 || size_t(group) >= m_groups.size() || m_groups[size_t(group)].expanded == expanded)
        return;
    Group &g = m_groups[size_t(group)];
    g.expanded = expanded;
    if (expanded)
        m_collapsed.remove(g.path);
    else
        m_collapsed.insert(g.path);
    // Find the group's line, then replace the lines below it.
    int at = -1;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == GroupLine && m_lines[i].index == group) {
            at = int(i);
            break;
        }
    const int oldCount = m_lineCount;
    std::vector<Line> old;
    old.swap(m_lines);
    rebuildLines();
    const int diff = m_lineCount - oldCount;
    if (at < 0) {
        beginResetModel();
        endResetModel();
        emit linesRebuilt();
        return;
    }
    // Tell the views about the lines that appeared or went, keeping their scroll position.
    if (diff > 0) {
        const int keep = m_lineCount;
        m_lineCount = oldCount;
        beginInsertRows(QModelIndex(), at + 1, at + diff);
        m_lineCount = keep;
        endInsertRows();
    } else if (diff < 0) {
        const int keep = m_lineCount;
        m_lineCount = oldCount;
        beginRemoveRows(QModelIndex(), at + 1, at - diff);
        m_lineCount = keep;
        endRemoveRows();
    }
    if (m_lineCount > 0)
        emit dataChanged(index(at, 0), index(m_lineCount - 1, std::max(0, int(m_cols.size()) - 1)));
    emit linesRebuilt();
}

void GridModel::setAllExpanded(bool expanded)
{
    if (!isGrouped())
        return;
    beginResetModel();
    for (Group &g : m_groups) {
        g.expanded = expanded;
        if (expanded)
            m_collapsed.remove(g.path);
        else
            m_collapsed.insert(g.path);
    }
    rebuildLines();
    endResetModel();
    emit linesRebuilt();
}

// ---------------------------------------------------------------------------
// summaries

bool GridModel::hasFooterSummaries() const
{
    for (const GridColumn &c : m_cols)
        if (c.footer.isSet())
            return true;
    return false;
}

bool GridModel::hasGroupFooters() const
{
    for (const GridColumn &c : m_cols)
        if (c.groupSummary.isSet() && c.groupSummary.position == SummaryPosition::Footer)
            return true;
    return false;
}

QVariant GridModel::summarise(SummaryKind kind, int col, const int *rows, size_t n) const
{
    if (kind == SummaryKind::None)
        return QVariant();
    if (kind == SummaryKind::Count)
        return QVariant(qlonglong(n));
    const int f = fieldOf(col);
    if (f < 0 || !m_table)
        return QVariant();
    const vdb::FieldType t = m_table->field(f).type;
    const int tableRows = m_table->rowCount();
    if (kind == SummaryKind::Sum || kind == SummaryKind::Average) {
        double sum = 0;
        qlonglong cnt = 0;
        for (size_t i = 0; i < n; ++i) {
            if (rows[i] >= tableRows)
                continue;
            const QVariant &v = m_table->value(rows[i], f);
            if (v.isNull())
                continue;
            sum += v.toDouble();
            ++cnt;
        }
        if (kind == SummaryKind::Sum)
            return QVariant(sum);
        return cnt ? QVariant(sum / double(cnt)) : QVariant();
    }
    // Min / Max
    QVariant best;
    const bool wantMax = kind == SummaryKind::Max;
    for (size_t i = 0; i < n; ++i) {
        if (rows[i] >= tableRows)
            continue;
        const QVariant &v = m_table->value(rows[i], f);
        if (v.isNull())
            continue;
        if (best.isNull()) {
            best = v;
            continue;
        }
        int c;
        switch (t) {
        case vdb::FieldType::Text:
        case vdb::FieldType::Memo:
            c = collator().compare(v.toString(), best.toString());
            break;
        case vdb::FieldType::Date:
            c = v.toDate() < best.toDate() ? -1 : (best.toDate() < v.toDate() ? 1 : 0);
            break;
        case vdb::FieldType::DateTime:
            c = v.toDateTime() < best.toDateTime() ? -1 : (best.toDateTime() < v.toDateTime() ? 1 : 0);
            break;
        default:
            c = v.toDouble() < best.toDouble() ? -1 : (best.toDouble() < v.toDouble() ? 1 : 0);
            break;
        }
        if (wantMax ? c > 0 : c < 0)
            best = v;
    }
    if (isNumericType(t) && !best.isNull())
        return QVariant(best.toDouble());
    return best;
}

QVariant GridModel::footerValue(int col) const
{
    if (col < 0 || col >= m_cols.size() || !m_cols[col].footer.isSet() || !m_table)
        return QVariant();
    if (!m_footerValid) {
        m_footer = QVector<QVariant>(m_cols.size());
        std::vector<int> rows(size_t(m_table->rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        for (int c = 0; c < m_cols.size(); ++c)
            if (m_cols[c].footer.isSet())
                m_footer[c] = summarise(m_cols[c].footer.kind, c, rows.data(), rows.size());
        m_footerValid = true;
    }
    return m_footer.value(col);
}

QString GridModel::footerText(int col) const
{
    if (col < 0 || col >= m_cols.size() || !m_cols[col].footer.isSet())
        return QString();
    return summaryText(m_cols[col].footer, footerValue(col), typeOf(col), m_cols[col]);
}

void GridModel::computeGroupSums(int group) const
{
    const Group &g = m_groups[size_t(group)];
    g.sums = QVector<QVariant>(m_cols.size());
    const int *rows = m_order.data() + g.begin;
    const size_t n = size_t(g.end - g.begin);
    for (int c = 0; c < m_cols.size(); ++c)
        if (m_cols[c].groupSummary.isSet())
            g.sums[c] = summarise(m_cols[c].groupSummary.kind, c, rows, n);
    g.sumsValid = true;
}

QVariant GridModel::groupValue(int group, int col) const
{
    if (group < 0 || size_t(group) >= m_groups.size() || col < 0 || col >= m_cols.size())
        return QVariant();
    if (!m_groups[size_t(group)].sumsValid)
        computeGroupSums(group);
    return m_groups[size_t(group)].sums.value(col);
}

QString GridModel::groupSummaryText(int group, int col) const
{
    if (col < 0 || col >= m_cols.size())
        return QString();
    const SummaryItem &s = m_cols[col].groupSummary;
    if (!s.isSet() || s.position != SummaryPosition::Footer)
        return QString();
    return summaryText(s, groupValue(group, col), typeOf(col), m_cols[col]);
}

void GridModel::invalidateSummaries()
{
    m_footerValid = false;
    for (Group &g : m_groups)
        g.sumsValid = false;
    emit summariesChanged();
}

// ---------------------------------------------------------------------------
// ticks

void GridModel::setChecked(int row, bool on)
{
    if (row < 0 || size_t(row) >= m_checked.size() || bool(m_checked[size_t(row)]) == on)
        return;
    m_checked[size_t(row)] = on ? 1 : 0;
    m_checkedCount += on ? 1 : -1;
    emit checksChanged();
}

void GridModel::setAllChecked(bool on)
{
    std::fill(m_checked.begin(), m_checked.end(), on ? 1 : 0);
    m_checkedCount = on ? int(m_checked.size()) : 0;
    emit checksChanged();
}

void GridModel::setOnlyChecked(int row)
{
    if (m_checkedCount == 1 && isChecked(row))
        return;
    std::fill(m_checked.begin(), m_checked.end(), 0);
    m_checkedCount = 0;
    if (row >= 0 && size_t(row) < m_checked.size()) {
        m_checked[size_t(row)] = 1;
        m_checkedCount = 1;
    }
    emit checksChanged();
}

// ---------------------------------------------------------------------------
// bulk changes

void GridModel::beginUpdate()
{
    ++m_updating;
}

void GridModel::endUpdate()
{
    if (m_updating == 0 || --m_updating > 0)
        return;
    if (m_dirty)
        resetAll();
    else
        invalidateSummaries();
}

void GridModel::resetAll()
{
    m_resettingRows = true;
    beginResetModel();
    m_resettingRows = false;
    updateFieldMap();
    const int n = m_table ? m_table->rowCount() : 0;
    if (m_checked.size() != size_t(n)) {
        m_checked.assign(size_t(n), 0);
        m_checkedCount = 0;
    }
    rebuild();
    endResetModel();
    emit linesRebuilt();
    emit checksChanged();
    invalidateSummaries();
}

// ---------------------------------------------------------------------------
// MemTableObserver

void GridModel::tableReset()
{
    m_checked.assign(size_t(m_table ? m_table->rowCount() : 0), 0);
    m_checkedCount = 0;
    if (m_updating) {
        m_dirty = true;
        updateFieldMap();
        emit changeHeldBack();
        return;
    }
    resetAll();
}

bool GridModel::heldBackOrResetForRows()
{
    if (m_updating) {
        m_dirty = true;
        emit changeHeldBack();
        return true;
    }
    if (m_dirty || isGrouped()) {
        resetAll();
        return true;
    }
    return false;
}

void GridModel::rowsInserted(int first, int last)
{
    const int n = last - first + 1;
    if (first >= 0 && size_t(first) <= m_checked.size())
        m_checked.insert(m_checked.begin() + first, size_t(n), 0);
    if (heldBackOrResetForRows())
        return;
    if (m_sortCol < 0) {
        beginInsertRows(QModelIndex(), first, last);
        m_lineCount += n;
        endInsertRows();
    } else {
        for (int &r : m_order)
            if (r >= first)
                r += n;
        // New rows take their place in the sort order.
        auto keys = makeKeys(m_sortCol);
        const bool desc = m_sortOrder == Qt::DescendingOrder;
        for (int r = first; r <= last; ++r) {
            auto it = std::upper_bound(m_order.begin(), m_order.end(), r, [&](int a, int b) {
                const int c = keys->cmp(a, b);
                return desc ? c > 0 : c < 0;
            });
            const int pos = int(it - m_order.begin());
            beginInsertRows(QModelIndex(), pos, pos);
            m_order.insert(it, r);
            m_lineCount += 1;
            m_posValid = false;
            endInsertRows();
        }
    }
    invalidateSummaries();
}

void GridModel::rowsRemoved(int first, int last)
{
    const int n = last - first + 1;
    for (int r = first; r <= last; ++r)
        if (size_t(first) < m_checked.size()) {
            if (m_checked[size_t(first)])
                --m_checkedCount;
            m_checked.erase(m_checked.begin() + first);
        }
    if (heldBackOrResetForRows())
        return;
    if (m_sortCol < 0) {
        beginRemoveRows(QModelIndex(), first, last);
        m_lineCount -= n;
        endRemoveRows();
    } else {
        ensurePositions();
        std::vector<int> lines;
        for (int r = first; r <= last; ++r)
            if (size_t(r) < m_pos.size())
                lines.push_back(m_pos[size_t(r)]);
        std::sort(lines.begin(), lines.end(), std::greater<int>());
        for (int l : lines) {
            beginRemoveRows(QModelIndex(), l, l);
            m_order.erase(m_order.begin() + l);
            m_lineCount -= 1;
            endRemoveRows();
        }
        for (int &r : m_order)
            if (r > last)
                r -= n;
        m_posValid = false;
    }
    invalidateSummaries();
    emit checksChanged();
}

void GridModel::rowsRemovedMany(const std::vector<int> &rows)
{
    if (rows.empty())
        return;
    const bool oneRun = rows.back() - rows.front() + 1 == int(rows.size());
    if (oneRun) {
        rowsRemoved(rows.front(), rows.back());
        return;
    }
    // The ticks of the rows that stay move up to their new places, in one pass.
    size_t kept = 0, next = 0;
    for (size_t r = 0; r < m_checked.size(); ++r) {
        if (next < rows.size() && rows[next] == int(r)) {
            ++next;
            if (m_checked[r])
                --m_checkedCount;
            continue;
        }
        m_checked[kept++] = m_checked[r];
    }
    m_checked.resize(kept);
    if (m_updating) {
        m_dirty = true;
        emit changeHeldBack();
        emit checksChanged();
        return;
    }
    // Scattered rows: the views are laid out again once, not told of each run.
    resetAll();
}

void GridModel::rowChanged(int row)
{
    if (m_updating) {
        m_footerValid = false;
        for (Group &g : m_groups)
            g.sumsValid = false;
        emit changeHeldBack();
        return;
    }
    if (isGrouped() && !m_dirty) {
        // A changed group value moves the row to another group: regroup.
        const int g = size_t(row) < m_rowGroup.size() ? m_rowGroup[size_t(row)] : -1;
        bool moved = g < 0;
        for (int gid = g; gid >= 0 && !moved; gid = m_groups[size_t(gid)].parent) {
            const Group &gr = m_groups[size_t(gid)];
            const int col = m_groupCols[gr.level];
            if (rowText(row, col) != gr.valueText)
                moved = true;
        }
        if (moved) {
            resetAll();
            return;
        }
        for (int gid = g; gid >= 0; gid = m_groups[size_t(gid)].parent)
            m_groups[size_t(gid)].sumsValid = false;
        if (hasGroupFooters() || !m_groups.empty()) {
            // group rows and footers show the sums: repaint all shown lines
            if (m_lineCount > 0)
                emit dataChanged(index(0, 0), index(m_lineCount - 1, std::max(0, int(m_cols.size()) - 1)));
        }
        m_footerValid = false;
        emit summariesChanged();
        return;
    }
    const int line = lineOfRow(row);
    if (line >= 0 && !m_cols.isEmpty())
        emit dataChanged(index(line, 0), index(line, m_cols.size() - 1));
    m_footerValid = false;
    emit summariesChanged();
}

void GridModel::cursorMoved(int row)
{
    if (!m_updating)
        emit tableCursorMoved(row);
}

void GridModel::tableDestroyed()
{
    m_table = nullptr;
    m_checked.clear();
    m_checkedCount = 0;
    beginResetModel();
    rebuild();
    endResetModel();
    emit linesRebuilt();
    emit tableGone();
}

} // namespace vgrid
