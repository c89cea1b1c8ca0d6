#pragma once
// The grid's item model over a vdb::MemTable (internal to the grid).
//
// Lines are served on demand from the table: without sorting or grouping line i is table
// row i; with sorting an index vector gives the view order; with grouping a line vector holds
// group rows, data rows and group footers. Nothing of the table is copied. The model follows
// the table through MemTableObserver: appends and deletions become row insertions and
// removals (a regrouped view is rebuilt), edits become dataChanged.

#include "platform/db/MemTable.h"
#include "platform/grid/GridColumn.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QSet>
#include <optional>
#include <vector>

namespace vgrid {

class GridModel : public QAbstractTableModel, public vdb::MemTableObserver {
    Q_OBJECT
public:
    enum LineKind { DataLine = 0, GroupLine = 1, GroupFooterLine = 2 };
    enum Roles { LineKindRole = Qt::UserRole + 1, TableRowRole, LevelRole };

    explicit GridModel(QObject *parent = nullptr);
    ~GridModel() override;

    // ---- source ----
    void setTable(vdb::MemTable *table);
    vdb::MemTable *table() const { return m_table; }
    void setColumns(const QVector<GridColumn> &columns);
    void addColumn(const GridColumn &column);
    int columnCountRaw() const { return m_cols.size(); }
    const GridColumn &column(int c) const { return m_cols.at(c); }
    GridColumn &columnRef(int c)
    {
        ++m_lookGeneration;   // whatever is changed through it may change how cells look
        return m_cols[c];
    }
    // Counts the changes that may change how a cell with the same value looks: columns, their
    // fields' types, the grid's styles (lookChanged).
    quint64 lookGeneration() const { return m_lookGeneration; }
    void lookChanged() { ++m_lookGeneration; }
    int fieldOf(int c) const { return c >= 0 && c < m_fieldCol.size() ? m_fieldCol[c] : -1; }
    vdb::FieldType typeOf(int c) const;
    // The column's horizontal alignment: as set, else numbers right, boxes centred, text left.
    Qt::Alignment alignmentOf(int c) const;
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    bool isEditable(int line, int col) const;

    // ---- Qt model ----
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // ---- lines ----
    LineKind lineKind(int line) const;
    int tableRow(int line) const;          // -1 unless a data line
    int lineOfRow(int row) const;          // -1 when hidden
    int dataOrdinal(int line) const;       // position among the data lines, -1 otherwise
    int lineLevel(int line) const;
    int groupOfLine(int line) const;       // group and group footer lines; -1 otherwise
    bool isGroupExpanded(int group) const;
    QString groupText(int group) const;
    int groupRowCount(int group) const;
    int groupLevel(int group) const;
    int groupParent(int group) const;
    int groupOfRow(int row) const;         // innermost group of a table row, -1 ungrouped
    int groupCount() const { return int(m_groups.size()); }
    QVariant rawValue(int row, int col) const;      // a table cell, null when out of range
    const QVariant *rawValueAt(int row, int col) const;   // the same where the table keeps it; null
    QString cellText(int line, int col) const;      // as shown: data, group or footer line
    QString rowText(int row, int col) const;        // a data cell by table row
    std::vector<int> rowsInViewOrder() const;       // every table row (collapsed ones too)
    // Lines of a fully expanded view: (kind, group or table row) pairs, for the export.
    std::vector<std::pair<LineKind, int>> expandedLines() const;

