/*
 * Provides a list window: a top bar with a search field and commands, an optional left tab panel
 * (a date tree or category pages), a checkable read-only grid over FDM_Master1, and a paging bar.
 * On first show, FormShow resets paging and the filter. StartGridSetup then loads the layout on a
 * worker and builds the columns, after which StartListLoad reads one page (or all rows) on a
 * worker and hands the rows, page state and counts back on the UI thread. There UpdatePager
 * enables the paging buttons. Searches, tree clicks and state buttons change BaseFilter and reload
 * through NewFilter. Deleting ticked rows runs on a worker and removes each deleted row from the
 * table, and CountFollower turns those removals into new counts. The free functions serve edit
 * dialogs and other lists: saving on a worker, copying saved rows back, removing rows by key and
 * deleting ticked rows.
 */
#include "ListWindow.h"
#include "core/ErrorLog.h"

#include "ActivityIndicator.h"
#include "CategoryTreeLoad.h"
#include "Clt_Common.h"
#include "Clt_GridCfg.h"
#include "Clt_ShowBillInfo.h"
#include "DateQuickFilters.h"
#include "ExportGrid.h"
#include "GridLayouts.h"
#include "TreeBuilder.h"
#include "WaitLoading1.h"
#include "Worker.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QRegularExpression>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

// With a null icon the button shows text only, so callers pass QIcon() for a plain command. The
// minimum height of 26 keeps buttons with and without icons level in one row.
QToolButton *flatButton(QWidget *parent, const QString &objectName, const QString &text, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    if (!icon.isNull()) {
        b->setIcon(icon);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    b->setMinimumHeight(26);
    return b;
}

// A fixed width of 105 keeps the paging bar from shifting as the numbers in the three texts grow
// or shrink.
QLabel *statusPanel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedWidth(105);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setContentsMargins(4, 0, 4, 0);
    l->setMinimumHeight(22);
    return l;
}

// The top bar: the search part, a stretch, then the window's commands, in one row. A window
// narrower than that row needs gets the search part on a row of its own with the commands on
// the row below, on the right, so that every command stays in view with its whole caption.
// Code that inserts into the bar keeps working: it is still one horizontal box of items.
class TopBarLayout : public QHBoxLayout {
public:
    explicit TopBarLayout(QWidget *parent) : QHBoxLayout(parent) {}

    // The width is the smaller of the one-row minimum and the wider of the two rows plus margins,
    // so the bar may get narrower than a single row. Example: a search part of 500, commands of
    // 300 and margins of 16 give a two-row minimum of 516 instead of about 806. The height stays
    // the one-row height; the extra height for two rows comes through heightForWidth.
    QSize minimumSize() const override
    {
        const QSize one = QHBoxLayout::minimumSize();
        const QMargins m = contentsMargins();
        const Row a = row(0, split(), false), b = row(split(), count(), false);
        const int w = std::max(a.width, b.width) + m.left() + m.right();
        return QSize(std::min(one.width(), w), one.height());
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // At or above the one-row minimum width the bar keeps its preferred single-row height.
        // Below it, the bar asks for both rows.
        return oneRow(w) ? QHBoxLayout::sizeHint().height() : twoRowHeight();
    }
    // Below the one-row width the box must not place the items itself. QLayout::setGeometry only
    // records the rect. place() then puts the search part at the top left and the commands on the
    // row below. The commands are right-aligned (x = right edge + 1 − their width) but never start
    // left of the left edge, and each row uses preferred widths only when that whole row fits.
    void setGeometry(const QRect &r) override
    {
        if (oneRow(r.width())) {
            QHBoxLayout::setGeometry(r);
            return;
        }
        QLayout::setGeometry(r);
        const QRect in = r.marginsRemoved(contentsMargins());
        const int cut = split();
        const Row a = row(0, cut, true), b = row(cut, count(), true);
        place(0, cut, in.left(), in.top(), a.height, in.width() >= a.width);
        place(cut, count(), std::max(in.left(), in.right() + 1 - b.width), in.top() + a.height + spacing(), b.height,
              in.width() >= b.width);
    }

private:
    struct Row {
        int width = 0;
        int height = 0;
    };
    // The whole row fits when the width reaches the box's own minimum, that is, every item at its
    // least width plus spacing and margins.
    bool oneRow(int w) const { return w >= QHBoxLayout::minimumSize().width(); }
    // the stretch between the search part and the commands
    int split() const
    {
        for (int i = 0; i < count(); ++i)
            if (QSpacerItem *s = itemAt(i)->spacerItem(); s && (s->expandingDirections() & Qt::Horizontal))
                return i;
        return count();
    }
    // A fixed spacing (addSpacing(6)) counts because its hint is 6 wide; the stretch, whose hint
    // is 0 wide, does not. Widgets count unless hidden, and a nested layout counts unless it has
    // no visible item.
    static bool shown(QLayoutItem *it) { return it->spacerItem() ? it->sizeHint().width() > 0 : !it->isEmpty(); }
    // With hint, each width is the preferred width raised to the minimum. Without it, least widths
    // are used, but heights are still preferred ones. Spacing is added only between items that are
    // shown: widths 100 and 60 with spacing 6 give 166.
    Row row(int from, int to, bool hint) const
    {
        Row out;
        int items = 0;
        for (int i = from; i < to; ++i) {
            QLayoutItem *it = itemAt(i);
            if (!shown(it))
                continue;
            const QSize s = hint ? it->sizeHint().expandedTo(it->minimumSize()) : it->minimumSize();
            out.width += s.width() + (items++ ? spacing() : 0);
            out.height = std::max(out.height, hint ? s.height() : it->sizeHint().height());
        }
        return out;
    }
    // The top and bottom margins, the preferred heights of both rows, and one spacing between the
    // rows.
    int twoRowHeight() const
    {
        const QMargins m = contentsMargins();
        return m.top() + row(0, split(), true).height + spacing() + row(split(), count(), true).height + m.bottom();
    }
    // Lays the items side by side from x: at their preferred widths when they fit, else at
    // their least.
    void place(int from, int to, int x, int y, int h, bool atHint) const
    {
        // All items of a row get the row's height h. Hidden items take no x, so no gap is left for
        // them.
        for (int i = from; i < to; ++i) {
            QLayoutItem *it = itemAt(i);
            if (!shown(it))
                continue;
            const int w = atHint ? std::max(it->sizeHint().width(), it->minimumSize().width()) : it->minimumSize().width();
            it->setGeometry(QRect(x, y, w, h));
            x += w + spacing();
        }
    }
};

