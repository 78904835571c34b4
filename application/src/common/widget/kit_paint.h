#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

class QScrollBar;

namespace app::kit {

// A soft drop shadow under a rounded card, standing in for a Material elevation.
void paintShadow(QPainter& p, const QRectF& rect, qreal radius, qreal elevation);

// A rounded card with an optional shadow.
void paintCard(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, qreal elevation);

// The corner radius of the kit's cards and fields, 1 when flat design is on.
qreal designRadius(qreal radius);

// The translucent overlay of a pressed or hovered control.
QColor highlightOver(const QColor& base, bool pressed);

// A thin scroll bar: a rounded thumb in the colour given on a clear groove, no arrows.
// Set again after a change of day and night.
void styleThinScrollBar(QScrollBar* bar, const QColor& thumb);
// The thin bar with a half-clear grey thumb that reads on day and night grounds alike, for
// pages that are not rebuilt when the mode switches.
void styleNeutralScrollBar(QScrollBar* bar);

// The ground of a menu lifted over its item: the blurred window behind, dimmed, with the
// item's picture where the item stands; the painter is left smooth and at `opacity`.
void paintLiftedGround(QPainter& p, const QRect& area, qreal opacity, const QImage& behind, const QRectF& itemAt,
                       const QPixmap& item);
// Scales what is painted next about the centre of `card` (the pop of a lifted menu).
void scaleAbout(QPainter& p, const QRectF& card, qreal scale);

}  // namespace app::kit
