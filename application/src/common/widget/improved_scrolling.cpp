#include "app/common/widget/improved_scrolling.h"

#include <QAbstractScrollArea>
#include <QVBoxLayout>

namespace app {

ImprovedScrolling::ImprovedScrolling(QAbstractScrollArea* child, QWidget* parent)
    : ImprovedScrolling(child, Options(), parent) {}

ImprovedScrolling::ImprovedScrolling(QAbstractScrollArea* child, const Options& options, QWidget* parent)
    : QWidget(parent), _child(child), _options(options) {
  setObjectName(QStringLiteral("improvedScrolling"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) {
    layout->addWidget(child);
    // The wrapper's focus is the grid's: a click or Tab onto it lands where the keys scroll.
    setFocusProxy(child);
  }
  setFocusPolicy(child ? child->focusPolicy() : Qt::NoFocus);
}

}  // namespace app