// The parts of a list window inside its scroll area. The scroll area asks how high they must be
// at a width; the answer is their least height there (the top bar as high as that width makes
// it, the other parts at their least), not the height they would like: a lower window scrolls,
// a higher one gives the rest to the grid.
class ListBody : public QWidget {
public:
    using QWidget::QWidget;
    // Each shown part counts once. The top bar answers through its own heightForWidth at the inner
    // width (one or two rows), and every other part counts its least height. Hidden parts add
    // neither height nor spacing.
    int heightForWidth(int w) const override
    {
        const QLayout *box = layout();
        if (!box)
            return QWidget::heightForWidth(w);
        const QMargins m = box->contentsMargins();
        const int inner = w - m.left() - m.right();
        int h = m.top() + m.bottom(), shown = 0;
        for (int i = 0; i < box->count(); ++i) {
            QLayoutItem *it = box->itemAt(i);
            if (it->isEmpty())
                continue;
            h += it->hasHeightForWidth() ? it->heightForWidth(inner) : it->minimumSize().height();
            ++shown;
        }
        return h + std::max(0, shown - 1) * box->spacing();
    }
};

} // namespace

// Follows rows appended to or removed from the list's table between loads; a load replaces
// the table whole (a reset), which brings its own counts.
class TListWindow::CountFollower : public vdb::MemTableObserver {
public:
    // The follower registers on the window's table when built and unregisters when destroyed. If
    // the table announced its own destruction first, m_w is null and the destructor leaves the
    // table alone. Resets and changed rows are ignored because a load sets the counts itself in
    // its hand-over.
    explicit CountFollower(TListWindow *w) : m_w(w) { m_w->FDM_Master1.addObserver(this); }
    ~CountFollower() override
    {
        if (m_w)
            m_w->FDM_Master1.removeObserver(this);
    }
    void tableReset() override {}
    // The range is inclusive: first 3 and last 5 are three rows, so the count rises by 3.
    void rowsInserted(int first, int last) override { m_w->RowsCameOrWent(last - first + 1); }
    void rowsRemoved(int first, int last) override { m_w->RowsCameOrWent(-(last - first + 1)); }
    void rowsRemovedMany(const std::vector<int> &rows) override { m_w->RowsCameOrWent(-int(rows.size())); }
    void rowChanged(int) override {}
    void tableDestroyed() override { m_w = nullptr; }

private:
    TListWindow *m_w;
};

