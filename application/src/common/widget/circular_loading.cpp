/*
 * Draws a turning arc as a busy indicator, and a centred row that sets a red one beside a waiting
 * text. While the arc is shown a timer asks for repaints, and each paint works out the arc from
 * the elapsed time alone, so late frames make it less smooth but not slower.
 */
#include "app/common/widget/circular_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QtMath>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"

namespace app {

CircularLoading::CircularLoading(IndicatorSize size, std::optional<QColor> color, qreal strokeWidth, QWidget* parent)
    : QWidget(parent), _side(indicatorSide(size)), _color(color.value_or(defaultColor())), _strokeWidth(strokeWidth) {
  setFixedSize(_side, _side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _timer.setInterval(16);
  connect(&_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QColor CircularLoading::defaultColor() { return materialColor(MaterialSwatch::blue, 900); }

void CircularLoading::paintArc(QPainter& p, const QRectF& square, const QColor& color, qreal strokeWidth,
                               qint64 elapsedMs) {
  // The arc grows and shrinks every 1.33 s while the whole turns once in about 1.57 s, the
  // rhythm of the platform's own indeterminate spinner.
  const qreal t = elapsedMs / 1333.0;
  // Goes from 0 to 1 and back in each cycle: the sweep is 20 degrees at 0 ms, 270 at about 667 ms
  // and 20 again at 1333 ms.
  const qreal grow = 0.5 - 0.5 * qCos(2 * M_PI * t);
  const qreal sweep = 20 + 250 * grow;
  const qreal start = 360.0 * elapsedMs / 1568.0 + 135 * t;
  // The pen is centred on its path, so half its width comes off each side to keep the stroke
  // inside the square.
  const qreal inset = strokeWidth / 2;
  QPen pen(color, strokeWidth);
  pen.setCapStyle(Qt::SquareCap);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // drawArc() takes sixteenths of a degree, counted anticlockwise; the minus signs turn the arc
  // clockwise. A sweep of 20 degrees is passed as -320.
  p.drawArc(square.adjusted(inset, inset, -inset, -inset), qRound(-start * 16), qRound(-sweep * 16));
  p.restore();
}

void CircularLoading::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintArc(p, QRectF(rect()), _color, _strokeWidth, _clock.isValid() ? _clock.elapsed() : 0);
}

void CircularLoading::showEvent(QShowEvent*) {
  // Started on the first show and not reset, so an arc shown again appears where it would be had
  // it kept turning.
  if (!_clock.isValid()) _clock.start();
  _timer.start();
}

void CircularLoading::hideEvent(QHideEvent*) { _timer.stop(); }

LoadingIndicator::LoadingIndicator(QWidget* parent) : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  row->addWidget(new CircularLoading(IndicatorSize::normal, materialColor(MaterialSwatch::red, 500), 2));
  auto* label = new QLabel(text());
  label->setObjectName(QStringLiteral("loadingText"));
  label->setFont(appFont(FontSize::small, QFont::Bold));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
  label->setPalette(pal);
  row->addWidget(label);
  outer->addLayout(row);
  outer->addStretch(1);
}

QString LoadingIndicator::text() { return QStringLiteral("لطفا منتظر بمانید ..."); }

}  // namespace app
