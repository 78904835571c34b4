#pragma once

#include <QColor>

#include "app/common/common_export.h"

namespace app {

// The Material Design colour palette: a swatch and a shade (50, 100, ..., 900) name one
// opaque colour. An unknown shade gives the swatch's 500.
enum class MaterialSwatch {
  red, pink, purple, deepPurple, indigo, blue, lightBlue, cyan, teal, green, lightGreen,
  lime, yellow, amber, orange, deepOrange, brown, grey, blueGrey
};

FOLVAN_APP_EXPORT QColor materialColor(MaterialSwatch swatch, int shade);

}  // namespace app
