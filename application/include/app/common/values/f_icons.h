#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include "app/common/common_export.h"

class QPainter;

namespace app {

// The bundled Material Design Icons, drawn from SVG in one colour. Names are those of
// the icon set ("check", "close", "chevron-left", ...).
struct FOLVAN_APP_EXPORT FIcons {
  static bool exists(const QString& name);
  // Draws the icon into the rectangle (kept square, centred) in the colour.
  static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
  static QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
};

}  // namespace app
