#pragma once

#include "app/common/common_export.h"

class QWidget;

namespace app {

class WindowManagerTaskbar;

// What the back key does with in-application windows.
struct FOLVAN_APP_EXPORT FBackHandler {
  // True when the caller may go back itself (no active window, or the desktop window);
  // false when it was handled here: the active window popped its page, or, on its first
  // page, was closed.
  static bool handle(QWidget* context);
  static bool handle(QWidget* context, WindowManagerTaskbar& manager);
};

}  // namespace app
