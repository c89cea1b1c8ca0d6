#pragma once
// The widgets a DataGrid is made of (internal to the grid): the table view, the row-number
// indicator, the footer row, the cell painter and editors.

#include "platform/grid/DataGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridText.h"

#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class QAbstractButton;
class QToolButton;

namespace vgrid {

class GridDelegate;
class IndicatorHeader;
class FooterBar;

struct DataGrid::Private {
    DataGrid *q = nullptr;
    GridModel *model = nullptr;
    GridTableView *view = nullptr;
    IndicatorHeader *indicator = nullptr;
    FooterBar *footer = nullptr;
    GridDelegate *delegate = nullptr;
    QAbstractButton *corner = nullptr;
    GridStyles styles;
    QString emptyText;
    bool checkBoxes = false;
    bool indicatorVisible = true;
    int indicatorWidth = 35;
    int rowHeight = 0;              // 0: from the content font
    int footerMode = -1;            // -1 automatic, 0 hidden, 1 shown
    bool sortingEnabled = true;
    bool enterMovesNext = false;
    int updateCount = 0;
    bool frozen = false;            // row parts frozen: the table changed during the update
    bool captionsHeld = false;      // the header's captions hold their paint through a reset of rows
    int anchorLine = -1;            // for Shift+click ranges
    int lastRow = -2;               // last reported current row
    int restoreRow = -1;            // current table row across a reset
    int restoreCol = -1;
    bool syncing = false;           // a focus change coming from the table's cursor
    bool mouseSelecting = false;    // ticks already set by a click
    QPointer<QMenu> popupMenu;
    QPointer<QFrame> popup;         // open popup picker
    CellTexts texts;                // the cells' texts, laid out once

    // resolved look
    QFont font(const GridStyle &s) const;
    GridStyle resolve(std::initializer_list<const GridStyle *> chain) const;
    int effectiveRowHeight() const;
    int indicatorTotalWidth() const;
    QColor lineBackground(int line) const;   // what the cells of a line are filled with

    void applyColumns();            // widths, hidden columns, spans
    void applySpans();
    void applyLook();
    void updateFooter();
    // The widgets that show rows (cells, row numbers and ticks, sums), frozen during bulk changes
    // from the first change of the table on.
    QVector<QWidget *> rowParts() const;
    void freezeRowParts();
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void focusLine(int line, int col, bool select);
    void openPopup(QWidget *editor, const QModelIndex &index);
};

class GridTableView : public QTableView {
    Q_OBJECT
public:
    GridTableView(DataGrid::Private *d, QWidget *parent);
    using QTableView::edit;
    // Off: every paint goes through QTableView::paintEvent (to compare the two).
    static bool s_ownPaint;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    bool paintCells(QPaintEvent *e);
    DataGrid::Private *d;
};

class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    IndicatorHeader(DataGrid::Private *d, QWidget *parent);
    QSize sizeHint() const override;
    // The header cell ("序号" and the tick-all box), painted on the view's corner button.
    void paintCorner(QPainter *p, const QRect &r) const;
    QRect boxRect(const QRect &cell) const;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    DataGrid::Private *d;
};

class FooterBar : public QWidget {
    Q_OBJECT
public:
    FooterBar(DataGrid::Private *d, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    DataGrid::Private *d;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(DataGrid::Private *d, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &opt, const QModelIndex &index) override;
    // Used by the popup picker: write and close, or close without writing.
    void acceptEditor(QWidget *editor);
    void dropEditor(QWidget *editor);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    DataGrid::Private *d;
};

// A line edit with a drop-down button (popup picker and calculator columns).
class ButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent);
    QLineEdit *edit() const { return m_edit; }
    QToolButton *button() const { return m_button; }
    QVariant pickedValue;           // set by a popup picker's accept()
    bool picked = false;

signals:
    void dropDown();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
};

} // namespace vgrid
