/*
 * Builds painter paths: a circle, or the whole rectangle while inactive, and a four-sided shape
 * with one slanted side.
 */
#include "app/common/widget/clippers.h"

#include <QtMath>

namespace app {

QPainterPath CircularClipper::getClip(const QSizeF& size) const {
  QPainterPath path;
  if (active) {
    path.addEllipse(center, radius, radius);
  } else {
    path.addRect(QRectF(QPointF(0, 0), size));
  }
  return path;
}

QPolygonF DiagonalClipper::points() const {
  // The slanted side leans 20 degrees from the vertical: for a height of 100, t is about 36.4, and
  // one horizontal edge is that much shorter.
  const qreal t = std::tan(qDegreesToRadians(20.0)) * height;
  const qreal w = width, h = height;
  if (slantRight && fullTop) return {{0, 0}, {0, h}, {w - t, h}, {w, 0}};
  if (slantRight) return {{0, h}, {0, 0}, {w - t, 0}, {w, h}};
  if (fullTop) return {{w, 0}, {w, h}, {t, h}, {0, 0}};
  return {{w, h}, {w, 0}, {t, 0}, {0, h}};
}

QPainterPath DiagonalClipper::getClip() const {
  QPainterPath path;
  path.addPolygon(points());
  path.closeSubpath();
  return path;
}

}  // namespace app
