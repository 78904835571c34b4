#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"

namespace app {

// The kit's spinner: a square of the size class's side (indicatorSide) holding an endlessly
// turning arc. It turns only while shown.
class FOLVAN_APP_EXPORT CircularLoading : public QWidget {
  Q_OBJECT
 public:
  // Without a colour the arc is Material blue 900.
  explicit CircularLoading(IndicatorSize size = IndicatorSize::normal, std::optional<QColor> color = {},
                           qreal strokeWidth = 4, QWidget* parent = nullptr);

  static QColor defaultColor();
  QColor color() const { return _color; }
  qreal strokeWidth() const { return _strokeWidth; }
  int side() const { return _side; }
  bool turning() const { return _timer.isActive(); }

  QSize sizeHint() const override { return {_side, _side}; }

  // Draws the arc as it stands after `elapsedMs` of turning into the square.
  static void paintArc(QPainter& painter, const QRectF& square, const QColor& color, qreal strokeWidth,
                       qint64 elapsedMs);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _side;
  QColor _color;
  qreal _strokeWidth;
  QTimer _timer;
  QElapsedTimer _clock;
};

// A centred row, as narrow as its content: a red spinner, a 20-pixel gap and the bold
// waiting text in the secondary text colour.
class FOLVAN_APP_EXPORT LoadingIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingIndicator(QWidget* parent = nullptr);
  static QString text();
};

}  // namespace app
