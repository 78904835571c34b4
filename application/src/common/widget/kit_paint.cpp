/*
 * Draws the shared look of the widgets with QPainter and Qt style sheets: shadowed cards, press
 * overlays, thin scroll bars and the backdrop of a lifted menu. The functions keep no state of
 * their own; designRadius reads the global flat design flag at each call. paintCard and
 * paintShadow restore the painter, while paintLiftedGround and scaleAbout leave their changes on
 * it for whatever is painted next.
 */
#include "common/widget/kit_paint.h"

#include <QPainterPath>
#include <QScrollBar>

#include "app/common/values/kit_flags.h"

namespace app::kit {

void paintShadow(QPainter& p, const QRectF& rect, qreal radius, qreal elevation) {
  if (elevation <= 0) return;
  p.save();
  p.setPen(Qt::NoPen);
  // Elevation 4 gives 8 layers of alpha 5, shifted down by 2.4; elevation 1 gives 2 layers of
  // alpha 20. The layers overlap, so the shadow is darkest near the card and fades outwards.
  const int steps = qBound(2, qRound(elevation * 2), 8);
  const qreal dy = elevation * 0.6;
  for (int i = steps; i >= 1; --i) {
    const qreal grow = elevation * i / steps;
    QColor c(0, 0, 0, qBound(2, qRound(40.0 / steps), 30));
    p.setBrush(c);
    p.drawRoundedRect(rect.adjusted(-grow / 2, -grow / 2 + dy, grow / 2, grow / 2 + dy), radius + grow / 2,
                      radius + grow / 2);
  }
  p.restore();
}

void paintCard(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, qreal elevation) {
  paintShadow(p, rect, radius, elevation);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(rect, radius, radius);
  p.restore();
}

qreal designRadius(qreal radius) { return KitFlags::flatDesign ? 1.0 : radius; }

QColor highlightOver(const QColor& base, bool pressed) {
  const bool dark = base.lightness() < 128;
  QColor c = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
  // Of 255, so about 16% when pressed and 5% otherwise.
  c.setAlpha(pressed ? 40 : 14);
  return c;
}

void styleThinScrollBar(QScrollBar* bar, const QColor& thumb) {
  // HexArgb keeps the thumb's alpha, which a plain name() would drop: the neutral grey becomes
  // #96808080.
  bar->setStyleSheet(QStringLiteral("QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
                                    "QScrollBar:horizontal{background:transparent;height:6px;margin:0;}"
                                    "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px;}"
                                    "QScrollBar::handle:horizontal{background:%1;border-radius:3px;min-width:24px;}"
                                    "QScrollBar::add-line,QScrollBar::sub-line{height:0;width:0;}"
                                    "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
                         .arg(thumb.name(QColor::HexArgb)));
}

void styleNeutralScrollBar(QScrollBar* bar) { styleThinScrollBar(bar, QColor(128, 128, 128, 150)); }

void paintLiftedGround(QPainter& p, const QRect& area, qreal opacity, const QImage& behind, const QRectF& itemAt,
                       const QPixmap& item) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity);
  if (!behind.isNull()) p.drawImage(area, behind);
  p.fillRect(area, QColor(0, 0, 0, 100));
  p.drawPixmap(itemAt, item, QRectF(item.rect()));
}

void scaleAbout(QPainter& p, const QRectF& card, qreal scale) {
  // Points pass through these steps in reverse: the centre goes to the origin, is scaled there and
  // moves back, so it stays in place.
  p.translate(card.center());
  p.scale(scale, scale);
  p.translate(-card.center());
}

}  // namespace app::kit
