/*
 * Hosts a new bill in a child window of the main window. The constructor builds the copy menu and
 * an empty layout with no margins. The first showEvent runs FormShow, which reads iNewBillKind,
 * sets the title and embeds the frame from CreateBillFrame with mode 0 and id 0. The frame's
 * closeRequested and the Esc key both go through closeHost, which closes the MDI sub-window when
 * there is one and otherwise this widget. closeEvent lets the frame's ConfirmClose veto the close
 * before SwitchMainTab(0, title) runs, and activating the sub-window calls SwitchMainTab(1,
 * title).
 */
#include "AA_ModalAdd1.h"

#include "BillFrame.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

TFrm_AA_ModalAdd1::TFrm_AA_ModalAdd1(QWidget *owner) : QWidget(owner)
{
    setWindowTitle(QStringLiteral("新增单据"));
    Pop_CopyData = new QMenu(this);
    Pop_CopyData->setObjectName(QStringLiteral("Pop_CopyData"));
    N1 = Pop_CopyData->addAction(QStringLiteral("复制单据"));
    connect(N1, &QAction::triggered, this, &TFrm_AA_ModalAdd1::N1Click);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // The size is applied only when both global sizes are positive; a zero or negative value
    // leaves the widget at its default size.
    if (iMainClientWidth > 0 && iMainClientHeight > 0)
        resize(iMainClientWidth, iMainClientHeight);
}

void TFrm_AA_ModalAdd1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Runs on every showing, not only the first; m_sub is tested for null everywhere it is used.
    HookMdiSubWindow(this, m_sub);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_AA_ModalAdd1::FormShow()
{
    // BillKind is read from the global once. A kind other than the sale or outsourcing frame
    // returns before any frame is made, which leaves the window empty and m_frame null.
    BillKind = iNewBillKind;
    if (BillKind == kSaleBillFrame)
        setWindowTitle(QStringLiteral("业务开单"));
    else if (BillKind == kOutsourcingBillFrame)
        setWindowTitle(QStringLiteral("外协开单"));
    else
        return;
    if (m_sub)
        m_sub->setWindowTitle(windowTitle());
    m_frame = CreateBillFrame(BillKind, this);
    if (!m_frame)
        return;
    EmbedBillFrame(this, m_frame);
    // Mode 0 and id 0 are set before InitBill runs; the edit host uses mode 1 with a real id
    // instead.
    m_frame->BillMode = 0;
    m_frame->BillId = 0;
    connect(m_frame, &TBillFrame::closeRequested, this, &TFrm_AA_ModalAdd1::closeHost);
    m_frame->InitBill();
}

void TFrm_AA_ModalAdd1::N1Click()
{
    if (m_frame && BillKind == kSaleBillFrame) {
        m_frame->CopyBill();
        return;
    }
    // Refused (no sale frame here): the copy source must not reach a later bill.
    CopySaleIdMaster = 0;
    CopySaleIdDetail = 0;
}

void TFrm_AA_ModalAdd1::closeHost()
{
    if (m_sub)
        m_sub->close();
    else
        close();
}

bool TFrm_AA_ModalAdd1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sub && event->type() == QEvent::WindowActivate)
        SwitchMainTab(1, windowTitle());
    return QWidget::eventFilter(watched, event);
}

void TFrm_AA_ModalAdd1::closeEvent(QCloseEvent *e)
{
    // Every way of closing comes here (Esc, 退出, the window's and the tab's close, 全部关闭, the
    // program's exit): a bill with unsaved changes goes only with the operator's yes.
    if (m_frame && !m_frame->ConfirmClose()) {
        e->ignore();
        return;
    }
    // Reached only when the close is allowed; the tab is found by the title that FormShow set.
    SwitchMainTab(0, windowTitle());
    QWidget::closeEvent(e);
}

void TFrm_AA_ModalAdd1::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The minimum size is enforced on the sub-window when it exists, otherwise on this widget.
    EnforceMinSize(m_sub ? static_cast<QWidget *>(m_sub) : this);
}

void TFrm_AA_ModalAdd1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeHost();
        return;
    }
    QWidget::keyPressEvent(e);
}
