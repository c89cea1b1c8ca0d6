#include "MasterEditForm.h"

#include "core/TextUtils.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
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
    f.root->addLayout(f.left, 1);

    f.panel = new QGroupBox(dialog);
    f.panel->setObjectName(QStringLiteral("GridPanel1"));
    f.grid = new QGridLayout(f.panel);
    f.grid->setContentsMargins(8, 8, 8, 8);
    f.grid->setHorizontalSpacing(6);
    f.grid->setVerticalSpacing(6);
    f.grid->setColumnStretch(1, 1);
    f.grid->setColumnStretch(3, 1);
    f.left->addWidget(f.panel);
    return f;
}

QLineEdit *MasterLineEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

QLabel *MasterFieldLabel(QWidget *parent, const QString &text, bool red)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (red)
        l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

void FillMnemonicOnLeave(QObject *context, QLineEdit *name, QLineEdit *mnemonic)
{
    QObject::connect(name, &QLineEdit::editingFinished, context, [name, mnemonic]() {
        if (mnemonic->text().isEmpty())
            mnemonic->setText(PinyinInitials(name->text()));
    });
    QObject::connect(mnemonic, &QLineEdit::editingFinished, context, [name, mnemonic]() {
        if (mnemonic->text().isEmpty() && !name->text().isEmpty())
            mnemonic->setText(PinyinInitials(name->text()));
    });
}

void AddMasterSaveButtons(QDialog *dialog, QVBoxLayout *column, QPushButton *&save, QPushButton *&saveClose,
                          QPushButton *&cancel)
{
    QStyle *st = dialog->style();
    save = new QPushButton(st->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存新增(&S)"), dialog);
    save->setObjectName(QStringLiteral("BitBtn1"));
    saveClose = new QPushButton(st->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("保存退出(&A)"), dialog);
    saveClose->setObjectName(QStringLiteral("BitBtn2"));
    cancel = new QPushButton(st->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消退出(&C)"), dialog);
    cancel->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {save, saveClose, cancel}) {
        b->setMinimumHeight(32);
        b->setMinimumWidth(120);
        b->setAutoDefault(false);
        column->addWidget(b);
    }
    column->addStretch(1);
}

QVBoxLayout *SetupSmallEditDialog(QDialog *dialog, const QString &objectName, const QString &title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    return root;
}

QHBoxLayout *AddDialogButtonBar(QDialog *dialog, QVBoxLayout *root, QWidget **bar)
{
    auto *line = new QFrame(dialog);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto *b = new QWidget(dialog);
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
    save = new QPushButton(QStringLiteral("保存新增(&S)"), bar);
    save->setObjectName(QStringLiteral("BitBtn1"));
    saveClose = new QPushButton(QStringLiteral("保存退出(&A)"), bar);
    saveClose->setObjectName(QStringLiteral("BitBtn2"));
    cancel = new QPushButton(QStringLiteral("取消退出(&C)"), bar);
    cancel->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {save, saveClose, cancel}) {
        b->setMinimumWidth(100);
        b->setAutoDefault(false);
        row->addWidget(b);
    }
}
