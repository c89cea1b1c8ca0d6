#pragma once
// The contract between the bill hosts and the two bill frames (the sale bill frame in sales/,
// the outsourcing order frame in outsourcing/). The hosts, the pickers and the windows of other
// folders (the due-bill list's bill view, the queries) know only this base and the factory;
// each frame folder registers its frame once at start-up.

#include "core/BillLineCalc.h"

#include <QWidget>
#include <functional>

namespace vdb {
class MemTable;
}

enum BillFrameKind { kSaleBillFrame = 0, kOutsourcingBillFrame = 1 };

class TBillFrame : public QWidget {
    Q_OBJECT
public:
    explicit TBillFrame(QWidget *parent = nullptr) : QWidget(parent) {}

    int BillMode = 0;    // 0 new bill, 1 existing bill
    int BillId = 0;      // key of the bill (saleid or outid), 0 when new
    int BillState = 0;   // non-zero: view only
    int Saved = 0;       // 1 after an existing bill was saved

    // Starts the frame after the host set the fields above (InitSaleBill / InitOutBill).
    virtual void InitBill() = 0;
    // Starts a copy of another bill (the host's 复制单据); frames that can't copy ignore it.
    virtual void CopyBill() {}
    // The frame's line table (FDM_Detail1): the multi-select goods picker and the file lines
    // append to it; each post runs the frame's line calculation.
    virtual vdb::MemTable &DetailTable() = 0;
    // The key of the bill's partner (the partner box's tag), 0 when none is chosen.
    virtual int PartnerId() const = 0;
    // The price mode and discount of the bill's partner, which new lines of this bill use
    // (0 and 1.0 until a partner is picked or a bill loaded). Per frame: a partner picked in
    // another window never changes them.
    virtual PartnerPricing Pricing() const { return {}; }
    // Sale side (sale bill) or supply side (outsourcing order) of the price rules.
    virtual BillSide Side() const { return kSaleSide; }
    // The bill kind (kSaleBillFrame, kOutsourcingBillFrame).
    virtual int Kind() const = 0;
    // Runs the frame's after-post work once lines were appended from outside (totals, real
    // amount, grid position). Lines posted to DetailTable() are computed by the table itself.
    virtual void LinesAppended() {}
    // Whether the operator changed the bill (header boxes or lines) since it was opened, started
    // anew or saved. What the frame fills in itself (a stored bill, new-bill defaults, a copy)
    // is no change; a bill that can't be saved never has changes to lose.
    virtual bool HasUnsavedChanges() const { return false; }
    // Whether the frame may go: nothing unsaved, or the operator agreed to drop the changes.
    // The hosts ask it on every way of closing.
    virtual bool ConfirmClose() { return true; }

signals:
    // The frame asks its host to close (退出, or a saved existing bill).
    void closeRequested();
};

using BillFrameFactory = std::function<TBillFrame *(QWidget *parent)>;
// Registered by the frame folders (sale frame kind 0, outsourcing frame kind 1).
void RegisterBillFrame(int kind, BillFrameFactory factory);
// A new frame of the kind, or null when no frame of that kind is registered.
TBillFrame *CreateBillFrame(int kind, QWidget *parent);
// Whether a frame of the kind is registered (nothing is made).
bool BillFrameRegistered(int kind);
// Puts the frame into the host's layout inside a scroll area: a host smaller than the frame's
// layout asks for (a tiled window) keeps every box and the lines grid at their size and
// scrolls; a larger host stretches the frame as before.
void EmbedBillFrame(QWidget *host, TBillFrame *frame);
