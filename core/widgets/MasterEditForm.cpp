/*
 * Builds the widgets and layouts of the master-data edit dialogs. Each helper creates parented Qt
 * objects and hands them back through return values or out-pointers, leaving the wiring to the
 * caller. A large dialog starts with SetupMasterEditDialog, and its frame (root row, left column,
 * top panel and grid) is then passed to AddMasterPages and AddMasterRightColumn. A small dialog
 * starts with SetupSmallEditDialog or SetupSmallEditForm and ends with a ruled or tinted foot.
 * Fields are placed with AddFieldRows, AddMemoRow and AddCheckRow, and every save-button helper
 * goes through makeSaveButtons, so the buttons share names, texts and the autoDefault setting.
 */
#include "MasterEditForm.h"

#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

MasterEditFrame SetupMasterEditDialog(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setFixedSize(844, 521);

    MasterEditFrame f;
    f.root = new QHBoxLayout(dialog);
    f.root->setContentsMargins(8, 8, 8, 8);
    f.root->setSpacing(8);
    f.left = new QVBoxLayout;
    f.left->setSpacing(6);
    // Stretch 1 gives the left column all spare width; the right column that AddMasterRightColumn
    // adds later keeps its natural width.
    f.root->addLayout(f.left, 1);

    f.panel = new QGroupBox(dialog);
    f.panel->setObjectName(QStringLiteral("GridPanel1"));
    f.grid = new QGridLayout(f.panel);
    f.grid->setContentsMargins(8, 8, 8, 8);
    f.grid->setHorizontalSpacing(6);
    f.grid->setVerticalSpacing(6);
    // Columns 1 and 3 hold the fields of two caption-field pairs, so they take the spare width
    // while the captions in columns 0 and 2 stay narrow.
    f.grid->setColumnStretch(1, 1);
    f.grid->setColumnStretch(3, 1);
    f.left->addWidget(f.panel);
    return f;
}

QTabWidget *AddMasterPages(QDialog *dialog, const MasterEditFrame &frame, const QStringList &titles,
                           std::initializer_list<QWidget **> sheets)
{
    auto *pages = new QTabWidget(dialog);
    pages->setObjectName(QStringLiteral("PageControl1"));
    int n = 0;
    // Every sheet is created and named first (TabSheet1, TabSheet2, ...), then a second pass adds
    // them as tabs. titles.value gives an empty title when titles is shorter than sheets. addTab
    // gives the tab widget ownership of the parentless sheets.
    for (QWidget **sheet : sheets) {
        *sheet = new QWidget;
        (*sheet)->setObjectName(QStringLiteral("TabSheet") + QString::number(++n));
    }
    n = 0;
    for (QWidget **sheet : sheets)
        pages->addTab(*sheet, titles.value(n++));
    // Stretch 1 lets the pages take all the height below the field panel.
    frame.left->addWidget(pages, 1);
    return pages;
}

QGridLayout *AddPageFieldPanel(QWidget *sheet, int spacing, QVBoxLayout **column, QWidget **panel)
{
    auto *c = new QVBoxLayout(sheet);
    c->setContentsMargins(6, 6, 6, 6);
    // A negative spacing leaves the layout's default spacing.
    if (spacing >= 0)
        c->setSpacing(spacing);
    // The panel's grid has no margins because the column around it already supplies 6.
    QGridLayout *grid = NewFieldPanel(sheet, "GridPanel2", panel, QMargins(0, 0, 0, 0), 6, 6);
    c->addWidget(*panel);
    *column = c;
    return grid;
}

QVBoxLayout *AddMasterRightColumn(const MasterEditFrame &frame)
{
    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    // The 10 pixels are added before any caller widget, so they always stay at the top of the
    // column.
    right->addSpacing(10);
    frame.root->addLayout(right);
    return right;
}

TActivityIndicator *NewIndicator(QWidget *parent, const char *name)
{
    auto *a = new TActivityIndicator(parent);
    a->setObjectName(QString::fromLatin1(name));
    // A hidden widget takes no room in its layout, so a row of indicators stays empty until one is
    // shown.
    a->hide();
    return a;
}

