#pragma once
// "外协资料": the editor of one outsourcing supplier (aa_company with providerflag=1).
#include "PartnerEdit.h"

class TFrm_AA_ProviderEdit1 : public TPartnerEdit {
    Q_OBJECT
public:
    explicit TFrm_AA_ProviderEdit1(QWidget *owner = nullptr) : TPartnerEdit(false, owner) {}

    void CheckSupplierInput() { CheckInput(); }
    void LoadSupplierFields(int flag) { LoadFields(flag); }
    static QString SaveSupplier(int saveMode, int recordId, const Input &in, const vdb::MemTable &loaded,
                                vdb::MemTable &saved)
    {
        return SavePartner(false, saveMode, recordId, in, loaded, saved);
    }
};
