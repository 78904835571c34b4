#pragma once

#include "app/common/common_export.h"

namespace app {

// Process-wide values the kit reads and the shell sets: the flat-design option of the
// current user's settings (`largeFileItems`; off without settings) and the window mode.
struct FOLVAN_APP_EXPORT KitFlags {
  static bool flatDesign;
  static bool multiWindowsMode;  // initially true, as on every desktop
};

}  // namespace app
