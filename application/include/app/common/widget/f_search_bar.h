#pragma once

#include <functional>
#include <optional>

#include "app/common/values/live_color.h"
#include "app/common/widget/f_text_field.h"

namespace app {

class CircleIcon;

// The one-line search field with a clear button while it holds text; corner radius 25
// always, flat design or not. The down arrow moves the focus on to what follows it (the first
// row of the list it filters).
class FOLVAN_APP_EXPORT FSearchBar : public FTextField {
  Q_OBJECT
 public:
  explicit FSearchBar(const QString& hint = {}, QWidget* parent = nullptr);

  void setChangeAction(std::function<void(const QString&)> action) { _onChange = std::move(action); }
  void setSubmitAction(std::function<void(const QString&)> action) { _onSubmit = std::move(action); }
  // Run by Enter alone (the clear button's empty submit does not run it).
  void setEnterAction(std::function<void(const QString&)> action) { _onEnter = std::move(action); }
  void setFillColor(std::optional<LiveColor> color);
  void setKeyboard(std::optional<KeyboardType> type);

  CircleIcon* clearButton() const { return _clear; }
  // Empties the text, then reports "" to the change and the submit actions.
  void clear();

  Look look() const override;
  QColor hintColor() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeClearButton();

  std::function<void(const QString&)> _onChange;
  std::function<void(const QString&)> _onSubmit;
  std::function<void(const QString&)> _onEnter;
  std::optional<LiveColor> _fill;
  CircleIcon* _clear = nullptr;
};

}  // namespace app
