#pragma once

#include "app/common/common_export.h"

class QWidget;

namespace app {

// Shows where the keyboard focus is: a widget that took the focus by Tab, Shift+Tab or an arrow
// of a list gets a ring drawn over its edge, in a colour that reads on the grounds of both modes,
// lined inside with the page's colour so that it also reads on a control filled with the ring's.
// A focus taken by a click or given by the program shows none; text fields show their own caret
// and frame instead.
class FOLVAN_APP_EXPORT FocusRing {
 public:
  // Installed once for the whole application; later calls do nothing.
  static void install();
  // The widget that shows the ring now, or nullptr.
  static QWidget* ringed();
};

}  // namespace app