TListWindow::TListWindow(QWidget *owner) : QWidget(owner)
{
    // Closing destroys the window. closeEvent detaches its workers first so that none of them
    // calls back into a deleted object.
    setAttribute(Qt::WA_DeleteOnClose);
    // The least size follows the parts once they are in place (FitMinimumSize).
    resize(std::max(iMainClientWidth, 835), std::max(iMainClientHeight, 500));

    // The window's parts lie in a scroll area: a window made smaller than they need (tiled,
    // or in a small dialog) scrolls instead of squeezing its buttons to "…".
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ListScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // With a resizable widget the body is stretched to the viewport. A taller window gives its
    // extra height to the splitter (stretch 1), while a shorter one than ListBody needs gets a
    // scroll bar.
    scroll->setWidgetResizable(true);
    auto *body = new ListBody(scroll);
    body->setObjectName(QStringLiteral("ListBody"));
    auto *root = new QVBoxLayout(body);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // ---- search bar and the window's commands ----
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    static_cast<QFrame *>(Panel2)->setFrameShape(QFrame::StyledPanel);
    auto *top = new TopBarLayout(Panel2);
    top->setContentsMargins(8, 4, 8, 4);
    top->setSpacing(6);
    Label6 = new QLabel(QStringLiteral("字段名："), Panel2);
    Label6->setObjectName(QStringLiteral("Label6"));
    ComboBox1 = new QComboBox(Panel2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // These least widths add up to the one-row minimum that TopBarLayout compares the bar's width
    // with.
    ComboBox1->setMinimumWidth(140);
    Label7 = new QLabel(QStringLiteral("条件："), Panel2);
    Label7->setObjectName(QStringLiteral("Label7"));
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(200);
    Edit1->setClearButtonEnabled(true);
    SpeedButton3 = flatButton(Panel2, QStringLiteral("SpeedButton3"), QStringLiteral("查询"),
                              style()->standardIcon(QStyle::SP_FileDialogContentsView));
    top->addWidget(Label6);
    top->addWidget(ComboBox1);
    top->addSpacing(6);
    top->addWidget(Label7);
    top->addWidget(Edit1);
    top->addWidget(SpeedButton3);
    // This stretch is the split point TopBarLayout looks for. Everything before it forms the
    // search row, and TopButtons with Delete and Close form the command row.
    top->addStretch(1);
    // AddTopButton puts a window's own commands here, so they stand before Delete and Close.
    TopButtons = new QHBoxLayout;
    TopButtons->setSpacing(2);
    top->addLayout(TopButtons);
    SpBtDelete = flatButton(Panel2, QStringLiteral("SpBtDelete"), QStringLiteral("删除"),
                            style()->standardIcon(QStyle::SP_TrashIcon));
    SpBtClose = flatButton(Panel2, QStringLiteral("SpBtClose"), QStringLiteral("退出"),
                           style()->standardIcon(QStyle::SP_DialogCloseButton));
    top->addWidget(SpBtDelete);
    top->addWidget(SpBtClose);
    root->addWidget(Panel2);

    // ---- left panel and grid ----
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither the left panel nor the grid can be dragged down to zero width.
    Splitter1->setChildrenCollapsible(false);
    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setMinimumWidth(150);
    // The panel stays hidden until AddLeftPage gives it a page.
    PageControl1->hide();
    DateTree = nullptr;
    cxGrid1 = new vgrid::DataGrid(Splitter1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(cxGrid1);
    // Ticks on the read-only grid mark the rows that deleting works on (TickedListRows).
    cxGrid1->setCheckBoxes(true);
    cxGrid1->setReadOnly(true);
    cxGrid1->setTable(&FDM_Master1);
    // The follower is made after the grid has its table and is reset in the destructor before the
    // grid lets go of the table.
    m_countFollower = std::make_unique<CountFollower>(this);
    Splitter1->addWidget(PageControl1);
    Splitter1->addWidget(cxGrid1);
    // On resize the left panel keeps its width and the grid takes the change.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    root->addWidget(Splitter1, 1);

    // ---- paging bar ----
    auto *bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("Panel3"));
    bottom->setFrameShape(QFrame::StyledPanel);
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(4, 2, 4, 2);
    bl->setSpacing(2);
    StatusPanels[0] = statusPanel(bottom, QStringLiteral("StatusPanel0"));
    StatusPanels[1] = statusPanel(bottom, QStringLiteral("StatusPanel1"));
    StatusPanels[2] = statusPanel(bottom, QStringLiteral("StatusPanel2"));
    for (QLabel *l : StatusPanels)
        bl->addWidget(l);
    bl->addStretch(1);
    SpBtFirst = flatButton(bottom, QStringLiteral("SpBtFirst"), QStringLiteral("首页"),
                           style()->standardIcon(QStyle::SP_MediaSkipBackward));
    SpBtPrior = flatButton(bottom, QStringLiteral("SpBtPrior"), QStringLiteral("上一页"),
                           style()->standardIcon(QStyle::SP_MediaSeekBackward));
    SpBtNext = flatButton(bottom, QStringLiteral("SpBtNext"), QStringLiteral("下一页"),
                          style()->standardIcon(QStyle::SP_MediaSeekForward));
    SpBtLast = flatButton(bottom, QStringLiteral("SpBtLast"), QStringLiteral("尾页"),
                          style()->standardIcon(QStyle::SP_MediaSkipForward));
    SpBtAll = flatButton(bottom, QStringLiteral("SpBtAll"), QStringLiteral("全部"),
                         style()->standardIcon(QStyle::SP_FileDialogListView));
    // All paging buttons start disabled. UpdatePager (called below and after each load) enables
    // them from PageNo, PageCount and PageAction.
    for (QToolButton *b : {SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll}) {
        b->setEnabled(false);
        bl->addWidget(b);
    }
    root->addWidget(bottom);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Fitted once all parts exist. AddTopButton and the first showEvent fit again, because both
    // can change the least size.
    FitMinimumSize();

    // ---- grid menu ----
    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = GridPopup->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("刷新"));
    // F5 reaches the action only because it is also added to the window. With
    // WidgetWithChildrenShortcut it refreshes only while focus is inside this window, so other
    // open list windows do not reload.
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    N6->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(N6);
    GridPopup->addSeparator();
    // AddMenuItem inserts a window's own items before this separator, between Refresh and Export.
    MenuInsertPoint = GridPopup->addSeparator();
    N8 = GridPopup->addAction(QStringLiteral("导出数据"));
    GridPopup->addSeparator();
    N1 = GridPopup->addAction(QStringLiteral("表格列配置"));
    cxGrid1->setPopupMenu(GridPopup);

    UpdatePager();

    // ---- handlers ----
    connect(SpBtFirst, &QToolButton::clicked, this, &TListWindow::FirstPage);
    connect(SpBtPrior, &QToolButton::clicked, this, &TListWindow::PriorPage);
    connect(SpBtNext, &QToolButton::clicked, this, &TListWindow::NextPage);
    connect(SpBtLast, &QToolButton::clicked, this, &TListWindow::LastPage);
    connect(SpBtAll, &QToolButton::clicked, this, &TListWindow::AllRows);
    connect(SpeedButton3, &QToolButton::clicked, this, &TListWindow::Search);
    connect(Edit1, &QLineEdit::returnPressed, this, &TListWindow::Search);
    connect(SpBtDelete, &QToolButton::clicked, this, &TListWindow::DeleteSelected);
    connect(SpBtClose, &QToolButton::clicked, this, &TListWindow::CloseWindow);
    connect(N6, &QAction::triggered, this, &TListWindow::Refresh);
    connect(N8, &QAction::triggered, this, &TListWindow::ExportData);
    connect(N1, &QAction::triggered, this, &TListWindow::ConfigureGrid);
    // Choosing an item with an empty condition (a "show all" entry) reloads at once without a
    // filter. Any other item only moves focus to the text field, and the search runs on Enter or
    // the search button.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0 && index < m_searchItems.size() && m_searchItems[index].condition.isEmpty()) {
            BaseFilter = QStringLiteral("1=1");
            NewFilter();
        } else {
            Edit1->setFocus();
        }
    });
    // Escape closes this window (its MDI frame when it has one) only while focus is inside it.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &TListWindow::CloseWindow);
}

// Workers are detached first so none calls back into a window being destroyed. Next the follower
// leaves the table while that still exists, and then the grid is unhooked before the member table
// goes.
TListWindow::~TListWindow()
{
    DetachWorkers(this);
    m_countFollower.reset();
    cxGrid1->setTable(nullptr);
}

// Applies Cfg once the caller has filled it. The date tree is made only once even when this runs
// again. A click on a date node clears BaseFilter, and BuildListWhere adds the node's date
// condition from DateTree.
void TListWindow::SetupList()
{
    SpBtDelete->setVisible(!Cfg.deleteTable.isEmpty());
    N1->setVisible(!Cfg.layoutName.isEmpty());
    if (!Cfg.dateColumn.isEmpty() && !DateTree) {
        DateTree = NewDateFilterTree(PageControl1);
        AddLeftPage(DateTree, Cfg.dateTabTitle);
        connect(DateTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
            if (!item)
                return;
            BaseFilter = QStringLiteral("1=1");
            NewFilter();
        });
    }
    if (m_searchItems.isEmpty()) {
        Label6->hide();
        ComboBox1->hide();
    }
}

// The drop-down is as tall as the item count (at least 1), so every item shows without scrolling.
// The first item is preselected, or none when the list is empty.
void TListWindow::SetSearchItems(const QVector<ListSearchItem> &items)
{
    m_searchItems = items;
    ComboBox1->clear();
    for (const ListSearchItem &it : items)
        ComboBox1->addItem(it.caption);
    ComboBox1->setMaxVisibleItems(std::max(1, int(items.size())));
    ComboBox1->setCurrentIndex(items.isEmpty() ? -1 : 0);
    Label6->setVisible(!items.isEmpty());
    ComboBox1->setVisible(!items.isEmpty());
}

// One search item whose chooser stays hidden. Because the combo is not visible, Search falls back
// to index 0, and this item's caption becomes the text before the field.
void TListWindow::SetKeywordSearch(const QString &labelText, const QString &condition)
{
    SetSearchItems({{labelText, condition}});
    Label6->hide();
    ComboBox1->hide();
    Label7->setText(labelText);
}

