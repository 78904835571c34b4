#pragma once

#include <QWidget>
#include <functional>

#include "app/common/widget/menu_model.h"

namespace app {

// One menu row: an optional icon, the title and an optional description of at most five
// lines under it. Reached by Tab; Enter or Space taps it, the arrows move to the row above or
// below.
class FOLVAN_APP_EXPORT SimpleMenuWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SimpleMenuWidget(MenuModel model, QWidget* parent = nullptr);

  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  // What a click, Enter or Space does.
  void tap() {
    if (_onTap) _onTap();
  }
  const MenuModel& model() const { return _model; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  qreal textWidth(int width) const;
  QString descriptionLines(qreal width, int* lineCount) const;

  MenuModel _model;
  std::function<void()> _onTap;
  bool _hover = false;
};

}  // namespace app
