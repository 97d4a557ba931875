// The controls of the component model: properties and events, no toolkit.
// One include for the whole set.
#pragma once

#include "vcl/Buttons.h"
#include "vcl/Control.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Grids.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
