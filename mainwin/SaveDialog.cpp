#include "SaveDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Closes are refused while busy; otherwise the workers are detached and the dialog closes.
TSaveDialog::TSaveDialog(QWidget *owner) : TMasterEditDialog(owner)
{
    EnterPressesButton = false;
    RejectGuard = Guard::None;
    CloseGuard = Guard::BusyFlag;
    DetachOnClose = true;
}

void TSaveDialog::AddSaveExitButtons(QVBoxLayout *root, QPushButton *&save, QPushButton *&exit)
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 10, 16, 12);
    buttons->setSpacing(10);
    save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BitBtn1"));
    exit = new QPushButton(QStringLiteral("退出(&C)"), this);
    exit->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {save, exit}) {
        b->setMinimumWidth(88);
        b->setAutoDefault(false);
    }
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(exit);
    root->addLayout(buttons);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}
