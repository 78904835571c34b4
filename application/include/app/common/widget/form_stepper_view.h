#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "app/common/common_export.h"
#include "local_database/entities/form_input.h"

class QLabel;
class QToolButton;

namespace app {

// A labelled counter of a form: the title on the reading side and, at the other end, a rounded
// box with plus, the value and minus. It never goes below 0 and has no upper bound; every step
// is reported to `onChanged`.
class FOLVAN_APP_EXPORT FormStepperView : public QWidget {
  Q_OBJECT
 public:
  FormStepperView(localdb::FormInput input, const QString& title, std::function<void(std::int64_t)> onChanged,
                  std::int64_t value, QWidget* parent = nullptr);

  const localdb::FormInput& input() const { return _input; }
  std::int64_t value() const { return _value; }
  // The owner's value after a rebuild.
  void setValue(std::int64_t value);

  QToolButton* plusButton() const { return _plus; }
  QToolButton* minusButton() const { return _minus; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void step(int delta);
  void restyle();

  localdb::FormInput _input;
  std::function<void(std::int64_t)> _onChanged;
  std::int64_t _value = 0;
  QLabel* _title;
  QWidget* _box;
  QToolButton* _plus;
  QToolButton* _minus;
  QLabel* _shown;
};

}  // namespace app
