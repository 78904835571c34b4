#pragma once

#include <QStringList>
#include <QWidget>

#include "app/common/common_export.h"

class QVariantAnimation;

namespace app {

// A scrolling wheel of centred rows, 180 high and three rows tall; the middle row, between
// two thin lines at a third and at two thirds of the height, is the chosen one. It is turned
// by dragging, by the mouse wheel (a row a notch) and by the arrow keys, and always comes to
// rest on a row.
class FOLVAN_APP_EXPORT WheelPicker : public QWidget {
  Q_OBJECT

 public:
  explicit WheelPicker(QStringList items, int index = 0, QWidget* parent = nullptr);

  const QStringList& items() const { return items_; }
  // The chosen row: where the wheel rests, or will rest once its snap has run.
  int currentIndex() const { return index_; }
  QString currentText() const { return items_.value(index_); }
  // Turns to the row at once; positions outside the list are clamped to it.
  void setCurrentIndex(int index);

  static constexpr int wheelHeight = 180;
  static constexpr int rowsShown = 3;
  static constexpr int rowHeight = wheelHeight / rowsShown;
  // Off for tests and pictures: the wheel snaps at once.
  static bool animate;

  QSize sizeHint() const override { return {70, wheelHeight}; }
  QSize minimumSizeHint() const override { return {40, wheelHeight}; }

 signals:
  void currentIndexChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void snapTo(int index);
  void setOffset(qreal offset);

  QStringList items_;
  int index_ = 0;
  // How far the wheel is turned: the row at the centre times the row height.
  qreal offset_ = 0;
  bool dragging_ = false;
  qreal dragStartY_ = 0;
  qreal dragStartOffset_ = 0;
  QVariantAnimation* snap_;
};

}  // namespace app
