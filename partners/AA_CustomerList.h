#pragma once
// "客户目录": the customers (aa_company with customerflag=1), a main-window child.
#include "PartnerList.h"

class TFrm_AA_CustomerList : public TPartnerList {
    Q_OBJECT
public:
    explicit TFrm_AA_CustomerList(QWidget *owner = nullptr) : TPartnerList(true, owner) {}
};
