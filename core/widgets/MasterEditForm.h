#pragma once
// The common form parts of the fixed-size master-data edit dialogs (goods, staff): the frame
// with its left column and top field panel, the plain field editors and labels, and the three
// save buttons of the right column; the button bar at the foot of the small edit dialogs.

#include <QString>

class QDialog;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct MasterEditFrame {
    QHBoxLayout *root = nullptr;   // left column, then the caller's right column
    QVBoxLayout *left = nullptr;   // the field panel on top, the caller's pages below
    QGroupBox *panel = nullptr;    // "GridPanel1"
    QGridLayout *grid = nullptr;   // the panel's grid: columns 1 and 3 stretch
};

// Sets the dialog's name, title, flags and fixed size (844 x 521) and builds the frame.
MasterEditFrame SetupMasterEditDialog(QDialog *dialog, const QString &objectName, const QString &title);

// A named line editor with a length limit.
QLineEdit *MasterLineEdit(QWidget *parent, const char *name, int maxLength);

// A right-aligned field caption; red marks a required field.
QLabel *MasterFieldLabel(QWidget *parent, const QString &text, bool red = false);

// Leaving the name or the mnemonic box with an empty mnemonic fills the mnemonic with the
// name's pinyin initials.
void FillMnemonicOnLeave(QObject *context, QLineEdit *name, QLineEdit *mnemonic);

// Adds "保存新增(&S)", "保存退出(&A)" and "取消退出(&C)" (BitBtn1..3) to column, then a stretch.
void AddMasterSaveButtons(QDialog *dialog, QVBoxLayout *column, QPushButton *&save, QPushButton *&saveClose,
                          QPushButton *&cancel);

// Sets a small edit dialog's name, title and fixed-size flags and returns its root column
// (no margins, no spacing); the caller sets the size once the content is in.
QVBoxLayout *SetupSmallEditDialog(QDialog *dialog, const QString &objectName, const QString &title);

// The foot of a small edit dialog: a sunken line and a tinted bar, both added to root. The bar
// and its row (margins 16/10/16/12, spacing 10) are returned for the caller's widgets.
QHBoxLayout *AddDialogButtonBar(QDialog *dialog, QVBoxLayout *root, QWidget **bar);

// Adds "保存新增(&S)", "保存退出(&A)" and "取消退出(&C)" (BitBtn1..3, at least 100 wide) to a
// button bar's row.
void AddBarSaveButtons(QWidget *bar, QHBoxLayout *row, QPushButton *&save, QPushButton *&saveClose,
                       QPushButton *&cancel);
