#pragma once
// What the small dialogs that save on a worker (我的设置, 更改登陆密码, 公司信息) have in
// common: they cannot be closed while the worker runs, its callbacks stop when they close or
// go, and the two plain ones end in the same save and exit buttons.

#include "core/widgets/MasterEditDialog.h"

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class TSaveDialog : public TMasterEditDialog {
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget *owner = nullptr);

protected:
    // The foot under the dialog's body in root: a sunken rule, then 保存(&S) (BitBtn1) and
    // 退出(&C) (BitBtn2) on the right, neither an auto-default button. 退出 rejects the
    // dialog; the caller connects 保存.
    void AddSaveExitButtons(QVBoxLayout *root, QPushButton *&save, QPushButton *&exit);
    // 保存(&S) (named saveName) and 退出(&C) (exitName), at least minWidth wide and neither an
    // auto-default button, on the right of row; 退出 rejects the dialog.
    void AddSaveExitPair(QWidget *parent, QHBoxLayout *row, const char *saveName, const char *exitName, int minWidth,
                         QPushButton *&save, QPushButton *&exit);
};
