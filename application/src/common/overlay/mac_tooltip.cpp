/*
 * Shows a short-lived dark bubble with an arrow below an anchor widget. MacTooltip::show places a
 * TooltipBubble as a child of the anchor's window and schedules its deletion. The bubble measures
 * its text once on construction, then its animation drives a single progress value from 0 to 1,
 * from which each repaint takes both opacity and scale.
 */
#include "app/common/overlay/mac_tooltip.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QtMath>

#include "app/common/values/f_fonts.h"

namespace app {

namespace {

constexpr int kArrowWidth = 20;
constexpr int kArrowHeight = 10;
constexpr int kSide = 12;
constexpr int kVertical = 8;
constexpr qreal kRadius = 20;
constexpr int kTextSize = 13;
constexpr int kShadowRoom = 9;  // blur 6 below an offset of 3
const QColor kBubble(0, 0, 0, 0xDD);

// Starts at 0, since the sine is -1 at t = 0, overshoots 1 and swings around it with shrinking
// amplitude. That start lets scaleAt pass from its first phase to the second at 1.1 without a
// jump.
qreal elasticOut(qreal t) {
  const qreal period = 0.4;
  const qreal s = period / 4;
  return qPow(2, -10 * t) * qSin((t - s) * 2 * M_PI / period) + 1;
}

// Grows to 1.1 with an ease-out over the first 70 % of the time, settles to 1.0 with an
// elastic ease-out over the rest.
qreal scaleAt(qreal t) {
  // At t = 0.35 the curve is half way in time, OutQuad gives 0.75 and the scale is 0.825.
  if (t < 0.7) return 1.1 * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / 0.7);
  return 1.1 - 0.1 * elasticOut((t - 0.7) / 0.3);
}

class TooltipBubble : public QWidget {
 public:
  TooltipBubble(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    // Clicks and hovering go through to the widgets the bubble covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics fm(appFont(kTextSize));
    // The wrapping width equals the one paintEvent leaves for the text, so the measured height
    // fits what is drawn. The 10000 is only a generous height limit for the measurement.
    const QRect textBox = fm.boundingRect(QRect(0, 0, MacTooltip::width - 2 * kSide, 10000),
                                          Qt::AlignHCenter | Qt::TextWordWrap, text);
    _bubbleHeight = textBox.height() + 2 * kVertical;
    // The shadow room is added on both sides of each axis, because a child widget cannot paint
    // outside its own rectangle.
    resize(MacTooltip::width + 2 * kShadowRoom, kArrowHeight + _bubbleHeight + 2 * kShadowRoom);
    _anim = new QVariantAnimation(this);
    _anim->setDuration(200);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _progress = v.toReal();
      update();
    });
    _anim->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_progress);
    const qreal scale = scaleAt(_progress);
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin and back makes the bubble grow from its middle instead of
    // its top left corner.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const QRectF bubble(kShadowRoom, kShadowRoom + kArrowHeight, MacTooltip::width, _bubbleHeight);
    // Shadow: black at 26 %, 3 down, blurred over about 6 pixels.
    p.setPen(Qt::NoPen);
    // Three stacked translucent layers stand in for a blur: they reach out 6, 4 and 2 pixels, so
    // the shadow is darkest where all overlap. The widest one plus the offset of 3 takes up the 9
    // pixels of kShadowRoom below the bubble.
    for (int i = 3; i >= 1; --i) {
      p.setBrush(QColor(0, 0, 0, 0x42 / 3));
      p.drawRoundedRect(bubble.translated(0, 3).adjusted(-i * 2, -i * 2, i * 2, i * 2), kRadius + i * 2, kRadius + i * 2);
    }
    QPainterPath arrow;
    const qreal mid = bubble.center().x();
    arrow.moveTo(mid - kArrowWidth / 2.0, bubble.top());
    arrow.lineTo(mid, bubble.top() - kArrowHeight);
    arrow.lineTo(mid + kArrowWidth / 2.0, bubble.top());
    arrow.closeSubpath();
    p.setBrush(kBubble);
    p.drawPath(arrow);
    p.drawRoundedRect(bubble, kRadius, kRadius);
    p.setFont(appFont(kTextSize));
    p.setPen(Qt::white);
    p.drawText(bubble.adjusted(kSide, kVertical, -kSide, -kVertical), Qt::AlignCenter | Qt::TextWordWrap, _text);
  }

 private:
  QString _text;
  int _bubbleHeight = 0;
  qreal _progress = 0;
  QVariantAnimation* _anim;
};

}  // namespace

// Returns a null pointer when there is no visible anchor or the anchor is itself the window. The
// window owns the bubble, and the returned QPointer turns null once the bubble is deleted.
QPointer<QWidget> MacTooltip::show(QWidget* anchor, const QString& text) {
  if (!anchor || !anchor->isVisible()) return {};
  QWidget* host = anchor->window();
  if (!host || host == anchor) return {};
  auto* bubble = new TooltipBubble(text, host);
  const QPoint topLeft = anchor->mapTo(host, QPoint(0, 0));
  const int left = topLeft.x() + anchor->width() / 2 - width / 2;
  const int top = topLeft.y() + anchor->height() + 10;
  // Subtracting the shadow room puts the arrow tip, not the widget's edge, at top. With an anchor
  // ending at y = 140, the widget starts at 141, the tip is at 150 and the bubble body at 160.
  bubble->move(left - kShadowRoom, top - kShadowRoom);
  bubble->show();
  bubble->raise();
  // With the bubble as context object, the timer's call is dropped if the window destroys the
  // bubble first.
  QTimer::singleShot(lifeMs, Qt::PreciseTimer, bubble, [bubble] { bubble->deleteLater(); });
  return bubble;
}

}  // namespace app
