/*
 * Defines two process-wide switches, the first starting off, the second on.
 */
#include "app/common/values/kit_flags.h"

namespace app {

bool KitFlags::flatDesign = false;
bool KitFlags::multiWindowsMode = true;

}  // namespace app
