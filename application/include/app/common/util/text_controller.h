#pragma once

#include <QString>

#include "app/common/common_export.h"

namespace app {

// The text of a free-text field, shared by a state holder and the field that edits it.
struct FOLVAN_APP_EXPORT TextController {
  QString text;
};

}  // namespace app