// Every page shows the panel again and resets the split to 195 for the panel with the rest for the
// grid, at least 400. An 835-wide window gives 195 and 640.
void TListWindow::AddLeftPage(QWidget *page, const QString &title)
{
    PageControl1->addTab(page, title);
    PageControl1->show();
    Splitter1->setSizes({195, std::max(width() - 195, 400)});
}

// Returns fragments that each start with " and ", meant for a query with aliases a (useflag) and b
// (levelcode). "All" adds no state test; "on" asks for useflag=0, and "off" for useflag=1. A
// chosen non-root node with data narrows by level-code prefix: levelcode 0102 gives " and
// b.levelcode like '0102%'".
QString TListWindow::TreeStateWhere(QRadioButton *all, QRadioButton *on, QTreeWidget *tree)
{
    QString where;
    if (!all->isChecked())
        where += on->isChecked() ? QStringLiteral(" and a.useflag=0") : QStringLiteral(" and a.useflag=1");
    QTreeWidgetItem *item = tree->currentItem();
    if (item && HasNodeData(item) && !IsRootNode(item))
        where += QStringLiteral(" and b.levelcode like '") + QuoteSql(NodeData(item).levelcode) + QStringLiteral("%'");
    return where;
}

// The indicator shows before the load starts and is hidden in the callback before done runs.
void TListWindow::LoadTreeStateCategories(const QString &table, const QString &keyColumn, QTreeWidget *tree,
                                          TActivityIndicator *indicator, const std::function<void()> &done)
{
    indicator->show();
    LoadCategoryTree(this, table, keyColumn, tree, indicator, [indicator, done]() {
        indicator->hide();
        done();
    });
}

// Builds a tree page with an indicator and three state buttons; "on" is checked at first. Every
// button click and every tree item click clears BaseFilter and reloads from page 1. The caller
// gets the parts back in the TreeStatePage to fill the tree and handle the refresh action.
TListWindow::TreeStatePage TListWindow::AddTreeStatePage(const QString &title, const QString &onText,
                                                         const QString &offText, const QString &menuName,
                                                         bool separatorAfterRefresh)
{
    TreeStatePage r;
    auto *page = new QWidget;
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(4);
    r.tree = new QTreeWidget(page);
    r.tree->setObjectName(QStringLiteral("TreeView1"));
    r.tree->setHeaderHidden(true);
    r.tree->setToolTip(QStringLiteral("单击右键更多操作......"));
    r.tree->setContextMenuPolicy(Qt::CustomContextMenu);
    pl->addWidget(r.tree, 1);
    r.indicator = new TActivityIndicator(page);
    r.indicator->setObjectName(QStringLiteral("AID_Tree"));
    r.indicator->hide();
    pl->addWidget(r.indicator, 0, Qt::AlignHCenter);
    auto *states = new QHBoxLayout;
    r.all = new QRadioButton(QStringLiteral("全部"), page);
    r.all->setObjectName(QStringLiteral("RadioButton1"));
    r.on = new QRadioButton(onText, page);
    r.on->setObjectName(QStringLiteral("RadioButton2"));
    r.off = new QRadioButton(offText, page);
    r.off->setObjectName(QStringLiteral("RadioButton3"));
    r.on->setChecked(true);
    for (QRadioButton *b : {r.all, r.on, r.off}) {
        states->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this]() { ResetFilter(); });
    }
    pl->addLayout(states);
    AddLeftPage(page, title);

    r.menu = new QMenu(this);
    r.menu->setObjectName(menuName);
    r.refresh = r.menu->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("刷新"));
    if (separatorAfterRefresh)
        r.menu->addSeparator();
    r.expand = r.menu->addAction(QStringLiteral("展开"));
    r.collapse = r.menu->addAction(QStringLiteral("收拢"));
    // The lambdas capture these pointers by value because r is a local that is returned by copy.
    QTreeWidget *tree = r.tree;
    QMenu *menu = r.menu;
    connect(r.expand, &QAction::triggered, tree, &QTreeWidget::expandAll);
    connect(r.collapse, &QAction::triggered, tree, &QTreeWidget::collapseAll);
    // A scroll area reports the request in viewport coordinates, so the point is mapped from the
    // viewport. The connection is bound to the menu and ends with it.
    connect(tree, &QWidget::customContextMenuRequested, menu,
            [tree, menu](const QPoint &p) { menu->popup(tree->viewport()->mapToGlobal(p)); });
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item)
            ResetFilter();
    });
    return r;
}

// The button joins the command row, so the bar's least width grows and the window's least size is
// fitted again.
QToolButton *TListWindow::AddTopButton(const QString &text, const QIcon &icon)
{
    QToolButton *b = flatButton(Panel2, QString(), text, icon);
    TopButtons->addWidget(b);
    FitMinimumSize();
    return b;
}

// A negative fitted value means nothing has been fitted yet. A minimum still equal to the last
// fitted value is this method's own and is recomputed. For example, if 700 was fitted and tiling
// then set 400, the 400 stays. The width is the wider least width of the top bar (two rows
// allowed) and the paging bar.
void TListWindow::FitMinimumSize()
{
    // A minimum set from outside stays: the tiling's, or that of a window holding the list.
    if (m_fittedWidth < 0 || minimumWidth() == m_fittedWidth) {
        int need = 0;
        for (QWidget *part : {Panel2, findChild<QWidget *>(QStringLiteral("Panel3"))})
            if (part)
                need = std::max(need, part->minimumSizeHint().width());
        setMinimumWidth(need);
        m_fittedWidth = need;
    }
    if (m_fittedHeight < 0 || minimumHeight() == m_fittedHeight) {
        // As high as the parts need at the least width: the top bar (its commands on a second
        // row if need be), the grid and the left panel at their least, the paging bar.
        const auto *scroll = findChild<QScrollArea *>(QStringLiteral("ListScroll"));
        // The height is measured at the minimum width just set, so a top bar that needs two rows
        // at that width is counted as two rows.
        const int need = scroll && scroll->widget() ? scroll->widget()->heightForWidth(minimumWidth()) : 0;
        setMinimumHeight(need);
        m_fittedHeight = need;
    }
}

// Each new item goes just before the insert point, so items appear in the order they were added.
// The menu owns them.
QAction *TListWindow::AddMenuItem(const QString &text)
{
    auto *a = new QAction(text, GridPopup);
    GridPopup->insertAction(MenuInsertPoint, a);
    return a;
}

// ---- paging commands ----

void TListWindow::FirstPage()
{
    // QueryMode 1 reads one page and 0 reads all rows. PageAction tells UpdatePager which move was
    // made: 0 first, 1 prior, 2 next, 3 last, 4 all.
    QueryMode = 1;
    PageNo = 1;
    PageAction = 0;
    StartListLoad();
}

