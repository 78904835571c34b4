#pragma once

#include <QPointer>
#include <QWidget>

#include "app/common/common_export.h"

class QAbstractScrollArea;

namespace app {

// The wheel aid's settings.
struct CustomMouseWheelScrollConfig {
  double scrollAmountMultiplier = 3.0;
  int scrollDurationMs = 400;
  int mouseWheelTurnsThrottleTimeMs = 80;
};

// Wraps a scrolling grid to offer desktop scrolling aids: middle-button drag, keyboard and a
// custom wheel. The one user switches all three off, and then the wrapper only holds the grid
// and the focus: wheel, drag and keys reach the grid exactly as without it. The aids have no
// behaviour of their own yet; switching one on changes nothing.
class FOLVAN_APP_EXPORT ImprovedScrolling : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool enableMMBScrolling = false;
    bool enableKeyboardScrolling = false;
    bool enableCustomMouseWheelScrolling = false;
    CustomMouseWheelScrollConfig customMouseWheelScrollConfig;
  };

  explicit ImprovedScrolling(QAbstractScrollArea* child, QWidget* parent = nullptr);
  ImprovedScrolling(QAbstractScrollArea* child, const Options& options, QWidget* parent = nullptr);

  // The wrapped grid, whose scroll bars are its scroll controller.
  QAbstractScrollArea* scrollController() const { return _child; }
  const Options& options() const { return _options; }

 private:
  QPointer<QAbstractScrollArea> _child;
  Options _options;
};

}  // namespace app
