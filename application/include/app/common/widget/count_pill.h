#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/common/common_export.h"

namespace app {

// A list row's count: white figures on a dark blue pill, at least as wide as it is high.
class FOLVAN_APP_EXPORT CountPill : public QLabel {
  Q_OBJECT

 public:
  explicit CountPill(QWidget* parent = nullptr);
  // Shows the count and fits the width to it.
  void setCount(qint64 count);

  static constexpr int kHeight = 25;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// An icon of the bundled set at a fixed size, in a colour read whenever it is painted (so that
// it follows night mode); lets clicks through to the row.
class FOLVAN_APP_EXPORT RowIcon : public QWidget {
  Q_OBJECT

 public:
  RowIcon(QString icon, int size, std::function<QColor()> color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  std::function<QColor()> color_;
};

}  // namespace app
