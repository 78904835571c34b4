#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// Colours stored as hexadecimal texts (labels, notes, tasks, item designs, wallpapers).
struct FOLVAN_APP_EXPORT HexColor {
  // A text of 6 or 7 characters gets "ff" (opaque) in front; then the first "#" is
  // removed and the rest read as AARRGGBB. Nothing when the rest is not hexadecimal.
  static std::optional<QColor> fromHex(const QString& text);
  // "#", the alpha when hasAlpha, then red, green, blue; two lower-case digits each.
  static QString toHex(const QColor& color, bool hasAlpha = true);
};

// The pattern of a decimal number that number inputs accept.
FOLVAN_APP_EXPORT const QRegularExpression& decimalRgx();

}  // namespace app
