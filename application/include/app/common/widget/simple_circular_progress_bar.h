#pragma once

#include <QColor>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include "app/common/common_export.h"

namespace app {

// An animated progress ring: a thick back circle under a thin gradient arc that grows clockwise
// from the top as the value nears the maximum. The maximum, angles and colours are fixed when
// the ring is made; a user that needs another maximum makes a new ring. Lengths and angles are
// those of the preferred size whatever size the ring is laid out at.
class FOLVAN_APP_EXPORT SimpleCircularProgressBar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    qreal size = 100;
    qreal maxValue = 100;  // not above 0 counts as 100
    qreal startAngle = 0;
    qreal progressStrokeWidth = 2;
    qreal backStrokeWidth = 15;
    QList<QColor> progressColors{QColor(0x448AFF), QColor(0x69F0AE)};
    QColor backColor = QColor(0x16262D);
    int animationDurationMs = 6000;
  };

  explicit SimpleCircularProgressBar(Options options, QWidget* parent = nullptr);

  qreal maxValue() const { return maxValue_; }
  qreal circleLength() const { return circleLength_; }
  qreal correctAngle() const { return correctAngle_; }
  qreal startAngle() const { return startAngle_; }
  static constexpr qreal minSweepAngle = 0.015;

  // The observed value: the ring animates to it (above the maximum: the maximum; below 0: 0).
  void setValue(qreal value);
  qreal value() const { return value_; }
  // Where the animation stands now, 0 to the maximum.
  qreal animatedValue() const { return animated_; }
  // The time the running animation takes, in milliseconds; 0 when none runs.
  int runningDurationMs() const;
  qreal currentLength() const { return animated_ / maxValue_ * circleLength_; }
  // 0 at 0; else 2π × fraction − the correction angle, at least the minimum sweep.
  qreal sweepAngle() const;

  QSize sizeHint() const override { return {int(options_.size), int(options_.size)}; }

 signals:
  void animatedValueChanged(qreal value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void animateTo(qreal target);
  void onFrame(qreal a);

  Options options_;
  qreal maxValue_;
  qreal circleLength_;
  qreal correctAngle_;
  qreal startAngle_;
  qreal value_ = 0;
  qreal animated_ = 0;
  QVariantAnimation animation_;
};

}  // namespace app