void AddIndicatorRow(QWidget *parent, QVBoxLayout *column,
                     std::initializer_list<std::pair<TActivityIndicator **, const char *>> indicators)
{
    auto *row = new QHBoxLayout;
    for (const auto &i : indicators) {
        *i.first = NewIndicator(parent, i.second);
        row->addWidget(*i.first);
    }
    row->addStretch(1);
    column->addLayout(row);
}

QGridLayout *NewFieldPanel(QWidget *parent, const char *name, QWidget **panel, const QMargins &margins,
                           int hSpacing, int vSpacing)
{
    auto *p = new QWidget(parent);
    // A null name, as SetupSmallEditForm passes, leaves the panel unnamed.
    if (name)
        p->setObjectName(QString::fromLatin1(name));
    auto *grid = new QGridLayout(p);
    grid->setContentsMargins(margins);
    grid->setHorizontalSpacing(hSpacing);
    grid->setVerticalSpacing(vSpacing);
    *panel = p;
    return grid;
}

QLineEdit *MasterLineEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

void MasterLineEdits(QWidget *parent, int maxLength,
                     std::initializer_list<std::pair<QLineEdit **, const char *>> boxes)
{
    // Each editor is written through its out-pointer in list order, all with the same length
    // limit.
    for (const auto &b : boxes)
        *b.first = MasterLineEdit(parent, b.second, maxLength);
}

void MasterLineEdits(QWidget *parent, std::initializer_list<LineEditSpec> boxes)
{
    for (const LineEditSpec &b : boxes)
        *b.box = MasterLineEdit(parent, b.name, b.maxLength);
}

void MasterNameBoxes(QWidget *panel, QLineEdit **name, QLineEdit **mnemonic, QLineEdit **code,
                     const QString &codeHint)
{
    *name = MasterLineEdit(panel, "Edit1", 200);
    *mnemonic = MasterLineEdit(panel, "Edit2", 200);
    *code = MasterLineEdit(panel, "Edit3", 50);
    (*code)->setToolTip(codeHint);
    (*code)->setPlaceholderText(codeHint);
}

QCheckBox *MasterCheckBox(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QPlainTextEdit *MasterMemo(QWidget *parent, int height)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QStringLiteral("Memo1"));
    // With the scroll bar always on, the text width does not shift when the text first overflows
    // the fixed height.
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setFixedHeight(height);
    return m;
}

QLabel *MasterFieldLabel(QWidget *parent, const QString &text, bool red)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (red)
        l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

QLabel *SmallFieldLabel(QWidget *parent, const QString &text, bool red)
{
    QLabel *l = MasterFieldLabel(parent, text);
    // MasterFieldLabel is called without red, so only this darker colour is set and the two style
    // sheets never stack.
    if (red)
        l->setStyleSheet(QStringLiteral("color:#c00000"));
    return l;
}

int AddFieldRows(QGridLayout *grid, QWidget *parent, const QList<FieldCell> &cells, int perRow, int firstRow,
                 const FieldLabelMaker &label)
{
    // pair counts the caption-field slots used in the current row. Each cell uses (span + 1) / 2
    // slots, so a field spanning 3 columns takes two slots, and its caption and field fill four
    // grid columns.
    int row = firstRow;
    int pair = 0;
    for (const FieldCell &cell : cells) {
        // A cell without a field still uses its slots, leaving an empty gap in the row.
        if (cell.field) {
            grid->addWidget(label(parent, cell.caption, cell.red), row, pair * 2);
            grid->addWidget(cell.field, row, pair * 2 + 1, 1, cell.span);
        }
        pair += (cell.span + 1) / 2;
        // Example with perRow 2 and spans 1, 1, 3 from row 0: the first two cells fill columns 0
        // to 3 of row 0, pair reaches 2 and row becomes 1. The third cell puts its caption in
        // column 0 and its field over columns 1 to 3, pair reaches 2 again and row becomes 2.
        if (pair >= perRow) {
            ++row;
            pair = 0;
        }
    }
    // All perRow field columns stretch, even those where no cell landed.
    for (int p = 0; p < perRow; ++p)
        grid->setColumnStretch(p * 2 + 1, 1);
    // A partly filled last row counts as used. With spans 1, 1, 1 and perRow 2, the loop ends on
    // row 1 with pair 1, so 2 is returned, the same as for the full rows in the example above.
    return pair == 0 ? row : row + 1;
}

