#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/common/common_export.h"

namespace app {

// A small black speech bubble centred under a view for three seconds.
struct FOLVAN_APP_EXPORT MacTooltip {
  // Shows the text under the anchor, in the anchor's window; nothing when the anchor is
  // missing or not on screen. Returns the tooltip, or nothing.
  static QPointer<QWidget> show(QWidget* anchor, const QString& text);

  static constexpr int lifeMs = 3000;
  static constexpr int width = 300;
};

}  // namespace app