void TListWindow::PriorPage()
{
    // From page 1 this asks for page 0. UpdatePager raises PageNo back to 1 after the load.
    QueryMode = 1;
    PageNo = PageNo - 1;
    PageAction = 1;
    StartListLoad();
}

void TListWindow::NextPage()
{
    QueryMode = 1;
    PageNo = PageNo + 1;
    PageAction = 2;
    StartListLoad();
}

void TListWindow::LastPage()
{
    QueryMode = 1;
    // Uses the page count of the last load, never less than 1.
    PageNo = std::max(PageCount, 1);
    PageAction = 3;
    StartListLoad();
}

void TListWindow::AllRows()
{
    // Every row of the condition comes in one table; action 4 then disables every paging button.
    QueryMode = 0;
    PageNo = 1;
    PageAction = 4;
    StartListLoad();
}

void TListWindow::Refresh()
{
    // Page, mode and filter stay as they are; only the kept count is dropped, so this load counts
    // the rows again.
    PageState.forgetCount();
    StartListLoad();
}

void TListWindow::NewFilter()
{
    PageState.forgetCount();   // a search or a filter chosen again shows the rows as they are now
    PageNo = 1;
    QueryMode = 1;
    PageAction = 0;
    StartListLoad();
}

void TListWindow::ResetFilter()
{
    BaseFilter = QStringLiteral("1=1");
    NewFilter();
}

// Every like literal in the condition that holds the %1 placeholder gets kLikeEscape appended
// after its closing quote, whatever the case of "like". Then every %1 becomes LikeText(text). So
// "a.name like '%%1%'" becomes that literal with the text in place of %1, followed by kLikeEscape.
// A %1 outside a like literal gets the text without the escape.
QString SearchConditionFor(const QString &condition, const QString &text)
{
    static const QRegularExpression likeWithText(QStringLiteral("(\\blike\\s+'[^']*%1[^']*')"),
                                                 QRegularExpression::CaseInsensitiveOption);
    QString c = condition;
    c.replace(likeWithText, QStringLiteral("\\1") + kLikeEscape);
    c.replace(QStringLiteral("%1"), LikeText(text));
    return c;
}

// An empty field drops the filter. The index comes from the chooser only while it is visible,
// otherwise it is 0 (keyword mode), and an index outside the items does nothing.
void TListWindow::Search()
{
    const QString text = Edit1->text();
    if (text.isEmpty()) {
        BaseFilter = QStringLiteral(" 1=1");
        NewFilter();
        return;
    }
    const int index = ComboBox1->isVisibleTo(this) ? ComboBox1->currentIndex() : 0;
    if (index < 0 || index >= m_searchItems.size())
        return;
    const QString cond = m_searchItems[index].condition;
    if (cond.isEmpty())
        return;   // "显示全部" already reloaded the list when it was chosen
    BaseFilter = SearchConditionFor(cond, text);
    NewFilter();
}

// The parts are joined without separators, so the date condition and ExtraWhere must bring their
// own leading " and ".
QString TListWindow::BuildListWhere()
{
    QString where = BaseFilter;
    if (DateTree)
        where += DateFilterTreeCondition(DateTree, Cfg.dateColumn);
    where += ExtraWhere();
    return where;
}

// Sorting is cleared so each page shows in the query's order. Example for action 1 from page 1:
// PageNo is 0, so First and Prior go off and PageNo returns to 1, and with 3 pages Next and Last
// come on. For action 2 with PageNo 4 and only 3 pages left, Next and Last go off, PageNo becomes
// 3, and First and Prior come on.
void TListWindow::UpdatePager()
{
    ClearGridSort(cxGrid1);
    if (PageNo == 1) {
        const bool several = !(PageCount == 0 || PageCount == 1);
        SpBtNext->setEnabled(several);
        SpBtLast->setEnabled(several);
        SpBtAll->setEnabled(several);
        SpBtFirst->setEnabled(false);
        SpBtPrior->setEnabled(false);
    }
    switch (PageAction) {
    case 0:
        SpBtFirst->setEnabled(false);
        SpBtPrior->setEnabled(false);
        if (PageNo < PageCount) {
            SpBtNext->setEnabled(true);
            SpBtLast->setEnabled(true);
        }
        break;
    case 1:
        if (PageNo <= 1) {
            SpBtFirst->setEnabled(false);
            SpBtPrior->setEnabled(false);
            if (PageNo < 1)
                PageNo = 1;
        }
        if (PageNo < PageCount) {
            SpBtNext->setEnabled(true);
            SpBtLast->setEnabled(true);
        }
        break;
    case 2:
        if (PageNo >= PageCount) {
            SpBtNext->setEnabled(false);
            SpBtLast->setEnabled(false);
            // Never below page 1, also when the rows are gone meanwhile.
            if (PageNo > PageCount)
                PageNo = std::max(PageCount, 1);
        }
        if (PageNo > 1) {
            SpBtFirst->setEnabled(true);
            SpBtPrior->setEnabled(true);
        }
        break;
    case 3:
        SpBtNext->setEnabled(false);
        SpBtLast->setEnabled(false);
        if (PageNo > 1) {
            SpBtFirst->setEnabled(true);
            SpBtPrior->setEnabled(true);
        }
        break;
    case 4:
        for (QToolButton *b : {SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll})
            b->setEnabled(false);
        break;
    default:
        break;
    }
    ShowCounts();
    StatusPanels[2]->setText(QStringLiteral("当前页：") + QString::number(PageNo));
}

void TListWindow::ShowCounts()
{
    StatusPanels[0]->setText(QStringLiteral("总记录：") + QString::number(RecCount));
    StatusPanels[1]->setText(QStringLiteral("总页数：") + QString::number(PageCount));
}

// The record count never drops below 0. In paged mode the page count follows ListPageCount,
// otherwise it is 1 when any row is left and 0 when none is, so deleting the last row of an
// all-rows list shows 0 pages.
void TListWindow::RowsCameOrWent(int delta)
{
    RecCount = std::max(RecCount + delta, 0);
    PageCount = QueryMode == qmPaged ? ListPageCount(RecCount) : (RecCount > 0 ? 1 : 0);
    // The count kept for page turns is no longer the filter's: the next load counts again.
    PageState.forgetCount();
    ShowCounts();
}

// ---- busy state ----

