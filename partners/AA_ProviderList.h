#pragma once
// "外协目录": the outsourcing suppliers (aa_company with providerflag=1), a main-window child.
#include "PartnerList.h"

class TFrm_AA_ProviderList : public TPartnerList {
    Q_OBJECT
public:
    explicit TFrm_AA_ProviderList(QWidget *owner = nullptr) : TPartnerList(false, owner) {}
};
