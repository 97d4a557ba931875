// The framework's grid and navigator over a form's master list.
#pragma once

#include "platform/db/DataAwareControls.h"
#include "platform/rtl/Api.h"

class RRHH_API TQueldaDBgrid : public db::TDBGrid {
  public:
    using db::TDBGrid::TDBGrid;
};

class RRHH_API TQNavegador : public db::TDBNavigator {
  public:
    using db::TDBNavigator::TDBNavigator;
};
