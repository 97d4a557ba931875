// The controls of the component model: properties and events, no toolkit.
// One include for the whole set.
#pragma once

#include "platform/vcl/Buttons.h"
#include "platform/vcl/Control.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
