#pragma once

#include <QResizeEvent>
#include <QWidget>

namespace app {

// Holds one widget at most 700 wide: on a wider page a margin of (width − 700) / 2 stands on
// either side.
class CentredColumn : public QWidget {
 public:
  explicit CentredColumn(QWidget* content, QWidget* parent = nullptr) : QWidget(parent), _content(content) {
    content->setParent(this);
  }
  QSize sizeHint() const override { return _content->sizeHint(); }
  QSize minimumSizeHint() const override { return {0, _content->minimumSizeHint().height()}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int inner = std::min(width, 700);
    return _content->hasHeightForWidth() ? _content->heightForWidth(inner) : _content->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const int width = event->size().width();
    const int inner = std::min(width, 700);
    _content->setGeometry((width - inner) / 2, 0, inner, event->size().height());
  }

 private:
  QWidget* _content;
};

}  // namespace app