void TListWindow::SetBusy(bool busy, const QString &text, int mode)
{
    // m_busyDepth counts the busy calls still open, so nested busy phases of this window freeze
    // and thaw the grid once.
    SetGridBusy(this, cxGrid1, m_busyDepth, busy, text, mode);
}

// ---- workers ----

void TListWindow::StartListLoad()
{
    // The worker's inputs, copied here on the UI thread.
    const QString where = BuildListWhere();
    // The full condition of the rows shown is kept in FullFilter.
    FullFilter = where;
    const int mode = QueryMode;
    const int page = PageNo;
    const ListQuery query{Cfg.fromText, Cfg.fieldList, Cfg.orderBy, Cfg.descending, Cfg.keyColumn, where, {},
                          Cfg.keptCondition, Cfg.keptCountRow};
    // What the worker reads, handed over in one call back together with the end of the busy state.
    struct Page {
        MemTable rows;
        ListPageState state;
        int recCount = 0;
        int pageCount = 0;
    };
    // The worker captures copies only (query, mode, page and this shared result), never the
    // window. It works on a copy of PageState, which the hand-over writes back.
    auto result = std::make_shared<Page>();
    result->state = PageState;
    BusyWork job;
    job.busy = [this](bool b, const QString &t, int m) { SetBusy(b, t, m); };
    job.waitText = sWaitLoad;
    job.work = [result, query, mode, page]() {
        if (mode == qmPaged)
            LoadListPage(result->rows, query, page, result->state);
        else
            LoadListAll(result->rows, query);
        // The counts of this query, read right after it on the same thread.
        result->recCount = iRecCount;
        result->pageCount = iPageCount;
        return QString();
    };
    job.handOver = [this, result]() {
        // An unchanged page keeps the shown table, so no reset reaches the grid or CountFollower.
        // Only a different page replaces it.
        if (!SamePage(FDM_Master1, result->rows))
            FDM_Master1 = result->rows;
        PageState = result->state;
        RecCount = result->recCount;
        PageCount = result->pageCount;
        UpdatePager();
        AfterPageLoaded();
    };
    // Runs after the hand-over; the worker's text is not used.
    job.done = [this](const QString &) { emit listLoaded(); };
    StartBusyWorker(this, std::move(job));
}

// Without a layout name the list loads into the columns the grid already has. Otherwise the
// layout's shown rows load on a worker, the columns are built on the UI thread, and the rows load
// only afterwards in done, because building closes the data set.
void TListWindow::StartGridSetup()
{
    if (Cfg.layoutName.isEmpty()) {
        StartListLoad();
        return;
    }
    const QString name = Cfg.layoutName;
    // Copied here so the build uses the options as they were when setup started.
    const GridBuildOptions build = Cfg.build;
    auto layout = std::make_shared<MemTable>();
    BusyWork job;
    job.busy = [this](bool b, const QString &t, int m) { SetBusy(b, t, m); };
    job.waitText = sWaitGridCfg;
    job.work = [layout, name]() {
        LoadGridCfg(name, 1, *layout);
        return QString();
    };
    job.handOver = [this, layout, build]() {
        BuildGridColumns(cxGrid1, &FDM_Master1, *layout, build);
        AfterGridBuilt();
    };
    job.done = [this](const QString &) { StartListLoad(); };
    StartBusyWorker(this, std::move(job));
}

void TListWindow::StartDeleteRows()
{
    // The delete statement may name another column than the list's key. Cfg.keyColumn still finds
    // the deleted rows in FDM_Master1.
    const QString keyColumn = Cfg.deleteKeyColumn.isEmpty() ? Cfg.keyColumn : Cfg.deleteKeyColumn;
    // The check runs on the worker: it is copied here, it must not reach back into the window.
    TickedDeletion job{cxGrid1, &FDM_Master1, Cfg.deleteTable, keyColumn, Cfg.keyColumn, Cfg.deleteRefusal,
                       Cfg.deleteRight};
    job.busy = [this](bool b, const QString &t, int m) { SetBusy(b, t, m); };
    // Rows are gone: the next page counts again.
    job.rowsGone = [this]() { PageState.forgetCount(); };
    job.showFailures = [this](const QString &failures) { ShowFailedRows(failures); };
    job.finished = [this](const QString &failures) { emit rowsDeleted(failures); };
    StartTickedDeletion(this, job);
}

void TListWindow::ShowFailedRows(const QString &failures)
{
    ShowFailedRecords(this, failures);
}

// ---- commands ----

void TListWindow::DeleteSelected()
{
    if (Cfg.deleteTable.isEmpty())
        return;
    // Deleting needs a delete table, the right (when one is set), a non-empty list and the
    // operator's yes.
    if (ConfirmListDeletion(this, Cfg.deleteRight, Cfg.rightMenuPath, FDM_Master1.isEmpty()))
        StartDeleteRows();
}

void TListWindow::ExportData()
{
    ExportListGrid(this, cxGrid1, Cfg.exportRight, Cfg.rightMenuPath);
}

void TListWindow::ConfigureGrid()
{
    if (Cfg.layoutName.isEmpty())
        return;
    // Only a result of 1 from the configuration dialog rebuilds the columns. The search condition
    // stays as it is.
    if (OpenGridCfg(Cfg.layoutName, this) == 1) {
        // Rebuilt and reloaded from the first page with the current condition.
        PageNo = 1;
        QueryMode = 1;
        PageAction = 0;
        StartGridSetup();
    }
}

// Inside an MDI frame the frame itself closes, so it does not stay behind empty.
void TListWindow::CloseWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

// ---- window events ----

void TListWindow::FormShow()
{
    // Runs once, from the first show: first search item, page 1 in paged mode, no filter, and a
    // date tree built afresh. Grid setup then loads the list.
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
    PageNo = 1;
    QueryMode = 1;
    BaseFilter = QStringLiteral("1=1");
    PageAction = 0;
    if (DateTree)
        BuildDateFilterTree(DateTree);
    StartGridSetup();
}

void TListWindow::FormActivate()
{
    // Paired with SwitchMainTab(0, …) in closeEvent, using the window title.
    SwitchMainTab(1, windowTitle());
}

// The hook is renewed on every show, while fitting the least size and FormShow run only on the
// first.
void TListWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    HookMdiSubWindow(this, m_hookedSubWindow);
    if (!m_shown) {
        m_shown = true;
        FitMinimumSize();
        FormShow();
    }
}

// Activation of the hooked MDI frame counts as activation of the list. The event still goes on to
// the base class.
bool TListWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hookedSubWindow && event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::eventFilter(watched, event);
}

