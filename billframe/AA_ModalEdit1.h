#pragma once
// The modal host of an existing bill ("修改单据", or "单据明细" when it is view only). The opener
// sets BillId, BillKind and BillState, runs exec() and reads Saved afterwards. With unsaved
// changes in the bill, closing it without saving asks first; No keeps it open.

#include <QDialog>

class TBillFrame;

class TFrm_AA_ModalEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_ModalEdit1(QWidget *owner = nullptr);

    int BillId = 0;
    int Saved = 0;
    int BillKind = 0;    // 0 sale bill frame, 1 outsourcing order frame
    int BillState = 0;   // the bill's billstate, or 1 for a plain view; non-zero: view only

    TBillFrame *Frame() const { return m_frame; }

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void FormShow();
    TBillFrame *m_frame = nullptr;
    bool m_shown = false;
};

// Opens an existing bill in the modal host and returns the frame's Saved (1: the bill was saved).
int ShowBillEditDialog(int billKind, int billId, int billState, QWidget *owner);
