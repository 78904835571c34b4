#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include "app/common/common_export.h"

namespace app {

// A circular reveal: while active, the circle of the radius around the centre; otherwise
// the whole view. Callers animate the reveal by asking again with a new radius.
struct FOLVAN_APP_EXPORT CircularClipper {
  qreal radius = 0;
  QPointF center;
  bool active = true;

  QPainterPath getClip(const QSizeF& size) const;
};

// The slanted panels of the image templates: one side leans 20° from the vertical, so the
// panel is full width along its top or bottom edge and narrower along the other.
struct FOLVAN_APP_EXPORT DiagonalClipper {
  bool slantRight = true;
  bool fullTop = true;
  qreal width = 0;
  qreal height = 0;

  // The four corners in drawing order.
  QPolygonF points() const;
  QPainterPath getClip() const;
};

}  // namespace app
