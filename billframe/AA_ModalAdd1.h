#pragma once
// The host of a new bill: a child window of the main window ("业务开单" or "外协开单", one tab
// in the main window's strip). It embeds the frame of iNewBillKind at its first showing and
// stays open after a save (the frame starts the next bill in it). With unsaved changes in the
// bill, closing it asks first (the frame's ConfirmClose); No keeps it open.

#include <QWidget>

class QAction;
class QMdiSubWindow;
class QMenu;
class TBillFrame;

class TFrm_AA_ModalAdd1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_AA_ModalAdd1(QWidget *owner = nullptr);

    QMenu *Pop_CopyData;   // attached to no control
    QAction *N1;           // "复制单据"
    int BillKind = -1;     // fixed at the first showing from iNewBillKind

    TBillFrame *Frame() const { return m_frame; }
    // "复制单据": starts the copy in the embedded sale frame (nothing for an outsourcing order).
    void N1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void closeHost();
    TBillFrame *m_frame = nullptr;
    QMdiSubWindow *m_sub = nullptr;
    bool m_shown = false;
};