// The busy state ends at once because a worker that is running no longer reports its end. The
// table is closed before the base close event destroys the window.
void TListWindow::closeEvent(QCloseEvent *e)
{
    // From here on no worker of the window calls back; the running ones end on their own data.
    DetachWorkers(this);
    EndGridBusy(this, cxGrid1, m_busyDepth);
    FDM_Master1.close();
    SwitchMainTab(0, windowTitle());
    QWidget::closeEvent(e);
}

// The shown table must be open, browsing and without pending changes, and the read one must have
// none either. Both need the same fields (names and types) and row count, and each cell must match
// in type, nullness and value. Values that are equal only after a conversion, such as a number and
// its text, count as different.
bool SamePage(const MemTable &shown, const MemTable &read)
{
    if (!shown.active() || shown.state() != MemTable::State::Browse || shown.hasChanges() || read.hasChanges()
        || shown.fieldCount() != read.fieldCount() || shown.rowCount() != read.rowCount())
        return false;
    for (int c = 0; c < shown.fieldCount(); ++c)
        if (shown.field(c).type != read.field(c).type || shown.field(c).name != read.field(c).name)
            return false;
    for (int r = 0; r < shown.rowCount(); ++r)
        for (int c = 0; c < shown.fieldCount(); ++c) {
            const QVariant &a = shown.value(r, c);
            const QVariant &b = read.value(r, c);
            if (a.typeId() != b.typeId() || a.isNull() != b.isNull() || a != b)
                return false;
        }
    return true;
}

// ---- the save of an edit dialog ----

void CopySavedRow(const MemTable &saved, MemTable *target, int targetRow)
{
    // Only the first saved row is used. A row index at or beyond the end does nothing.
    if (!target || saved.rowCount() == 0 || !target->active())
        return;
    if (targetRow >= 0) {
        if (targetRow >= target->rowCount())
            return;
        target->moveTo(targetRow);
        target->edit();
    } else {
        target->append();
    }
    // Fields are matched by name. Target fields missing from the saved row keep their value, which
    // on an append is the new row's default.
    for (int c = 0; c < target->fieldCount(); ++c) {
        const int sc = saved.fieldIndex(target->field(c).name);
        if (sc < 0)
            continue;
        target->setFieldValue(c, saved.value(0, sc));
    }
    target->post();
}

// Keys are compared as 64-bit integers of the field. Each key finds at most one row, and keys
// without a row are skipped. Returns what removeRows reports.
int RemoveRowsByKey(MemTable *rows, const QString &keyField, const QVector<int> &keys)
{
    if (!rows || keys.isEmpty())
        return 0;
    const int keyCol = rows->fieldIndex(keyField);
    if (keyCol < 0)
        return 0;
    QHash<qlonglong, int> index;
    index.reserve(rows->rowCount());
    for (int r = rows->rowCount() - 1; r >= 0; --r)   // the first row of a key stays in the index
        index.insert(rows->value(r, keyCol).toLongLong(), r);
    QVector<int> gone;
    gone.reserve(keys.size());
    for (int key : keys) {
        const auto it = index.constFind(key);
        if (it != index.cend())
            gone.append(it.value());
    }
    return rows->removeRows(gone);
}

// Copies each saved row whose key is listed onto the target row with that key. index is the
// caller's key-to-row cache and is kept across calls. When it misses, or points at a row now
// holding another key (say key 15 cached at row 3 after an earlier row went), the whole cache is
// rebuilt once per call and then trusted. Returns the number of rows written.
int CopySavedRowsByKey(const MemTable &saved, const QVector<int> &keys, MemTable *target, const QString &keyField,
                       QHash<qlonglong, int> *index)
{
    if (!target || !target->active() || saved.rowCount() == 0)
        return 0;
    const int targetKey = target->fieldIndex(keyField);
    const int savedKey = saved.fieldIndex(keyField);
    if (targetKey < 0 || savedKey < 0)
        return 0;
    QVector<int> from(target->fieldCount());
    for (int c = 0; c < target->fieldCount(); ++c)
        from[c] = saved.fieldIndex(target->field(c).name);
    QHash<qlonglong, int> savedRows;
    savedRows.reserve(saved.rowCount());
    // When a key appears twice in saved, the later row wins. The rebuilt cache likewise keeps the
    // last target row of a key.
    for (int s = 0; s < saved.rowCount(); ++s)
        savedRows.insert(saved.value(s, savedKey).toLongLong(), s);
    bool indexMade = false;
    auto rowOf = [&](qlonglong key) {
        int row = index->value(key, -1);
        const bool fits = row >= 0 && row < target->rowCount() && target->value(row, targetKey).toLongLong() == key;
        if (!fits && !indexMade) {
            index->clear();
            index->reserve(target->rowCount());
            for (int r = 0; r < target->rowCount(); ++r)
                index->insert(target->value(r, targetKey).toLongLong(), r);
            indexMade = true;
            row = index->value(key, -1);
        }
        return row;
    };
    int written = 0;
    for (int key : keys) {
        const int s = savedRows.value(key, -1);
        const int row = s < 0 ? -1 : rowOf(key);
        if (row < 0 || row >= target->rowCount())
            continue;
        target->moveTo(row);
        target->edit();
        for (int c = 0; c < from.size(); ++c)
            if (from.at(c) >= 0)
                target->setFieldValue(c, saved.value(s, from.at(c)));
        target->post();
        ++written;
    }
    return written;
}

QString KeyInCondition(const QString &column, const QVector<int> &keys)
{
    QStringList list;
    list.reserve(keys.size());
    for (int k : keys)
        list << QString::number(k);
    // Keys 3 and 8 on column "a.id" give "a.id in (3,8)".
    return column + QStringLiteral(" in (") + list.join(QLatin1Char(',')) + QLatin1Char(')');
}

