// Help information of a form; nothing to set.
#pragma once

#include "platform/rtl/Api.h"
#include "platform/vcl/Component.h"

class RRHH_API TQInfoAyuda : public vcl::TComponent {
  public:
    using vcl::TComponent::TComponent;
};
