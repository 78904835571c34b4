#pragma once
// Moved below the kit; this name stays until every includer is updated.
#include "app/navigation/window_manager_taskbar.h"
