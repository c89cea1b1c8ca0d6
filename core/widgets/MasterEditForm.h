#pragma once
// The form parts of the master-data edit dialogs: the frame of the fixed-size record dialogs
// (goods, staff) with its left column, top field panel, pages and right column; field panels,
// editors, labels and labelled rows; the save buttons of the right column, of the tinted bar at
// the foot of the small edit dialogs and of the ruled foot of the dictionary dialogs; the
// category popup's tree and buttons.

#include <QList>
#include <QMargins>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QCheckBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class TActivityIndicator;

struct MasterEditFrame {
    QHBoxLayout *root = nullptr;   // left column, then the caller's right column
    QVBoxLayout *left = nullptr;   // the field panel on top, the caller's pages below
    QGroupBox *panel = nullptr;    // "GridPanel1"
    QGridLayout *grid = nullptr;   // the panel's grid: columns 1 and 3 stretch
};

// Sets the dialog's name, title, flags and fixed size (844 x 521) and builds the frame.
MasterEditFrame SetupMasterEditDialog(QDialog *dialog, const QString &objectName, const QString &title);

// The page control "PageControl1" below the frame's field panel, with one page "TabSheet<n>" per
// title (stored into sheets in order).
QTabWidget *AddMasterPages(QDialog *dialog, const MasterEditFrame &frame, const QStringList &titles,
                           std::initializer_list<QWidget **> sheets);

// The first page's column (margins 6; spacing when it is >= 0) and its field panel "GridPanel2"
// (a grid without margins, spacing 6), added to the column.
QGridLayout *AddPageFieldPanel(QWidget *sheet, int spacing, QVBoxLayout **column, QWidget **panel);

// The right column of the frame (spacing 8, 10 pixels at its top), added to the frame's root.
QVBoxLayout *AddMasterRightColumn(const MasterEditFrame &frame);

// A new hidden busy indicator.
TActivityIndicator *NewIndicator(QWidget *parent, const char *name);
// A row of new hidden busy indicators, left-aligned, added to column.
void AddIndicatorRow(QWidget *parent, QVBoxLayout *column,
                     std::initializer_list<std::pair<TActivityIndicator **, const char *>> indicators);

// A field panel: a new widget (named when name is set) with its grid.
QGridLayout *NewFieldPanel(QWidget *parent, const char *name, QWidget **panel, const QMargins &margins,
                           int hSpacing, int vSpacing);

// A named line editor with a length limit.
QLineEdit *MasterLineEdit(QWidget *parent, const char *name, int maxLength);

// Named line editors of one length limit, made in the order given.
void MasterLineEdits(QWidget *parent, int maxLength,
                     std::initializer_list<std::pair<QLineEdit **, const char *>> boxes);
// The same, each with its own length limit.
struct LineEditSpec {
    QLineEdit **box;
    const char *name;
    int maxLength;
};
void MasterLineEdits(QWidget *parent, std::initializer_list<LineEditSpec> boxes);

// The name (Edit1) and mnemonic (Edit2) boxes, 200 characters each, and the code box (Edit3, 50)
// of a record; codeHint is the code box's tool tip and placeholder.
void MasterNameBoxes(QWidget *panel, QLineEdit **name, QLineEdit **mnemonic, QLineEdit **code,
                     const QString &codeHint);

// A named check box.
QCheckBox *MasterCheckBox(QWidget *parent, const char *name, const QString &text);

// The memo box "Memo1" of a record: its vertical scroll bar always on, height fixed.
QPlainTextEdit *MasterMemo(QWidget *parent, int height);

// A right-aligned field caption; red marks a required field.
QLabel *MasterFieldLabel(QWidget *parent, const QString &text, bool red = false);
// The same in the small edit dialogs' dark red.
QLabel *SmallFieldLabel(QWidget *parent, const QString &text, bool red = false);

using FieldLabelMaker = std::function<QLabel *(QWidget *parent, const QString &text, bool red)>;

// A caption and its field in a row of a field grid. A field without a caption takes its slot
// empty; a field may span more grid columns than its own.
struct FieldCell {
    QString caption;
    QWidget *field = nullptr;
    bool red = false;
    int span = 1;
};

