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
    // Set by the cell painter when the cell it painted shows its text alone: the text.
    mutable QString paintedText;
    mutable bool textPainted = false;
    mutable QString paintedCut;     // and when it was cut: the cut text, its font and width
    mutable QFont paintedFont;
    mutable int paintedWidth = 0;

    // resolved look
    QFont font(const GridStyle &s) const;
    GridStyle resolve(std::initializer_list<const GridStyle *> chain) const;
    int effectiveRowHeight() const;
    int indicatorTotalWidth() const;
    GridStyle lineStyle(int line) const;   // the style the cells of a line are drawn in

    void applyColumns();            // widths, hidden columns, spans
    void applySpans();
    void applyLook();
    void updateFooter();
    // The widgets that show rows (cells, row numbers and ticks, the corner's box, sums) are
    // frozen during bulk changes from the first change of the table on: the footer repaints
    // whole at the end, the held parts repaint only what changed of them.
    void freezeRowParts();
    QVector<QWidget *> heldParts() const;   // the cells, the row numbers, the corner
    qint64 cornerLook() const;      // what the corner shows: its tick-all box and the grid's look
    void updateCorner();
    qint64 cornerShown = -1;        // as last painted on screen
    QSize cornerShownSize;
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
    // Repaints the cells whose value or look differs from what was last painted of them; the
    // whole area when anything else may have changed (the cells' places, columns, styles, the
    // lines shown). For the end of a held-back update and for changed ticks.
    void refreshCells();
    // The same once the caller's next steps are done (the focus and ticks of a new page):
    // what they set back as it was is not repainted. Until then nothing painted is kept.
    void refreshSoon();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    // Where the cells stand: what a cell's look and value are shown within.
    struct Layout {
        QSize viewport;
        int firstLine = 0, lastLine = -1, lineCount = 0;
        QVector<int> columns;      // per shown column: logical index, x, width
        QVector<int> lines;        // per shown line: y, height
        quint64 generation = 0;
        bool grouped = false;
        int state = 0;             // enabled, active, grid shown
        bool operator==(const Layout &o) const
        {
            return viewport == o.viewport && firstLine == o.firstLine && lastLine == o.lastLine
                   && lineCount == o.lineCount && columns == o.columns && lines == o.lines
                   && generation == o.generation && grouped == o.grouped && state == o.state;
        }
    };
    // A cell as painted: its value and the bits of its look (tick, odd line, focus, selection).
    struct Shown {
        QVariant value;
        QString text;              // what the cell showed, when it shows a text alone
        QString cut;               // the text cut to the cell, when it was; in font and width
        QFont font;
        int width = 0;
        quint32 look = 0;
        bool hasText = false;
        bool valid = false;
    };
    Layout layout() const;
    quint32 lineLook(int line) const;   // tick, odd line, kind
    quint32 cellLook(quint32 lineLook, const QModelIndex &index, const QModelIndex &focused) const;
    bool paintCells(QPaintEvent *e);
    DataGrid::Private *d;
    Layout m_layout;               // of m_shown; valid when m_shown is not empty
    std::vector<Shown> m_shown;    // per shown line, per shown column
    bool m_refreshPending = false;
};

class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    IndicatorHeader(DataGrid::Private *d, QWidget *parent);
    QSize sizeHint() const override;
    // The header cell ("序号" and the tick-all box), painted on the view's corner button.
    void paintCorner(QPainter *p, const QRect &r) const;
    QRect boxRect(const QRect &cell) const;
    // Repaints the row numbers and ticks that differ from what was last painted of them; all
    // of them when the lines stand elsewhere.
    void refreshLines();
    void refreshSoon();            // as GridTableView::refreshSoon

protected:
    void paintEvent(QPaintEvent *e) override;
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    struct Layout {
        QSize viewport;
        int offset = 0, count = 0, firstLine = 0, lastLine = -1;
        QVector<int> lines;        // per shown line: y, height
        quint64 generation = 0;
        bool checkBoxes = false;
        bool operator==(const Layout &o) const
        {
            return viewport == o.viewport && offset == o.offset && count == o.count && firstLine == o.firstLine
                   && lastLine == o.lastLine && lines == o.lines && generation == o.generation
                   && checkBoxes == o.checkBoxes;
        }
    };
    Layout layout() const;
    qint64 lineLook(int line) const;   // the number and the tick a line shows
    DataGrid::Private *d;
    Layout m_layout;                   // of m_shown
    mutable std::vector<qint64> m_shown;   // per shown line as painted; -1 unknown
    bool m_recording = false;
    bool m_refreshPending = false;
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
