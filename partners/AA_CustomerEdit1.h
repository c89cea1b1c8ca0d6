#pragma once
// "客户资料": the editor of one customer (aa_company with customerflag=1).
#include "PartnerEdit.h"

class TFrm_AA_CustomerEdit1 : public TPartnerEdit {
    Q_OBJECT
public:
    explicit TFrm_AA_CustomerEdit1(QWidget *owner = nullptr) : TPartnerEdit(true, owner) {}

    void CheckCustomerInput() { CheckInput(); }
    void LoadCustomerFields(int flag) { LoadFields(flag); }
    static QString SaveCustomer(int saveMode, int recordId, const Input &in, const vdb::MemTable &loaded,
                                vdb::MemTable &saved)
    {
        return SavePartner(true, saveMode, recordId, in, loaded, saved);
    }
};
