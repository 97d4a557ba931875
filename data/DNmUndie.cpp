/*
 * Constructs the data module, with an OnCreate handler that does nothing, and defines its global
 * pointer, null at start.
 */
#include "data/DNmUndie.h"

TDtmNmUndie* DtmNmUndie = nullptr;

TDtmNmUndie::TDtmNmUndie(vcl::TComponent* owner) : vcl::TDataModule(owner) {
    SetName(u"DtmNmUndie");
    OnCreate = [this](vcl::TComponent* sender) { DataModuleCreate(sender); };
}

TDtmNmUndie::~TDtmNmUndie() = default;

void TDtmNmUndie::DataModuleCreate(vcl::TComponent* /*sender*/) {}
