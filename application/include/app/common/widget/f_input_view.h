#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "app/common/util/decimal_formatter.h"
#include "app/common/widget/f_text_field.h"

namespace app {

// The labelled text field: centred text, a floating label in inputTextHint, pill-shaped
// corners (27.5, or 1 with flat design on), a grey fill when disabled.
class FOLVAN_APP_EXPORT FInputView : public FTextField {
  Q_OBJECT
 public:
  // maxLines 1 gives a one-line field; anything else a multi-line one (0: no limit).
  explicit FInputView(const QString& label = {}, int minLines = 1, int maxLines = 1, QWidget* parent = nullptr);

  void setChangeAction(std::function<void(const QString&)> action) { _onChange = std::move(action); }
  void setFocusAction(std::function<void()> action) { _onFocus = std::move(action); }
  void setLabelSize(int size);
  // Right to left or left to right; unset follows the page.
  void setTextDirection(std::optional<Qt::LayoutDirection> direction);

  Look look() const override;

 private:
  std::function<void(const QString&)> _onChange;
  std::function<void()> _onFocus;
  QString _labelText;
};

// The hinted text field of forms and dialogs, with the amount mode that groups
// thousands while typing, an error look and password hiding.
class FOLVAN_APP_EXPORT FInputView2 : public FTextField {
  Q_OBJECT
 public:
  explicit FInputView2(const QString& hint = {}, int minLines = 1, int maxLines = 1, QWidget* parent = nullptr);

  void setChangeAction(std::function<void(const QString&)> action) { _onChange = std::move(action); }
  void setSubmitAction(std::function<void(const QString&)> action) { _onSubmit = std::move(action); }
  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  // With amount set the only formatter is DecimalFormatter; given formatters are ignored.
  void setAmount(bool amount);
  void setInputFormatters(QList<InputFormatter> formatters) { _formatters = std::move(formatters); }
  // How many characters may be typed; for an amount, how many digits (its commas aside).
  void setMaxLength(int length);
  void setObscure(bool obscure);
  void setError(bool error);
  void setReadOnly(bool readOnly);
  void setCornerRadius(qreal radius);
  // An edge drawn also while the field is not focused: a box standing alone on a card, whose
  // fill is too close to the card's to show where it is.
  void setOutlined(bool outlined);
  void setTextAlignment(Qt::Alignment alignment);
  void setFontFamily(const QString& family);
  // Plain text types are right to left; numbers and phones follow the page.
  void setKeyboard(std::optional<KeyboardType> type);

  // The formatters an edit goes through now.
  QList<InputFormatter> activeFormatters() const;

  Look look() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFormatters(const QString& edited);
  void applyMaxLength();

  std::function<void(const QString&)> _onChange;
  std::function<void(const QString&)> _onSubmit;
  std::function<void()> _onTap;
  QList<InputFormatter> _formatters;
  QString _shownText;
  bool _amount = false;
  int _maxLength = 0;
  bool _error = false;
  bool _outlined = false;
  qreal _radius = 5;
};

}  // namespace app