void AddMemoRow(QGridLayout *grid, QLabel *caption, QWidget *memo, int row, int span)
{
    // Top alignment keeps the caption level with the first line of the tall memo.
    caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(caption, row, 0);
    grid->addWidget(memo, row, 1, 1, span);
}

void AddCheckRow(QGridLayout *grid, int row, int column, int span, std::initializer_list<QCheckBox *> boxes)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(24);
    for (QCheckBox *b : boxes)
        line->addWidget(b);
    // The trailing stretch keeps the check boxes packed at the left of the cell.
    line->addStretch(1);
    grid->addLayout(line, row, column, 1, span);
}

void FillEmptyMnemonic(QLineEdit *name, QLineEdit *mnemonic)
{
    // Only an empty mnemonic is filled, so a mnemonic the user typed stays; an empty name leaves
    // the mnemonic untouched.
    if (mnemonic->text().isEmpty() && !name->text().isEmpty())
        mnemonic->setText(PinyinInitials(name->text()));
}

namespace {

// Fills an empty mnemonic when one of the two boxes loses the focus.
class MnemonicOnFocusOut : public QObject {
public:
    // Parented to the name box, the filter is deleted along with it; one instance watches both
    // boxes.
    MnemonicOnFocusOut(QLineEdit *name, QLineEdit *mnemonic) : QObject(name), m_name(name), m_mnemonic(mnemonic) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            FillEmptyMnemonic(m_name, m_mnemonic);
        // Returning the base result lets the focus-out event still reach the box.
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_name;
    QLineEdit *m_mnemonic;
};

} // namespace

void FillMnemonicOnFocusOut(QLineEdit *name, QLineEdit *mnemonic)
{
    auto *filter = new MnemonicOnFocusOut(name, mnemonic);
    name->installEventFilter(filter);
    mnemonic->installEventFilter(filter);
}

void FillMnemonicOnLeave(QObject *context, QLineEdit *name, QLineEdit *mnemonic)
{
    // The context object ends both connections when it is destroyed. Leaving the name box fills an
    // empty mnemonic without checking the name, while leaving the mnemonic box goes through
    // FillEmptyMnemonic, which also needs a non-empty name.
    QObject::connect(name, &QLineEdit::editingFinished, context, [name, mnemonic]() {
        if (mnemonic->text().isEmpty())
            mnemonic->setText(PinyinInitials(name->text()));
    });
    QObject::connect(mnemonic, &QLineEdit::editingFinished, context,
                     [name, mnemonic]() { FillEmptyMnemonic(name, mnemonic); });
}

namespace {

// "保存新增(&S)", "保存退出(&A)" and "取消退出(&C)" (BitBtn1..3), none an auto-default button.
void makeSaveButtons(QWidget *parent, bool icons, QPushButton *&save, QPushButton *&saveClose, QPushButton *&cancel)
{
    QStyle *st = parent->style();
    auto button = [parent, st, icons](QStyle::StandardPixmap icon, const QString &text, const char *name) {
        auto *b = icons ? new QPushButton(st->standardIcon(icon), text, parent) : new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        // Without autoDefault, a button does not become the dialog's default when it gets the
        // focus, so Enter in a field does not press it.
        b->setAutoDefault(false);
        return b;
    };
    save = button(QStyle::SP_DialogSaveButton, QStringLiteral("保存新增(&S)"), "BitBtn1");
    saveClose = button(QStyle::SP_DialogApplyButton, QStringLiteral("保存退出(&A)"), "BitBtn2");
    cancel = button(QStyle::SP_DialogCancelButton, QStringLiteral("取消退出(&C)"), "BitBtn3");
}

} // namespace

void AddMasterSaveButtons(QDialog *dialog, QVBoxLayout *column, QPushButton *&save, QPushButton *&saveClose,
                          QPushButton *&cancel)
{
    makeSaveButtons(dialog, true, save, saveClose, cancel);
    // Each button gets the same minimum of 120 x 32; the stretch after them keeps the stack at the
    // top of the column.
    for (QPushButton *b : {save, saveClose, cancel}) {
        b->setMinimumHeight(32);
        b->setMinimumWidth(120);
        column->addWidget(b);
    }
    column->addStretch(1);
}

