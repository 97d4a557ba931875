// The data module: every client dataset of the module and the operations
// that load, check and save a contract's split.
#pragma once

#include "vcl/Forms.h"

class TDtmNmUndie : public vcl::TDataModule {
public:
    explicit TDtmNmUndie(vcl::TComponent* owner);
    ~TDtmNmUndie() override;

    void DataModuleCreate(vcl::TComponent* sender);
};

extern TDtmNmUndie* DtmNmUndie;
