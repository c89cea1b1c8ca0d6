/*
 * Runs an existing bill as a modal dialog. The opener sets BillKind, BillId and BillState and
 * calls exec. The first showEvent embeds the frame with BillMode 1 and those values, and every way
 * of closing passes through done. done lets the frame's ConfirmClose veto the close, then copies
 * the frame's Saved into Saved, so that ShowBillEditDialog can return it after exec.
 */
#include "AA_ModalEdit1.h"

#include "BillFrame.h"
#include "core/widgets/Clt_Common.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TFrm_AA_ModalEdit1::TFrm_AA_ModalEdit1(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("修改单据"));
    Saved = 0;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

void TFrm_AA_ModalEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_AA_ModalEdit1::FormShow()
{
    m_frame = CreateBillFrame(BillKind, this);
    if (m_frame) {
        EmbedBillFrame(this, m_frame);
        m_frame->BillMode = 1;
        m_frame->BillId = BillId;
        m_frame->BillState = BillState;
        connect(m_frame, &TBillFrame::closeRequested, this, [this] { accept(); });
        m_frame->InitBill();
    }
    // The title depends on BillState alone, so state 0 reads 修改单据 even when no frame could be
    // made.
    setWindowTitle(BillState == 0 ? QStringLiteral("修改单据") : QStringLiteral("单据明细"));
    SizeToThreeQuarters(this);
}

void TFrm_AA_ModalEdit1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnforceMinSize(this);
}

void TFrm_AA_ModalEdit1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_AA_ModalEdit1::done(int r)
{
    // Esc, 退出 and the window's close all end here; a saved bill has no changes left to ask about.
    if (m_frame && !m_frame->ConfirmClose())
        return;
    // With no frame, Saved stays 0.
    Saved = m_frame ? m_frame->Saved : 0;
    QDialog::done(r);
}

int ShowBillEditDialog(int billKind, int billId, int billState, QWidget *owner)
{
    TFrm_AA_ModalEdit1 dlg(owner);
    dlg.BillKind = billKind;
    dlg.BillId = billId;
    dlg.BillState = billState;
    dlg.exec();
    return dlg.Saved;
}