    // ---- sorting and grouping ----
    void sortBy(int col, Qt::SortOrder order);
    void clearSort();
    int sortColumn() const { return m_sortCol; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setGroupColumns(const QVector<int> &cols);
    QVector<int> groupColumns() const { return m_groupCols; }
    bool isGrouped() const { return !m_groupCols.isEmpty(); }
    void setGroupExpanded(int group, bool expanded);
    void setAllExpanded(bool expanded);

    // ---- summaries ----
    bool hasFooterSummaries() const;
    bool hasGroupFooters() const;
    QVariant footerValue(int col) const;
    QString footerText(int col) const;
    QVariant groupValue(int group, int col) const;
    QString groupSummaryText(int group, int col) const;   // group footer cell
    void invalidateSummaries();

    // ---- ticks (selection) by table row ----
    bool isChecked(int row) const { return row >= 0 && size_t(row) < m_checked.size() && m_checked[size_t(row)]; }
    void setChecked(int row, bool on);
    void setAllChecked(bool on);
    void setOnlyChecked(int row);     // clears the others
    int checkedCount() const { return m_checkedCount; }

    // ---- bulk changes ----
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updating > 0; }
    // Inside a reset that lays the table's rows out again under the same columns: the column
    // captions stay as they are.
    bool isResettingRows() const { return m_resettingRows; }

signals:
    void cellEdited(int row, int col, const QVariant &value, const QVariant &previous);
    void summariesChanged();
    void checksChanged();
    void linesRebuilt();             // after a reset: spans and focus need refreshing
    void tableCursorMoved(int row);
    void tableGone();
    // The table changed while updates are held back (rows came, went, changed or were
    // replaced): what the views show is out of date until the update ends.
    void changeHeldBack();

private:
    // MemTableObserver
    void tableReset() override;
    void rowsInserted(int first, int last) override;
    void rowsRemoved(int first, int last) override;
    void rowsRemovedMany(const std::vector<int> &rows) override;
    void rowChanged(int row) override;
    void cursorMoved(int row) override;
    void tableDestroyed() override;

    struct Group {
        int parent = -1;
        int level = 0;
        int begin = 0, end = 0;        // range in m_order
        bool expanded = true;
        QString valueText;             // the group value as shown
        QString path;                  // keys of this group and its parents
        QString text;
        std::vector<int> children;
        mutable QVector<QVariant> sums;
        mutable bool sumsValid = false;
    };
    struct Line {
        quint8 kind;
        int index;                     // table row or group
        int ordinal;                   // data lines: position among data lines
    };
    struct KeyColumn;

    void rebuild();                    // order, groups, lines (no signals)
    void rebuildLines();
    void resetAll();
    // Rows came or went in the table: while updates are held back that only marks the model
    // dirty; while it is dirty or grouped it is laid out again whole. True when so handled.
    bool heldBackOrResetForRows();
    void updateFieldMap();
    bool sortedOrGrouped() const { return m_sortCol >= 0 || isGrouped(); }
    void ensurePositions() const;
    QVariant summarise(SummaryKind kind, int col, const int *rows, size_t n) const;
    void computeGroupSums(int group) const;
    std::unique_ptr<KeyColumn> makeKeys(int col) const;

    vdb::MemTable *m_table = nullptr;
    QVector<GridColumn> m_cols;
    QVector<int> m_fieldCol;
    QVector<vdb::FieldType> m_fieldType;
    bool m_readOnly = false;

    int m_sortCol = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QVector<int> m_groupCols;

    int m_lineCount = 0;               // rows the views know of
    std::vector<int> m_order;          // sorted or grouped: table rows in view order
    mutable std::vector<int> m_pos;    // inverse of m_order (sorted, ungrouped)
    mutable bool m_posValid = false;
    std::vector<Group> m_groups;
    std::vector<int> m_topGroups;
    std::vector<Line> m_lines;
    std::vector<int> m_lineOfRow;      // grouped
    std::vector<int> m_rowGroup;       // grouped: innermost group of each table row
    QSet<QString> m_collapsed;         // group paths the operator collapsed

    mutable QVector<QVariant> m_footer;
    mutable bool m_footerValid = false;

    std::vector<quint8> m_checked;
    int m_checkedCount = 0;

    int m_updating = 0;
    quint64 m_lookGeneration = 0;
    bool m_dirty = false;
    bool m_resettingRows = false;
};

} // namespace vgrid