QVBoxLayout *SetupSmallEditDialog(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // Adds the system-menu hint that SetupMasterEditDialog leaves out, and sets no fixed size.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    return root;
}

SmallEditForm SetupSmallEditForm(QDialog *dialog, const QString &objectName, const QString &title,
                                 const QMargins &margins, int hSpacing, int vSpacing)
{
    SmallEditForm f;
    f.root = SetupSmallEditDialog(dialog, objectName, title);
    // The panel is added with stretch 1, so it takes all the height the caller's foot leaves.
    f.grid = NewFieldPanel(dialog, nullptr, &f.panel, margins, hSpacing, vSpacing);
    f.root->addWidget(f.panel, 1);
    return f;
}

void AddSunkenRule(QWidget *parent, QVBoxLayout *root)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
}

QHBoxLayout *AddDialogButtonBar(QDialog *dialog, QVBoxLayout *root, QWidget **bar)
{
    AddSunkenRule(dialog, root);
    auto *b = new QWidget(dialog);
    // A plain QWidget paints no background unless autoFillBackground is set, so without it the
    // Window colour below would not show.
    b->setAutoFillBackground(true);
    QPalette bp = b->palette();
    bp.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf9));
    b->setPalette(bp);
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(10);
    root->addWidget(b);
    *bar = b;
    return row;
}

void AddBarSaveButtons(QWidget *bar, QHBoxLayout *row, QPushButton *&save, QPushButton *&saveClose,
                       QPushButton *&cancel)
{
    // The bar buttons carry text only, unlike the right-column and ruled-foot sets.
    makeSaveButtons(bar, false, save, saveClose, cancel);
    for (QPushButton *b : {save, saveClose, cancel}) {
        b->setMinimumWidth(100);
        row->addWidget(b);
    }
}

void AddBarSaveFoot(QDialog *dialog, QVBoxLayout *root, QPushButton *&save, QPushButton *&saveClose,
                    QPushButton *&cancel)
{
    QWidget *bar = nullptr;
    QHBoxLayout *row = AddDialogButtonBar(dialog, root, &bar);
    // The stretch added before the buttons pushes them to the right end of the bar.
    row->addStretch(1);
    AddBarSaveButtons(bar, row, save, saveClose, cancel);
}

void AddRuledSaveFoot(QDialog *dialog, QVBoxLayout *root, QPushButton *&save, QPushButton *&saveClose,
                      QPushButton *&cancel)
{
    AddSunkenRule(dialog, root);
    auto *foot = new QHBoxLayout;
    foot->setContentsMargins(10, 8, 10, 10);
    foot->setSpacing(6);
    foot->addStretch(1);
    // The dialog is the parent here because this foot is a layout with no widget of its own.
    makeSaveButtons(dialog, true, save, saveClose, cancel);
    for (QPushButton *b : {save, saveClose, cancel}) {
        // Clearing the default as well leaves none of the three as the button that Enter presses.
        b->setDefault(false);
        foot->addWidget(b);
    }
    root->addLayout(foot);
}

QTreeWidget *AddCategoryPopupTree(QWidget *popup, QVBoxLayout **column)
{
    auto *tree = new QTreeWidget(popup);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    auto *c = new QVBoxLayout(popup);
    c->setContentsMargins(2, 2, 2, 2);
    c->setSpacing(2);
    // Stretch 1 lets the tree fill the popup above whatever the caller adds to the column later.
    c->addWidget(tree, 1);
    *column = c;
    return tree;
}

QHBoxLayout *AddCategoryPopupButtons(QWidget *popup, QVBoxLayout *column, QToolButton **clear, QToolButton **close)
{
    auto *row = new QHBoxLayout;
    *clear = new QToolButton(popup);
    (*clear)->setObjectName(QStringLiteral("SpBtClear"));
    (*clear)->setText(QStringLiteral("清空数据"));
    (*clear)->setToolTip(QStringLiteral("清空已选数据"));
    *close = new QToolButton(popup);
    (*close)->setObjectName(QStringLiteral("SpBtClose"));
    (*close)->setText(QStringLiteral("退出"));
    column->addLayout(row);
    return row;
}