// Lays cells out from row firstRow on, perRow caption-field pairs a row (captions in columns 0,
// 2, ..., fields right of them), captions made by label; the field columns stretch. Returns the
// row after the last.
int AddFieldRows(QGridLayout *grid, QWidget *parent, const QList<FieldCell> &cells, int perRow, int firstRow = 0,
                 const FieldLabelMaker &label = MasterFieldLabel);

// A memo row: caption (right and top aligned) in column 0, the memo over span columns.
void AddMemoRow(QGridLayout *grid, QLabel *caption, QWidget *memo, int row, int span);

// A row of check boxes (24 apart, left-aligned) in a grid cell.
void AddCheckRow(QGridLayout *grid, int row, int column, int span, std::initializer_list<QCheckBox *> boxes);

// Leaving the name or the mnemonic box with an empty mnemonic fills the mnemonic with the
// name's pinyin initials.
void FillMnemonicOnLeave(QObject *context, QLineEdit *name, QLineEdit *mnemonic);
// An empty mnemonic gets the pinyin initials of a non-empty name.
void FillEmptyMnemonic(QLineEdit *name, QLineEdit *mnemonic);
// The same each time the name or the mnemonic box loses the focus.
void FillMnemonicOnFocusOut(QLineEdit *name, QLineEdit *mnemonic);

// Adds "保存新增(&S)", "保存退出(&A)" and "取消退出(&C)" (BitBtn1..3) to column, then a stretch.
void AddMasterSaveButtons(QDialog *dialog, QVBoxLayout *column, QPushButton *&save, QPushButton *&saveClose,
                          QPushButton *&cancel);

// Sets a small edit dialog's name, title and fixed-size flags and returns its root column
// (no margins, no spacing); the caller sets the size once the content is in.
QVBoxLayout *SetupSmallEditDialog(QDialog *dialog, const QString &objectName, const QString &title);

// A small edit dialog (SetupSmallEditDialog) whose field panel (no name, grid with the margins
// and spacings given) takes the room above the caller's foot.
struct SmallEditForm {
    QVBoxLayout *root = nullptr;
    QWidget *panel = nullptr;
    QGridLayout *grid = nullptr;
};
SmallEditForm SetupSmallEditForm(QDialog *dialog, const QString &objectName, const QString &title,
                                 const QMargins &margins, int hSpacing, int vSpacing);

// A sunken horizontal line added to root.
void AddSunkenRule(QWidget *parent, QVBoxLayout *root);

// The foot of a small edit dialog: a sunken line and a tinted bar, both added to root. The bar
// and its row (margins 16/10/16/12, spacing 10) are returned for the caller's widgets.
QHBoxLayout *AddDialogButtonBar(QDialog *dialog, QVBoxLayout *root, QWidget **bar);

// Adds "保存新增(&S)", "保存退出(&A)" and "取消退出(&C)" (BitBtn1..3, at least 100 wide) to a
// button bar's row.
void AddBarSaveButtons(QWidget *bar, QHBoxLayout *row, QPushButton *&save, QPushButton *&saveClose,
                       QPushButton *&cancel);

// The tinted bar with nothing but the three save buttons on its right.
void AddBarSaveFoot(QDialog *dialog, QVBoxLayout *root, QPushButton *&save, QPushButton *&saveClose,
                    QPushButton *&cancel);

// The foot of the dictionary dialogs: a sunken line, then the three save buttons with their icons
// on the right (margins 10/8/10/10, spacing 6), none a default button.
void AddRuledSaveFoot(QDialog *dialog, QVBoxLayout *root, QPushButton *&save, QPushButton *&saveClose,
                      QPushButton *&cancel);

// The category popup's tree "TreeView1" (no header) in a new column (margins and spacing 2) of
// popup.
QTreeWidget *AddCategoryPopupTree(QWidget *popup, QVBoxLayout **column);
// Its "清空数据" (SpBtClear) and "退出" (SpBtClose) buttons, in a row added to column.
QHBoxLayout *AddCategoryPopupButtons(QWidget *popup, QVBoxLayout *column, QToolButton **clear, QToolButton **close);