void SaveEditWorker(const SaveEditRequest &request)
{
    QWidget *dialog = request.dialog;
    if (!dialog || !request.save)
        return;
    // The request is copied because the worker and its UI callbacks outlive the caller's
    // reference.
    const SaveEditRequest req = request;
    StartWorker(dialog, [dialog, req]() {
        auto saved = std::make_shared<MemTable>();
        // The busy frame ends in every case; an exception in the save is a failure.
        const QString msg = RunBusyTask(
            dialog, [dialog](bool b, const QString &t, int) { SetBusyShared(dialog, b, t); }, sWaitSave, 0,
            [&req, saved]() { return req.save(*saved); }, QStringLiteral("保存失败！"));
        // An empty text and "no" both go on to the success path. Any other text is shown on the UI
        // thread, and focus returns to the first field with the cursor at its end.
        if (!msg.isEmpty() && msg != QLatin1String("no")) {
            Synchronize(dialog, [dialog, msg, req]() {
                ShowInfo(msg, dialog);
                if (auto *edit = qobject_cast<QLineEdit *>(req.firstEdit)) {
                    edit->setFocus();
                    edit->setCursorPosition(int(edit->text().size()));
                } else if (req.firstEdit) {
                    req.firstEdit->setFocus();
                }
            });
            return;
        }
        // Save mode 2 edits targetRow, or the target's current record, and copies nothing when
        // neither gives a row. Other modes append. Mode 0 then clears the form for another entry;
        // every other mode accepts the dialog, or closes a plain widget.
        Synchronize(dialog, [dialog, req, saved]() {
            if (req.target) {
                int row = -1;
                if (req.saveMode == 2)
                    row = req.targetRow >= 0 ? req.targetRow : req.target->recNo();
                if (req.saveMode != 2 || row >= 0)
                    CopySavedRow(*saved, req.target, row);
            }
            if (req.afterSave)
                req.afterSave(*saved);
            if (req.saveMode == 0) {
                if (req.clearForNew)
                    req.clearForNew();
                if (req.firstEdit)
                    req.firstEdit->setFocus();
            } else if (auto *dlg = qobject_cast<QDialog *>(dialog)) {
                dlg->accept();
            } else {
                dialog->close();
            }
        });
    });
}

// Walks the rows in the grid's view order, so line is the position shown (from 0) while the key is
// read from the table row behind it.
QVector<TickedListRow> TickedListRows(vgrid::DataGrid *grid, const vdb::MemTable &rows, int keyCol)
{
    QVector<TickedListRow> selected;
    if (grid->checkedCount() == 0)
        return selected;
    selected.reserve(grid->checkedCount());
    const QVector<int> order = grid->rowsInViewOrder();
    for (int line = 0; line < order.size(); ++line)
        if (grid->isRowChecked(order.at(line)))
            selected.append({line, rows.value(order.at(line), keyCol).toLongLong()});
    return selected;
}

// Runs on a worker, from the last selected line back to the first. Each row is deleted by
// keyColumn=key under the right, with the optional refusal check given that key. A deleted row is
// found again by keyField on the UI thread, since earlier removals shift row numbers, and it is
// unticked before it is removed. Each failure adds a line "序号N：message" with the shown number
// counted from 1.
QString DeleteTickedRows(QObject *owner, vgrid::DataGrid *grid, vdb::MemTable *rows, const QString &table,
                         const QString &keyColumn, const QString &keyField, const QVector<TickedListRow> &selected,
                         const RowRefusal &refusal, const QString &right, bool catchErrors)
{
    QString failed;
    auto deleteOne = [&](const TickedListRow &s) {
        WriteGuard guard{right, nullptr};
        if (refusal)
            guard.refusal = [&refusal, &s](vdb::Connection &con) { return refusal(con, s.key); };
        const QString msg = DeleteRecord(table, keyColumn + QLatin1Char('=') + QString::number(s.key), guard);
        if (msg.isEmpty()) {
            // The row leaves the grid at once, without a reload.
            Synchronize(owner, [grid, rows, &s, &keyField]() {
                const int row = rows->find(keyField, QVariant(s.key));
                if (row >= 0) {
                    grid->setRowChecked(row, false);
                    rows->moveTo(row);
                    rows->remove();
                }
            });
        } else {
            failed += QStringLiteral("序号") + QString::number(s.line + 1) + QStringLiteral("：") + msg
                      + QStringLiteral("\r\n");
        }
    };
    for (int i = int(selected.size()) - 1; i >= 0; --i) {
        // Without catchErrors an exception leaves this function and the remaining rows are not
        // tried.
        if (!catchErrors) {
            deleteOne(selected[i]);
            continue;
        }
        try {
            deleteOne(selected[i]);
        } catch (const std::exception &e) {
            failed += QStringLiteral("操作失败：") + OperatorReason(e) + QStringLiteral("！\r\n");
            // With catchErrors the first exception ends the loop with one line added; rows already
            // deleted stay deleted.
            break;
        } catch (...) {
            failed += QStringLiteral("操作失败：") + QStringLiteral("未知错误") + QStringLiteral("！\r\n");
            break;
        }
    }
    return failed;
}

// Nothing starts without a delete table or when the key field is missing from the rows. The ticked
// rows are read here, on the UI thread, before the worker starts. After the deletion, rowsGone,
// showFailures (only when something failed) and finished run on the owner's thread, in that order.
void StartTickedDeletion(QObject *owner, const TickedDeletion &job)
{
    const int keyCol = job.rows->fieldIndex(job.keyField);
    if (job.table.isEmpty() || keyCol < 0)
        return;
    // The ticked rows in the view's order, with their numbers as shown and their keys.
    const QVector<TickedListRow> selected = TickedListRows(job.grid, *job.rows, keyCol);
    StartWorker(owner, [owner, job, selected]() {
        const QString failures = RunBusyTask(
            owner, job.busy, sWaitDel, 1,
            [owner, &job, &selected]() {
                return DeleteTickedRows(owner, job.grid, job.rows, job.table, job.keyColumn, job.keyField, selected,
                                        job.refusal, job.right, job.catchErrors);
            },
            job.failureText);
        if (job.rowsGone)
            Synchronize(owner, job.rowsGone);
        if (!failures.isEmpty() && job.showFailures)
            Synchronize(owner, [&job, failures]() { job.showFailures(failures); });
        if (job.finished)
            Synchronize(owner, [&job, failures]() { job.finished(failures); });
    });
}

bool ConfirmListDeletion(QWidget *window, const QString &right, const QString &menuPath, bool listEmpty,
                         const QString &question)
{
    // The right is checked before anything else, so an operator without it is refused even on an
    // empty list. An empty list then refuses silently.
    if (!right.isEmpty() && !CheckRight(right, menuPath, QStringLiteral("删除"), window))
        return false;
    if (listEmpty)
        return false;
    return ShowQuestion(question, window);
}

void ExportListGrid(QWidget *window, vgrid::DataGrid *grid, const QString &right, const QString &menuPath)
{
    // An empty right exports without a check.
    if (!right.isEmpty() && !CheckRight(right, menuPath, QStringLiteral("导出"), window))
        return;
    ExportGrid(window, grid);
}
