/*
 * Builds the shared base of the dialogs that save on a worker. The constructor sets the close
 * policy once for every subclass. The two helpers lay out the save and exit buttons;
 * AddSaveExitButtons is the full foot and calls AddSaveExitPair with fixed names and width.
 */
#include "SaveDialog.h"

#include "core/widgets/MasterEditForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Closes are refused while busy; otherwise the workers are detached and the dialog closes.
TSaveDialog::TSaveDialog(QWidget *owner) : TMasterEditDialog(owner)
{
    UseFreeClose();
    CloseGuard = Guard::BusyFlag;
    DetachOnClose = true;
}

void TSaveDialog::AddSaveExitButtons(QVBoxLayout *root, QPushButton *&save, QPushButton *&exit)
{
    AddSunkenRule(this, root);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 10, 16, 12);
    buttons->setSpacing(10);
    // Every dialog that uses this foot gets the names BitBtn1/BitBtn2 and width 88; a dialog that
    // needs other names calls AddSaveExitPair directly.
    AddSaveExitPair(this, buttons, "BitBtn1", "BitBtn2", 88, save, exit);
    root->addLayout(buttons);
}

void TSaveDialog::AddSaveExitPair(QWidget *parent, QHBoxLayout *row, const char *saveName, const char *exitName,
                                  int minWidth, QPushButton *&save, QPushButton *&exit)
{
    save = new QPushButton(QStringLiteral("保存(&S)"), parent);
    save->setObjectName(QString::fromLatin1(saveName));
    exit = new QPushButton(QStringLiteral("退出(&C)"), parent);
    exit->setObjectName(QString::fromLatin1(exitName));
    for (QPushButton *b : {save, exit}) {
        b->setMinimumWidth(minWidth);
        // Auto-default is off, so pressing Enter in a field of the dialog does not press either
        // button.
        b->setAutoDefault(false);
    }
    // The leading stretch pushes both buttons to the right edge of the row.
    row->addStretch(1);
    row->addWidget(save);
    row->addWidget(exit);
    // Only exit is connected; save's click is left for the caller to connect.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}
