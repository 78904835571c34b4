#pragma once
// Moved below the kit; this name stays until every includer is updated.
#include "app/navigation/router.h"
